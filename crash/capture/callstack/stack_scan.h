#pragma once
// The raw stack scan: every 32-bit value of a stack range that is the return
// address of a call instruction becomes a call-stack entry. Frames are not
// followed, so a stack of code without frame pointers, or one damaged by the
// fault being reported, still gives its calls.
#include <cstdint>

#include "crash/capture/callstack/call_stack.h"

// The most stack a scan covers, and the size of a stack snapshot.
inline constexpr std::uint32_t kMaxStackScanBytes = 102400;
// Readability is tested for this many bytes at once and then trusted for
// the values they hold.
inline constexpr std::uint32_t kScanBlockBytes = 400;

// The parameters of one scan.
struct TScanRequest {
    // Entered before the stack's entries (the exception address); 0: none.
    std::uint32_t FirstAddress = 0;
    // The range [StackStart, StackEnd): a live stack, or a copy of one. A
    // longer range is cut to kMaxStackScanBytes from its start.
    std::uint32_t StackStart = 0;
    std::uint32_t StackEnd = 0;
    TBeaconDebugDetails AcceptedDetails = kAllDebugDetails;
    // Of the accepted entries, keep Levels from FirstLevel on; -1: from the
    // first, and all.
    int FirstLevel = -1;
    int Levels = -1;
    // Also enter the routine that a direct call calls, before the call.
    bool AddCalledRoutine = false;
    // Without names an entry carries only its module.
    bool LookupNames = true;
    bool CallerFlag = true;
    std::uint32_t ThreadId = 0;
    // Inside a development environment only named entries are kept, and none
    // of the framework's exception handler.
    bool InsideDevelopmentEnvironment = false;
};

// The memory a scan reads.
class TScanMemory {
public:
    virtual ~TScanMemory() = default;
    // True when every byte of [address, address + size) can be read.
    virtual bool IsReadable(std::uint32_t address, std::uint32_t size) = 0;
    // Copies bytes that were found readable; false when reading them faults
    // after all (memory freed since the test).
    virtual bool Read(std::uint32_t address, void* to, std::uint32_t size) = 0;
};

// Names of the addresses a scan enters.
class TScanNamer {
public:
    virtual ~TScanNamer() = default;
    // Detail, module, names, line and offset of a code address.
    virtual void Lookup(std::uint32_t address, TBeaconDebugInfo& info) = 0;
    // Only the module of a code address: ddModule, or ddNone when no module
    // holds it.
    virtual void ModuleOnly(std::uint32_t address, TBeaconDebugInfo& info) = 0;
};

// A call instruction that ends exactly at a return address.
struct TCallSite {
    std::uint32_t Entry = 0;        // where the call instruction starts
    bool Direct = false;            // 0xE8 with a 32-bit displacement
    std::uint32_t Destination = 0;  // of a direct call
};

enum class TCallExamination : std::uint8_t { NoCall, Call, Fault };

// Whether the value is a return address: the 7 bytes before it readable and
// one of the call forms ending exactly there.
TCallExamination ExamineReturnAddress(TScanMemory& memory, std::uint32_t value, TCallSite& site);

// Scans the range into the list (appending), then hides repeated entries
// among the ones it added.
void ScanCallStack(const TScanRequest& request, TScanMemory& memory, TScanNamer& namer, TBeaconStackList& list);

// Over the entries from index `from` on: a named entry is hidden (ddNone)
// when the next or the one after the next named entry of its module has the
// same address. Inside a development environment, entries without names and
// those of the framework's exception handler are deleted first.
void HideDuplicateEntries(TBeaconStackList& list, int from, bool insideDevelopmentEnvironment);
