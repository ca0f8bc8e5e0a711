// Import-table patches of this test program's own kernel32 imports.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "crash/capture/hook/beacon_hook_win.h"

// The import slot the compiler calls GetCurrentProcessId through.
extern void* importedGetCurrentProcessId asm("__imp__GetCurrentProcessId@0");

namespace {

void* Slot() { return *static_cast<void* volatile*>(&importedGetCurrentProcessId); }

void* KernelProcedure(const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
}

std::atomic<int> pidCalls{0};
void* originalPid = KernelProcedure("GetCurrentProcessId");
DWORD WINAPI CountingGetCurrentProcessId() {
    ++pidCalls;
    return reinterpret_cast<DWORD(WINAPI*)()>(originalPid)();
}

DWORD WINAPI NeverCalled() { return 0; }

// A call of its own each time: the compiler may keep a loaded import slot in
// a register across calls within one function.
__attribute__((noinline)) DWORD ProcessId() { return GetCurrentProcessId(); }

class TImportPatch : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(BeaconHookInit()); }
    void TearDown() override { EXPECT_TRUE(BeaconHookDone()); }
};

}  // namespace

TEST_F(TImportPatch, RealCallsThroughThePatchedSlotReachTheReplacement) {
    const DWORD pid = GetCurrentProcessId();
    void* original = nullptr;
    ASSERT_TRUE(TryHookDllProcedureEx({"", "no-such-module.dll"}, "KERNEL32.DLL", "GetCurrentProcessId",
                                      reinterpret_cast<void*>(&CountingGetCurrentProcessId), original, true));
    EXPECT_EQ(original, originalPid);
    EXPECT_EQ(Slot(), reinterpret_cast<void*>(&CountingGetCurrentProcessId));
    const int before = pidCalls;
    EXPECT_EQ(ProcessId(), pid);
    EXPECT_EQ(pidCalls, before + 1);

    // Shut-down writes the original back.
    ASSERT_TRUE(BeaconHookDone());
    EXPECT_EQ(Slot(), original);
    EXPECT_EQ(ProcessId(), pid);
    EXPECT_EQ(pidCalls, before + 1);
    ASSERT_TRUE(BeaconHookInit());
}

TEST_F(TImportPatch, HookDllProcedureExReturnsTheOriginal) {
    void* original = HookDllProcedureEx("", "kernel32.dll", "GetCurrentProcessId",
                                        reinterpret_cast<void*>(&CountingGetCurrentProcessId));
    EXPECT_EQ(original, originalPid);
    const int before = pidCalls;
    ProcessId();
    EXPECT_EQ(pidCalls, before + 1);
    // A second patch finds no slot that still holds the original.
    EXPECT_THROW(HookDllProcedureEx("", "kernel32.dll", "GetCurrentProcessId", reinterpret_cast<void*>(&NeverCalled)),
                 EHookingError);
    EXPECT_EQ(Slot(), reinterpret_cast<void*>(&CountingGetCurrentProcessId));
}

TEST_F(TImportPatch, AMissingProcedureIsNamedWithItsDll) {
    const auto replacement = reinterpret_cast<void*>(&NeverCalled);
    try {
        HookDllProcedureEx("", "kernel32.dll", "NoSuchProcedure", replacement);
        FAIL();
    } catch (const EProcNull& e) {
        EXPECT_EQ(e.Message(), "Cannot hook a null procedure (\"NoSuchProcedure.kernel32.dll\").");
    }
    // A DLL that is not loaded has no procedures (rather than the main
    // module's, which a null handle would give).
    EXPECT_THROW(HookDllProcedureEx("", "no-such-dll.dll", "GetCurrentProcessId", replacement), EProcNull);
    void* original = replacement;
    EXPECT_FALSE(TryHookDllProcedureEx({""}, "kernel32.dll", "NoSuchProcedure", replacement, original, true));
    EXPECT_EQ(original, nullptr);
    EXPECT_THROW(TryHookDllProcedureEx({""}, "kernel32.dll", "NoSuchProcedure", replacement, original, false),
                 EProcNull);
}

TEST_F(TImportPatch, AModuleWithoutTheImportFailsUnlessQuiet) {
    // Nothing in this program imports FindAtomA.
    const auto replacement = reinterpret_cast<void*>(&NeverCalled);
    try {
        HookDllProcedureEx("", "kernel32.dll", "FindAtomA", replacement);
        FAIL();
    } catch (const EHookingError& e) {
        EXPECT_EQ(e.Message(), "Cannot hook the procedure \"FindAtomA.kernel32.dll\".");
    }
    void* original = nullptr;
    EXPECT_FALSE(TryHookDllProcedureEx({""}, "kernel32.dll", "FindAtomA", replacement, original, true));
    // The original is there for the caller even so.
    EXPECT_EQ(original, KernelProcedure("FindAtomA"));
    EXPECT_THROW(TryHookDllProcedureEx({""}, "kernel32.dll", "FindAtomA", replacement, original, false),
                 EHookingError);
    // Modules that are not loaded are skipped, quiet or not.
    EXPECT_FALSE(TryHookDllProcedureEx({"no-such-module.dll"}, "kernel32.dll", "GetCurrentProcessId", replacement,
                                       original, false));
}

TEST_F(TImportPatch, AModuleThatIsNotLoadedFails) {
    // A module that is not loaded gives no image to read.
    const auto replacement = reinterpret_cast<void*>(&NeverCalled);
    EXPECT_THROW(HookDllProcedureEx("no-such-module.dll", "kernel32.dll", "GetCurrentProcessId", replacement),
                 EHookingError);
}
