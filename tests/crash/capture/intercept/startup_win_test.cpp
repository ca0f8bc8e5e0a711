// Start-up and shut-down: every patch made and undone, the process-wide
// handlers put back, the web program's page kept.
#include <cxxabi.h>
#include <unwind.h>

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "crash/capture/intercept/kernel32_hooks_win.h"
#include "crash/capture/intercept/reporter_startup_win.h"
#include "rt/application_win.h"
#include "tests/crash/capture/intercept/intercept_fixtures_win.h"

using namespace fixtures;

// Declared here so its address can be put in the list of patched entries below.
extern "C" _Unwind_Reason_Code __gxx_personality_v0(int, _Unwind_Action, _Unwind_Exception_Class, _Unwind_Exception*,
                                                     _Unwind_Context*);

namespace {

// This program's import slots of kernel32.dll, read from its headers here.
std::map<std::string, void**> Kernel32Slots() {
    std::map<std::string, void**> slots;
    auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleA(nullptr));
    // Walks the running executable's image: from the DOS header to the NT headers, then through
    // the import descriptors until one has a zero name.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        // Keeps only kernel32.dll descriptors; the name is compared without regard to case.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), "kernel32.dll") != 0) continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        // OriginalFirstThunk holds the names and FirstThunk the resolved addresses, walked in step
        // until a zero entry. The map keeps a pointer to each address slot, so reading it later
        // shows what the slot holds at that moment.
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            // An import by ordinal has no name to key it and is skipped.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            slots[reinterpret_cast<const char*>(byName->Name)] = reinterpret_cast<void**>(&addresses->u1.Function);
        }
    }
    return slots;
}

template <class M>
void* CodeOf(M member) {
    void* code;
    // Copies the first pointer-sized bytes of the member-function pointer, which for these
    // non-virtual members is their code address.
    std::memcpy(&code, &member, sizeof code);
    return code;
}

// The routines whose entries the reporter patches.
std::map<std::string, void*> Routines() {
    return {
        {"__cxa_throw", reinterpret_cast<void*>(&abi::__cxa_throw)},
        {"__cxa_rethrow", reinterpret_cast<void*>(&abi::__cxa_rethrow)},
        {"_Unwind_RaiseException", reinterpret_cast<void*>(&_Unwind_RaiseException)},
        {"__gxx_personality_v0", reinterpret_cast<void*>(&__gxx_personality_v0)},
        {"__cxa_free_exception", reinterpret_cast<void*>(&abi::__cxa_free_exception)},
        {"std::rethrow_exception",
         reinterpret_cast<void*>(static_cast<void (*)(std::exception_ptr)>(&std::rethrow_exception))},
        {"HandleException", CodeOf(&TApplication::HandleException)},
        {"ShowException", CodeOf(&TApplication::ShowException)},
    };
}

// A snapshot of what start-up changes: import slot contents, the first bytes of each patched
// routine, the terminate handler and the unhandled-exception filter.
struct TState {
    std::map<std::string, void*> Slots;
    std::map<std::string, std::vector<std::uint8_t>> Entries;
    std::terminate_handler Terminate = nullptr;
    LPTOP_LEVEL_EXCEPTION_FILTER Filter = nullptr;
};

TState Now() {
    TState s;
    // Stores what each slot points to now, not the slot's address.
    for (const auto& [name, slot] : Kernel32Slots()) s.Slots[name] = *slot;
    for (const auto& [name, code] : Routines()) {
        const auto* bytes = static_cast<const std::uint8_t*>(code);
        // Sixteen bytes per entry are enough to see a jump written over it and to compare it byte
        // for byte after shut-down.
        s.Entries[name].assign(bytes, bytes + 16);
    }
    s.Terminate = std::get_terminate();
    // SetUnhandledExceptionFilter can only be read by swapping, so the old filter is put straight
    // back.
    s.Filter = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(s.Filter);
    return s;
}

// The kernel32 imports the reporter rewrites. The program need not import all four, so the test
// below skips those it lacks.
const char* const kPatchedImports[] = {"RaiseException", "RtlUnwind", "WriteFile", "UnhandledExceptionFilter"};

}  // namespace

TEST(StartAndStop, ShutDownUndoesEveryPatchAndStartUpMakesThemAgain) {
    // Stops the reporter the environment started, so the baseline is the unpatched program.
    ASSERT_TRUE(StopBugbeacon());
    EXPECT_FALSE(IsBugbeaconInstalled());
    const TState before = Now();
    // Every import this program has of those the reporter patches holds the
    // system's procedure.
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    int imported = 0;
    for (const char* name : kPatchedImports) {
        const auto slot = before.Slots.find(name);
        if (slot == before.Slots.end()) continue;
        ++imported;
        // With the reporter stopped, each slot must hold kernel32's own export.
        EXPECT_EQ(slot->second, reinterpret_cast<void*>(GetProcAddress(kernel32, name))) << name;
    }
    EXPECT_GE(imported, 2);  // RaiseException and WriteFile at least

    ASSERT_TRUE(StartBugbeacon());
    EXPECT_TRUE(IsBugbeaconInstalled());
    const TState running = Now();
    for (const char* name : kPatchedImports)
        if (before.Slots.count(name)) {
            // While the reporter runs, each of those slots points somewhere else.
            EXPECT_NE(running.Slots.at(name), before.Slots.at(name)) << name;
        }
    for (const auto& [name, bytes] : running.Entries) {
        EXPECT_EQ(bytes[0], 0xE9) << name;  // a jump to the hook
        EXPECT_NE(bytes, before.Entries.at(name)) << name;
    }
    // Start-up also installs its own terminate handler and unhandled-exception filter.
    EXPECT_NE(running.Terminate, before.Terminate);
    EXPECT_NE(running.Filter, before.Filter);

    ASSERT_TRUE(StopBugbeacon());
    const TState after = Now();
    // Shut-down must restore every slot, every entry's bytes and both handlers exactly.
    EXPECT_EQ(after.Slots, before.Slots);
    EXPECT_EQ(after.Entries, before.Entries);
    EXPECT_EQ(after.Terminate, before.Terminate);
    EXPECT_EQ(after.Filter, before.Filter);
    EXPECT_TRUE(LastInternalError().empty()) << LastInternalError();

    // Restarts so later tests find the reporter running, as the environment left it.
    ASSERT_TRUE(StartBugbeacon());
}

TEST(StartAndStop, ACgiProgramKeepsWhatItWritesToStandardOutput) {
    ASSERT_TRUE(StopBugbeacon());
    // REQUEST_METHOD must be set before start-up, since that is when IsCgiApplication becomes
    // true.
    SetEnvironmentVariableA("REQUEST_METHOD", "GET");
    ASSERT_TRUE(StartBugbeacon());
    EXPECT_TRUE(IsCgiApplication());
    // Empties the kept page so only the write below can fill it.
    ClearLastHtmlPage();
    const char page[] = "Content-Type: text/html\r\n\r\n<html>the page</html>";
    DWORD written = 0;
    // A write to standard output, made through the WriteFile import, is kept whole as the page.
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), page, sizeof page - 1, &written, nullptr);
    EXPECT_EQ(LastHtmlPage(), page);
    // Other files are not the client's.
    char temp[MAX_PATH], file[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    GetTempFileNameA(temp, "cgi", 0, file);
    HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    WriteFile(h, "not the page", 12, &written, nullptr);
    CloseHandle(h);
    DeleteFileA(file);
    // The write to a temporary file leaves the kept page unchanged.
    EXPECT_EQ(LastHtmlPage(), page);

    ASSERT_TRUE(StopBugbeacon());
    // Removes the variable and restarts so other tests see an ordinary program again.
    SetEnvironmentVariableA("REQUEST_METHOD", nullptr);
    ASSERT_TRUE(StartBugbeacon());
    EXPECT_FALSE(IsCgiApplication());
}

namespace {
class UnhandledFilter : public TRecordingTest {
public:
    std::vector<THandoff> Seen() { return Handoffs(); }
};
}  // namespace

namespace {

// One exception record is processed once: a repeated run of the test must
// hand the filter a record of its own, elsewhere on the stack.
int runs = 0;

// Receives the recorder as a function plus an object because it runs outside the fixture. The
// record describes a write to address 0x10 at 0x7B001234, with a context whose stack registers lie
// in this frame.
__attribute__((noinline)) void PassToTheFilter(std::vector<THandoff> (*handoffs)(void*), void* test) {
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<PVOID>(0x7B001234);
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = 1;
    record.ExceptionInformation[1] = 0x10;
    CONTEXT context{};
    context.ContextFlags = CONTEXT_FULL;
    context.Eip = 0x7B001234;
    // ESP and EBP point into this frame, so the capture has a real stack to copy.
    context.Esp = Address(__builtin_frame_address(0)) - 64;
    context.Ebp = Address(__builtin_frame_address(0));
    context.Eax = 0xA1;
    EXCEPTION_POINTERS pointers{&record, &context};
    // Called twice with the same record; the second call must add no hand-off, since a record is
    // processed once.
    EXPECT_EQ(UnhandledExceptionFilter(&pointers), EXCEPTION_EXECUTE_HANDLER);
    EXPECT_EQ(UnhandledExceptionFilter(&pointers), EXCEPTION_EXECUTE_HANDLER);
    const auto seen = handoffs(test);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].ClassName, "EAccessViolation");
    // Information[0] 1 and Information[1] 0x10 give a write of address 00000010, as in the
    // external-exception tests.
    EXPECT_EQ(seen[0].Message, "Access violation at address 7B001234. Write of address 00000010");
    EXPECT_EQ(seen[0].Address, 0x7B001234u);
    // Described at the fault's own address, not as a return address.
    EXPECT_FALSE(seen[0].ReturnAddress);
    EXPECT_EQ(seen[0].Context.Eax, 0xA1u);
    EXPECT_EQ(seen[0].Context.Eip, 0x7B001234u);
}

}  // namespace

TEST_F(UnhandledFilter, AnOsExceptionNoFrameHandledIsCapturedOnceFromItsRecord) {
    // What the system does for an exception no handler took: the filter is
    // called with the exception's record and context.
    auto* pad = static_cast<volatile char*>(__builtin_alloca(16 * (1 + ++runs % 64)));
    // The alloca size changes with each run, from 16 bytes up to 1024 (the first run takes 32),
    // and moves PassToTheFilter's frame and so its record. Writing one byte keeps the allocation.
    pad[0] = 0;
    // The lambda captures nothing, so it converts to the plain function pointer PassToTheFilter
    // expects.
    PassToTheFilter([](void* test) { return static_cast<UnhandledFilter*>(test)->Seen(); }, this);
}

namespace {
class UnwindHook : public TRecordingTest {};
}  // namespace

TEST_F(UnwindHook, AnOsExceptionBeingUnwoundLeavesItsSnapshotButIsNotHandedOn) {
    // An unwind of no frame (to the innermost registration) of an access
    // violation, as a structured handler's unwind makes it.
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionFlags = 2;  // unwinding
    record.ExceptionAddress = reinterpret_cast<PVOID>(0x7B00BEEF);
    record.NumberParameters = 2;
    void* innermost;
    // Reads the head of this thread's structured-exception registration chain from FS:0 on 32-bit
    // Windows.
    __asm__ volatile("movl %%fs:0, %0" : "=r"(innermost));
    const std::uintptr_t before = GetLastExceptionAddress();
    // Unwinding to the innermost registration runs no handler frames but still goes through
    // RtlUnwind, one of the patched imports.
    RtlUnwind(innermost, nullptr, &record, nullptr);
    // An unwind leaves a snapshot but is not a hand-off.
    EXPECT_TRUE(Handoffs().empty());
    TStackSnapshotLock lock;
    ASSERT_NE(lock.Snapshot(), nullptr);
    // The snapshot takes its address from the record being unwound.
    EXPECT_EQ(lock.Snapshot()->ExceptionAddress, 0x7B00BEEFu);
    EXPECT_EQ(lock.Snapshot()->ThreadId, GetCurrentThreadId());
    // The stack as the unwind found it: from just below this frame.
    const std::uint32_t here = CurrentThreadStack().Base - Address(__builtin_frame_address(0));
    EXPECT_GT(lock.Snapshot()->Size, here);
    EXPECT_LT(lock.Snapshot()->Size, here + 4096);
    // A recorded exception stays the last one.
    if (before) {
        // Taking the snapshot does not replace the address of the last recorded exception.
        EXPECT_EQ(GetLastExceptionAddress(), before);
    }
}
