#pragma once
// The process-wide capture fields: the last exception recorded by any hook,
// the call stack of the first raise in the main thread, the main thread,
// and the raises the hooks have seen, by object, so that one raise of one
// object is handed on once however many hooks see it.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "crash/capture/callstack/call_stack.h"
#include "crash/capture/exception_object.h"

struct TLastException {
    TExceptionObject Object;
    std::uintptr_t Address = 0;
    bool ReturnAddress = false;
};

// Records an exception as the last one. The first pair of slots keeps its
// object and its address unless the new ones are non-null; the second pair
// always takes the newest values.
void RecordLastException(const TExceptionObject& object, std::uintptr_t address, bool returnAddress);
TLastException LastException();
TLastException NewestException();
void ClearLastException();
extern "C" __declspec(dllexport) std::uintptr_t GetLastExceptionAddress();
extern "C" __declspec(dllexport) const void* GetLastExceptionObject();

// The main thread, noted at start-up.
DWORD CaptureMainThreadId();
void SetCaptureMainThreadId(DWORD threadId);
bool IsCaptureMainThread();

// The call stack of the first raise in the main thread: built (every detail,
// every level, from the raise's return address, its walk start to the stack
// base) when none exists yet.
void BuildFirstRaiseStack(std::uint32_t returnAddress, std::uint32_t walkStart);
bool HasFirstRaiseStack();
std::unique_ptr<TBeaconStackList> TakeFirstRaiseStack();
void FreeFirstRaiseStack();

// One raise of one object. A fresh raise (a throw, a converted fault) gives
// the object a new generation; a rethrow keeps the one it has.
struct TRaiseRecord {
    const void* Object = nullptr;
    std::uint32_t Generation = 0;
    std::uintptr_t Address = 0;
    bool ReturnAddress = false;
};
TRaiseRecord NoteRaise(const void* object, std::uintptr_t address, bool returnAddress, bool fresh);
// The object's latest raise; false when none is known.
bool FindRaise(const void* object, TRaiseRecord& record);
// The object is freed: an object made later at its address is another one.
void ForgetRaise(const void* object);
