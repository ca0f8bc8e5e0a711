#pragma once
// A thread record as it passes from another module of the process that
// carries the reporter to the main module's exported entries: plain data
// that is valid for the call only. The receiver copies everything it keeps,
// so nothing it holds points into a module that may be unloaded.
#include <cstddef>
#include <cstdint>

#include "crash/capture/threads/thread_registry.h"

inline constexpr std::size_t kExchangedClassNameSize = 64;

struct TThreadRecordExchange {
    // sizeof(TThreadRecordExchange) of the sender; a receiver takes nothing
    // from a record of another size.
    std::uint32_t Size;
    std::uint32_t ThreadId;
    std::uintptr_t Handle;
    std::uint32_t CallingThreadId;
    std::int32_t Priority;
    const void* ThreadObject;
    std::uint32_t StackBase;
    const void* OriginalExecute;
    const void* OriginalRoutine;
    const void* OriginalStartAddress;
    std::uintptr_t Parameter;
    std::uint32_t StackCopySize;
    const std::uint8_t* StackCopy;
    // Zero-terminated, cut to fit.
    char ClassName[kExchangedClassNameSize];
};

// The record's fields; the stack copy is lent, not copied (the record must
// outlive the exchange record).
TThreadRecordExchange ToExchange(const TThreadRecord& record);

// A record of our own from a received one: the stack copy (at most
// `maxStackCopy` bytes of it) and the class name copied, marked shared,
// without an owned handle. False, with `record` untouched, for a null
// record or one of another size.
bool FromExchange(const TThreadRecordExchange* exchanged, std::size_t maxStackCopy, TThreadRecord& record);
