/*
 * Patches kernel32 imports of the main module and this module, and hooks an exported
 * HttpExtensionProc, so that capture sees raises, unwinds and unhandled faults and a report can
 * show a web program's last page. Text written to standard output by a CGI program, or through
 * WriteClient by an ISAPI extension, is appended to one buffer under pageLock and trimmed to its
 * newest kMaxPage bytes. RtlUnwind is reached through an assembly stub that saves every register,
 * notes the call, restores them and jumps to the original. InstallKernel32Hooks sets the CGI flag
 * before any patch is written.
 */
#include "crash/capture/intercept/kernel32_hooks_win.h"

#include <httpext.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/capture_win.h"
#include "crash/capture/intercept/external_exceptions.h"
#include "crash/capture/intercept/fault_conversion_win.h"
#include "crash/capture/intercept/last_error_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "crash/capture/intercept/unhandled_win.h"
#include "crash/capture/process_memory_win.h"
#include "crash/report/options_win.h"
#include "rt/files_win.h"

namespace {

// A page is kept up to this size; a longer one keeps its end.
constexpr std::size_t kMaxPage = 1024 * 1024;
std::mutex pageLock;
std::string lastPage;
std::atomic<bool> cgi{false};

// Appends under the lock and then trims from the front. With kMaxPage 1,048,576, a buffer of
// 1,048,000 bytes plus a 1,000-byte write gives 1,049,000; the first 424 bytes go, so the newest
// text is kept.
void KeepPage(const void* data, std::size_t size) {
    if (!data || !size) return;
    std::lock_guard guard(pageLock);
    lastPage.append(static_cast<const char*>(data), size);
    if (lastPage.size() > kMaxPage) lastPage.erase(0, lastPage.size() - kMaxPage);
}

// --- WriteFile ------------------------------------------------------------
using TWriteFile = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
TWriteFile originalWriteFile = nullptr;

BOOL WINAPI HookedWriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    // Only in a CGI program, and only for writes to standard output; the keeper restores the
    // thread's last error after the hook's own calls.
    if (cgi.load() && IsBugbeaconInstalled()) {
        TLastErrorKeeper lastError;
        if (file == GetStdHandle(STD_OUTPUT_HANDLE)) KeepPage(buffer, size);
    }
    return originalWriteFile(file, buffer, size, written, overlapped);
}

// --- UnhandledExceptionFilter --------------------------------------------
using TFilter = LONG(WINAPI*)(EXCEPTION_POINTERS*);
TFilter originalFilter = nullptr;

LONG WINAPI HookedUnhandledExceptionFilter(EXCEPTION_POINTERS* pointers) {
    // The record is captured before the original filter decides what happens to the process.
    CaptureUnhandledRecord(pointers);
    return originalFilter(pointers);
}

// --- ISAPI ----------------------------------------------------------------
using TExtensionProc = DWORD(WINAPI*)(EXTENSION_CONTROL_BLOCK*);
using TWriteClient = BOOL(WINAPI*)(HCONN, LPVOID, LPDWORD, DWORD);
TExtensionProc originalExtensionProc = nullptr;
// One slot shared by every request: each HttpExtensionProc call may store its block's WriteClient
// while other threads call through it.
std::atomic<TWriteClient> originalWriteClient{nullptr};

BOOL WINAPI HookedWriteClientProc(HCONN connection, LPVOID buffer, LPDWORD bytes, DWORD reserved) {
    {
        TLastErrorKeeper lastError;
        if (bytes) KeepPage(buffer, *bytes);
    }
    TWriteClient original = originalWriteClient.load();
    // FALSE when no original has been stored.
    return original ? original(connection, buffer, bytes, reserved) : FALSE;
}

DWORD WINAPI HookedHttpExtensionProc(EXTENSION_CONTROL_BLOCK* block) {
    // Skipping a block whose WriteClient is already the hook keeps the stored original from
    // becoming the hook, which would then call itself.
    if (block && block->WriteClient && block->WriteClient != &HookedWriteClientProc) {
        originalWriteClient.store(block->WriteClient);
        block->WriteClient = &HookedWriteClientProc;
    }
    return originalExtensionProc(block);
}

}  // namespace

// --- RtlUnwind ------------------------------------------------------------
// RtlUnwind runs on its caller's frame and keeps no register promises, so
// its hook is a stub that notes what it needs and jumps on with the
// arguments untouched.
extern "C" {
void* tarnixOriginalRtlUnwind = nullptr;
void TarnixRtlUnwindEntry();

__attribute__((used)) void TarnixNoteRtlUnwind(const std::uint32_t* arguments) {
    // arguments[-1] is the return address; arguments[0..3]: target frame,
    // target address, exception record, return value.
    if (!IsBugbeaconInstalled()) return;
    TLastErrorKeeper lastError;
    // RaiseFrame is noted as the address of the first argument.
    if (TThreadExceptionState* state = CurrentThreadState()) {
        state->RaiseFrame = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(arguments));
        const auto* record = reinterpret_cast<const EXCEPTION_RECORD*>(arguments[2]);
        // The record is read only after its memory checks as readable, and capture runs only for
        // codes in this range with these exact flags and parameter count, and never while this
        // thread is already capturing.
        if (record && IsReadableMemory(record, sizeof *record) && record->ExceptionCode >= 0xC0000005 &&
            record->ExceptionCode <= 0xC000013A && record->ExceptionFlags == 2 && record->NumberParameters == 2 &&
            !state->Capturing) {
            // The stub that called this has no handlers, so nothing may escape; a failed capture
            // is dropped.
            try {
                std::unique_ptr<EExternal> object = MakeExternalException(ToOsRecord(*record));
                TCaptureRequest capture;
                capture.Object = {object.get(), &typeid(*object)};
                capture.Address = reinterpret_cast<std::uintptr_t>(record->ExceptionAddress);
                capture.FromUnwind = true;
                capture.ThreadContext = false;
                CaptureException(capture);
            } catch (...) {
            }
        }
    }
}
}

// pushal saves eight registers and popal restores them, so the original receives every register
// and argument as its caller left them.
__asm__(".text\n"
        ".globl _TarnixRtlUnwindEntry\n"
        "_TarnixRtlUnwindEntry:\n"
        "\tpushal\n"
        "\tleal 36(%esp), %eax\n"  // the arguments, above the 32 bytes of registers and the return address
        "\tpushl %eax\n"
        "\tcall _TarnixNoteRtlUnwind\n"
        "\taddl $4, %esp\n"
        "\tpopal\n"
        "\tjmp *_tarnixOriginalRtlUnwind\n");

namespace {

std::vector<std::string> ImportingModules() {
    // This module's file is listed only when it is not the main module, so the main module is not
    // patched twice.
    std::vector<std::string> modules{""};
    HMODULE self = BeaconRunningModule();
    if (self != GetModuleHandleA(nullptr)) modules.push_back(ModuleFileName(self));
    return modules;
}

// The original is stored before any slot is written: a thread may call
// through a patched slot at once.
template <class F>
void PatchImport(const char* name, F* replacement, F*& original) {
    // The reference cast to void*& is sound only when a function pointer has a data pointer's
    // size.
    static_assert(sizeof(F*) == sizeof(void*));
    TryHookDllProcedureEx(ImportingModules(), "kernel32.dll", name, reinterpret_cast<void*>(replacement),
                          reinterpret_cast<void*&>(original), true);
}

}  // namespace

bool IsCgiApplication() { return cgi.load(); }

std::string LastHtmlPage() {
    std::lock_guard guard(pageLock);
    return lastPage;
}

void ClearLastHtmlPage() {
    std::lock_guard guard(pageLock);
    lastPage.clear();
}

void InstallKernel32Hooks() {
    HMODULE self = BeaconRunningModule();
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(self);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(self) + dos->e_lfanew);
    const bool console = nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
    // Stored first, so that WriteFile calls through the new patch already see the final value.
    cgi.store(console && GetEnvironmentVariableA("REQUEST_METHOD", nullptr, 0) > 0);

    PatchImport("RaiseException", &HookedRaiseException, originalRaiseException);
    TryHookDllProcedureEx(ImportingModules(), "kernel32.dll", "RtlUnwind",
                          reinterpret_cast<void*>(&TarnixRtlUnwindEntry), tarnixOriginalRtlUnwind, true);
    PatchImport("WriteFile", &HookedWriteFile, originalWriteFile);
    // Exported only by an ISAPI extension; it is this module's own procedure, so it is hooked
    // directly rather than through an import slot.
    if (FARPROC proc = GetProcAddress(self, "HttpExtensionProc"))
        HookProcedure(reinterpret_cast<TExtensionProc>(reinterpret_cast<void*>(proc)), &HookedHttpExtensionProc, "HttpExtensionProc",
                      originalExtensionProc);
    PatchImport("UnhandledExceptionFilter", &HookedUnhandledExceptionFilter, originalFilter);
}
