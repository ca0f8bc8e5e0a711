#pragma once
// Processor faults of this module's code become C++ exceptions that a
// handler can catch: a vectored handler sees each fault first, keeps its
// record and context for the capture step, and resumes the faulting thread
// in a stub that throws the matching EExternal descendant as if the
// faulting instruction had called it. A RaiseException of this module's code
// is turned into an EExternalException the same way (resumed in the hook
// that called it). Only code of this module is converted: the system's own
// libraries raise and catch exceptions of their own, and only this module's
// unwinder knows this module's frames.
#include <windows.h>

#include <cstdint>

#include "rt/exception.h"

// Start-up: notes this module's code range and adds the vectored handler;
// shut-down removes it. False when the handler cannot be added.
bool InstallFaultConversion();
void RemoveFaultConversion();

// True inside this module's image.
bool IsOwnCode(std::uintptr_t address);

// RaiseException hook of this module's calls: runs the real RaiseException
// and, when the vectored handler turns the exception into a throw, throws
// it from here, so that it reaches the raising call's handlers.
void WINAPI HookedRaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments);
using TRaiseExceptionProc = void(WINAPI*)(DWORD, DWORD, DWORD, const ULONG_PTR*);
extern TRaiseExceptionProc originalRaiseException;

// Records an OS exception's context as the thread's, as the runtime's
// conversion of the exception into an object does (exported by name, for
// other modules that carry the reporter). With `notify`, in a thread other
// than the main one, the exception is captured at once.
extern "C" __declspec(dllexport) void Bugbeacon_CallExceptObject(const EXCEPTION_RECORD* record,
                                                                 const CONTEXT* context, bool notify);

// Tells the main module, when deferring, about an OS exception this module
// turns into an object.
void ForwardExceptObject(const TOsExceptionRecord& record, const CONTEXT& context);

TOsExceptionRecord ToOsRecord(const EXCEPTION_RECORD& record);
