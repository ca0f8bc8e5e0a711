/*
 * Turns a stack range into call-stack entries by testing every 32-bit value, in 4-byte steps from
 * StackStart, as a return address. ExamineReturnAddress reads the 7 bytes before a value and looks
 * for a direct call (0xE8 with a 32-bit displacement), then for the indirect 0xFF /2 forms of
 * kCallForms. ScanCallStack tests readability once per 400-byte block, names each call site
 * through TScanNamer, filters it by detail and by TLevelWindow, and appends it.
 * HideDuplicateEntries then prunes the entries the scan added. All memory goes through
 * TScanMemory, so a live stack and a copy are scanned alike.
 */
#include "crash/capture/callstack/stack_scan.h"

#include <algorithm>
#include <array>

namespace {

// x86 stores displacements and stack words little-endian: bytes 78 56 34 12 give 0x12345678.
std::uint32_t Le32(const std::uint8_t* b) {
    return b[0] | static_cast<std::uint32_t>(b[1]) << 8 | static_cast<std::uint32_t>(b[2]) << 16 |
           static_cast<std::uint32_t>(b[3]) << 24;
}

// The indirect forms of "call" (0xFF /2) that a compiler writes, in the order
// they are tried: register, through a register, through a register with an
// 8-bit and then a 32-bit displacement, and through an absolute pointer.
// The ModRM byte is (Base | register); Registers is the set of registers the
// form takes. With Sib the byte after ModRM must be 0x24 ([esp]).
enum class TCallCheck : std::uint8_t { None, PointerReadable };

struct TCallForm {
    std::uint8_t Length;  // of the instruction: it starts Length bytes before R
    // The ModRM byte with its low three rm bits cleared, fixing mod and reg = 2 (the /2 of call).
    // For example, 0x50 is mod 01, reg 010.
    std::uint8_t Base;
    // A bit mask indexed by the rm field (modrm & 7): bit n set means rm = n is allowed for this
    // form.
    std::uint8_t Registers;
    bool Sib;
    TCallCheck Check;
};

constexpr std::uint8_t kAll = 0xFF;
constexpr std::uint8_t kNoSibNoDisp = 0xCF;  // not 4 (SIB follows), not 5 (absolute)
constexpr std::uint8_t kNoSib = 0xEF;        // not 4 (SIB follows)
// With rm 4 a SIB byte follows; Sib then demands 0x24, so only [esp] is a base.
constexpr std::uint8_t kEsp = 1u << 4;
// Under mod 00, rm 5 means a bare 32-bit absolute address instead of a register.
constexpr std::uint8_t kAbsolute = 1u << 5;

// The first form that matches sets the call's start, so when the bytes fit more than one form, the
// earlier (shorter) entry wins.
constexpr std::array<TCallForm, 8> kCallForms{{
    {2, 0xD0, kAll, false, TCallCheck::None},                  // call reg
    {2, 0x10, kNoSibNoDisp, false, TCallCheck::None},          // call [reg]
    {3, 0x10, kEsp, true, TCallCheck::None},                   // call [esp]
    {3, 0x50, kNoSib, false, TCallCheck::None},                // call [reg+d8]
    {4, 0x50, kEsp, true, TCallCheck::None},                   // call [esp+d8]
    {6, 0x90, kNoSib, false, TCallCheck::None},                // call [reg+d32]
    {7, 0x90, kEsp, true, TCallCheck::None},                   // call [esp+d32]
    {6, 0x10, kAbsolute, false, TCallCheck::PointerReadable},  // call [abs32]
}};

// This is the length of call [esp+d32]: opcode, ModRM, SIB and 4 displacement bytes. One 7-byte
// read therefore covers every form.
constexpr std::uint32_t kLongestCall = 7;

bool Matches(const TCallForm& form, const std::uint8_t (&before)[kLongestCall]) {
    // The form is aligned so that it ends at the last byte before the return address. For example,
    // a 2-byte call ebx (FF D3) sits at before[5] and before[6]: 0xD3 & 0xF8 = 0xD0, rm is 3, and
    // kAll has bit 3 set.
    const std::uint8_t* insn = before + (kLongestCall - form.Length);
    const std::uint8_t modrm = insn[1];
    if (insn[0] != 0xFF || (modrm & 0xF8) != form.Base || !(form.Registers >> (modrm & 7) & 1)) return false;
    return !form.Sib || insn[2] == 0x24;
}

// Follows an import thunk (jmp [pointer]) to the routine it jumps to.
std::uint32_t ThroughImportThunk(TScanMemory& memory, std::uint32_t address) {
    std::uint8_t code[6];
    if (!memory.IsReadable(address, sizeof code) || !memory.Read(address, code, sizeof code)) return address;
    // Only 0xFF 0x25 (jmp through a 32-bit pointer) is followed; any other start means the address
    // is the routine itself.
    if (code[0] != 0xFF || code[1] != 0x25) return address;
    const std::uint32_t slot = Le32(code + 2);
    std::uint8_t target[4];
    // When the pointer slot cannot be read, the thunk's own address is returned.
    if (!memory.IsReadable(slot, 4) || !memory.Read(slot, target, 4)) return address;
    return Le32(target);
}

// Counts every entry that passes the detail filter, drops the first first_ of them, then keeps at
// most levels_. For example, FirstLevel 2 and Levels 3 drop entries 0 and 1, keep 2, 3 and 4, and
// drop every later one. FirstLevel -1 becomes 0, and Levels -1 means no limit.
class TLevelWindow {
public:
    explicit TLevelWindow(const TScanRequest& r) : first_(std::max(r.FirstLevel, 0)), levels_(r.Levels) {}
    bool Keep() {
        // An entry counts toward first_ even when it is not kept.
        const int before = accepted_++;
        if (before < first_ || (levels_ >= 0 && kept_ >= levels_)) return false;
        ++kept_;
        return true;
    }

private:
    int first_, levels_;
    int accepted_ = 0, kept_ = 0;
};

}  // namespace

TCallExamination ExamineReturnAddress(TScanMemory& memory, std::uint32_t value, TCallSite& site) {
    // Below 7 the subtraction would wrap. Unreadable bytes mean the value is not a return address,
    // while a failed read of readable bytes is reported as Fault.
    if (value < kLongestCall || !memory.IsReadable(value - kLongestCall, kLongestCall)) return TCallExamination::NoCall;
    std::uint8_t before[kLongestCall];
    if (!memory.Read(value - kLongestCall, before, kLongestCall)) return TCallExamination::Fault;
    // A direct call is 5 bytes, so its 0xE8 sits at before[2] and its displacement at
    // before[3..6]. The destination is value plus that displacement, modulo 2^32, and must be
    // readable for the match to count.
    if (before[2] == 0xE8) {
        const std::uint32_t destination = value + Le32(before + 3);
        if (memory.IsReadable(destination, 1)) {
            site = {value - 5, true, destination};
            return TCallExamination::Call;
        }
    }
    for (const TCallForm& form : kCallForms) {
        if (!Matches(form, before)) continue;
        // For call [abs32] the last 4 bytes are the pointer's address; the match counts only when
        // that pointer itself can be read.
        if (form.Check == TCallCheck::PointerReadable && !memory.IsReadable(Le32(before + kLongestCall - 4), 4))
            continue;
        // An indirect call's destination is not known, so no routine can be added for it.
        site = {value - form.Length, false, 0};
        return TCallExamination::Call;
    }
    return TCallExamination::NoCall;
}

void ScanCallStack(const TScanRequest& request, TScanMemory& memory, TScanNamer& namer, TBeaconStackList& list) {
    // Only the entries appended from this index on are passed to HideDuplicateEntries.
    const int firstNew = list.Count();
    TLevelWindow window(request);
    auto enter = [&](std::uint32_t address) {
        TBeaconDebugInfo info;
        info.Address = address;
        if (request.LookupNames)
            namer.Lookup(address, info);
        else
            namer.ModuleOnly(address, info);
        // Address, thread and flag are written after the namer, so they hold the scan's values
        // whatever the namer stored.
        info.Address = address;
        info.ThreadId = request.ThreadId;
        info.CallerFlag = request.CallerFlag;
        // The detail filter runs before the window, so entries it rejects use up no level.
        if (!(request.AcceptedDetails & DetailBit(info.Detail)) || !window.Keep()) return;
        list.Add(std::move(info));
    };

    // The first address passes through the same filter and window and counts as a level.
    if (request.FirstAddress) enter(request.FirstAddress);

    const std::uint32_t start = request.StackStart;
    // An end below the start gives an empty range.
    std::uint32_t end = std::max(request.StackEnd, start);
    // For example, a range of 0x2F000 bytes (192512) is cut to start + 102400.
    if (end - start > kMaxStackScanBytes) end = start + kMaxStackScanBytes;

    // The block whose readability was tested last: how many more values it
    // covers, and whether it was readable (if not, each value is tested).
    std::uint32_t blockValues = 0;
    bool blockReadable = false;
    // Testing the remaining length, rather than at + 4 <= end, cannot overflow; fewer than 4
    // trailing bytes are skipped.
    for (std::uint32_t at = start; end - at >= 4; at += 4) {
        if (blockValues == 0) {
            // A full block holds 100 values. A 6-byte tail gives bytes 6 and one value.
            const std::uint32_t bytes = std::min(kScanBlockBytes, end - at);
            blockReadable = memory.IsReadable(at, bytes);
            blockValues = bytes / 4;
        }
        --blockValues;
        // Inside a block that failed as a whole, each value is tested on its own.
        if (!blockReadable && !memory.IsReadable(at, 4)) continue;
        std::uint8_t raw[4];
        if (!memory.Read(at, raw, 4)) {
            // Forces a fresh readability test at the next value, since memory changed under the
            // scan.
            blockValues = 0;
            continue;
        }
        TCallSite site;
        const TCallExamination found = ExamineReturnAddress(memory, Le32(raw), site);
        if (found == TCallExamination::Fault) blockValues = 0;
        if (found != TCallExamination::Call) continue;
        // The called routine, through an import thunk if there is one, is entered just before the
        // call site.
        if (site.Direct && request.AddCalledRoutine) {
            const std::uint32_t routine = ThroughImportThunk(memory, site.Destination);
            std::uint8_t first[5];
            // The routine is entered only when its first 5 bytes are readable and do not begin
            // with another direct call.
            if (memory.IsReadable(routine, sizeof first) && memory.Read(routine, first, sizeof first) &&
                first[0] != 0xE8)
                enter(routine);
        }
        enter(site.Entry);
    }
    // Deleting unnamed entries applies only when names were looked up.
    HideDuplicateEntries(list, firstNew, request.InsideDevelopmentEnvironment && request.LookupNames);
}

void HideDuplicateEntries(TBeaconStackList& list, int from, bool insideDevelopmentEnvironment) {
    from = std::max(from, 0);
    // Walking backward keeps the indices not yet visited valid as entries are deleted.
    if (insideDevelopmentEnvironment)
        for (int i = list.Count() - 1; i >= from; --i) {
            const TBeaconDebugInfo& e = list[i];
            if (!IsNamedDetail(e.Detail) || e.ProcedureName.find("HandleException") != std::string::npos)
                list.Delete(i);
        }
    // Returns the index of the next named entry of the same module after `after`, or -1 when there
    // is none.
    auto nextNamed = [&](int after, const TBeaconModuleInfo* module) {
        for (int j = after + 1; j < list.Count(); ++j)
            if (IsNamedDetail(list[j].Detail) && list[j].Module == module) return j;
        return -1;
    };
    // The last entry has no successor, so the walk starts one before it.
    for (int i = list.Count() - 2; i >= from; --i) {
        TBeaconDebugInfo& e = list[i];
        if (!IsNamedDetail(e.Detail)) continue;
        const int next = nextNamed(i, e.Module);
        if (next < 0) continue;
        // Take named entries of one module with addresses X, Y, X. The first is hidden: its next
        // differs, but the one after it matches. The middle one is kept because no entry follows
        // its next.
        bool repeated = list[next].Address == e.Address;
        if (!repeated) {
            const int following = nextNamed(next, e.Module);
            repeated = following >= 0 && list[following].Address == e.Address;
        }
        if (repeated) e.Detail = ddNone;
    }
}
