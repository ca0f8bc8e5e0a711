#pragma once
// Call stacks of this process: built by scanning a stack (live, or a copy)
// for return addresses and naming each from its module's debug data or
// exports.
#include <cstdint>
#include <memory>

#include "crash/capture/callstack/call_stack.h"
#include "crash/capture/callstack/call_stack_text.h"
#include "crash/capture/callstack/stack_scan.h"
#include "rt/string_list.h"

// What one scan cost.
struct TScanStatistics {
    // VirtualQuery calls of the readability tests.
    std::uint32_t MemoryQueries = 0;
    // Addresses that were looked up (entered), kept or not.
    std::uint32_t Lookups = 0;
};

// Names of one code address: the module that holds it (its record built on
// first demand), then its debug data or exports. ddNone when no module
// holds it.
void LookupDebugInfo(std::uint32_t address, std::uint32_t threadId, bool callerFlag, TBeaconDebugInfo& info);

// Scans a range of this process's memory into the list (appending).
void BuildCallStack(const TScanRequest& request, TBeaconStackList& list, TScanStatistics* statistics = nullptr);

// The calling thread's stack, from the caller's stack pointer to the
// stack's base: every detail, every level, called routines included.
std::unique_ptr<TBeaconStackList> GetCurrentCallStack();

// The same with the details the running options accept, levels as given and
// no called routines; null when no options are loaded.
std::unique_ptr<TBeaconStackList> GetCallStackByLevels(int firstLevel, int levels);

// The stack of the last captured exception, from its snapshot (the copy, not
// the live stack), the exception address first; null when no snapshot was
// taken. Holds the snapshot's lock while it builds.
std::unique_ptr<TBeaconStackList> GetLastExceptionCallStack();

// Appends the call-stack table in the running options' texts; nothing
// without a list or without options.
void CallStackToStrings(const TBeaconStackList* list, TStringList& strings);
// The same with thread title rows, from the thread registry.
void CallStackToStringsWithTitles(const TBeaconStackList* list, TStringList& strings);
