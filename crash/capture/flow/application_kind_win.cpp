/*
 * Works out what kind of program carries the reporter and which of its windows stands for it.
 * CurrentApplicationKind caches the result of Compute, which tests in order: an ISAPI extension (a
 * library module other than the main one that exports HttpExtensionProc), a console main module
 * (CGI when REQUEST_METHOD is set), a WinCGI command line, and otherwise a windowed program. The
 * subsystem and library flags are read straight from the loaded images' PE headers.
 * FindApplicationWindow enumerates top-level windows and applies IsApplicationWindow's ownership
 * and style rules to each.
 */
#include "crash/capture/flow/application_kind_win.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <vector>

#include "crash/report/options_win.h"
#include "rt/strings.h"

namespace {

// Follows e_lfanew from the DOS header of the mapped image to the NT headers; only the 32-bit
// layout is read, so the handle must be the base of a loaded image.
const IMAGE_NT_HEADERS32* Headers(HMODULE module) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
}

bool MainModuleIsConsole() {
    return Headers(GetModuleHandleA(nullptr))->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

bool FileExists(const std::string& name) {
    const DWORD a = GetFileAttributesA(name.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The default is empty, so a missing file, section or key gives an empty string; a longer value is
// cut to the 1023 characters the buffer holds.
std::string IniValue(const std::string& file, const char* section, const char* key) {
    char value[1024] = {};
    GetPrivateProfileStringA(section, key, "", value, sizeof value, file.c_str());
    return value;
}

// The program's parameters as the runtime splits them.
std::vector<std::string> Parameters() {
    std::vector<std::string> p;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return p;
    // Starts at 1 to skip the program's own name; each parameter is converted to the ANSI code
    // page and cut to the buffer, and a failed split gives an empty list.
    for (int i = 1; i < argc; ++i) {
        char text[MAX_PATH * 2] = {};
        WideCharToMultiByte(CP_ACP, 0, argv[i], -1, text, sizeof text, nullptr, nullptr);
        p.push_back(text);
    }
    LocalFree(argv);
    return p;
}

TApplicationKind Compute() {
    // Tested first, so a reporter library inside a web server counts as ISAPI even when the host
    // process is a console program.
    HMODULE running = BeaconRunningModule();
    if (running && running != GetModuleHandleA(nullptr) && GetProcAddress(running, "HttpExtensionProc"))
        return TApplicationKind::Isapi;
    // With a null buffer the call returns nonzero only when REQUEST_METHOD is defined.
    if (MainModuleIsConsole())
        return GetEnvironmentVariableA("REQUEST_METHOD", nullptr, 0) ? TApplicationKind::Cgi : TApplicationKind::Console;
    const std::vector<std::string> p = Parameters();
    // The first parameter is taken as the request file and the third, when present, as the output
    // file.
    if (!p.empty() && IsWinCgiRequest(p[0], p.size() > 2 ? p[2] : std::string()))
        return TApplicationKind::WinCgi;
    return TApplicationKind::Windowed;
}

}  // namespace

bool IsWinCgiRequest(const std::string& requestFile, const std::string& thirdParameter) {
    // A name with * or ? is refused before any file is looked up.
    if (requestFile.empty() || requestFile.find_first_of("*?") != std::string::npos) return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(requestFile.c_str(), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    // A set high size word (4 GB or more) or more than 102400 bytes rules the file out.
    if (data.nFileSizeHigh != 0 || data.nFileSizeLow > 102400) return false;
    if (IniValue(requestFile, "CGI", "Request Method").empty()) return false;
    // An explicit third parameter wins over the file's own entry; for example parameters "req.ini
    // x out.txt" check only out.txt.
    const std::string output =
        !thirdParameter.empty() ? thirdParameter : IniValue(requestFile, "System", "Output File");
    return !output.empty() && FileExists(output);
}

TApplicationKind CurrentApplicationKind() {
    // Computed once at the first call, under C++ static initialisation; later changes to the
    // environment or command line are not seen.
    static const TApplicationKind kind = Compute();
    return kind;
}

bool IsWebApplication() {
    const TApplicationKind k = CurrentApplicationKind();
    return k == TApplicationKind::Cgi || k == TApplicationKind::WinCgi || k == TApplicationKind::Isapi;
}

// Reads the subsystem each time instead of the cached kind, so a CGI program counts as a console
// program as well.
bool IsConsoleApplication() { return MainModuleIsConsole(); }

bool IsWindowedApplication() { return !IsWebApplication() && !IsConsoleApplication(); }

bool RunningModuleIsLibrary() {
    HMODULE running = BeaconRunningModule();
    return running && (Headers(running)->FileHeader.Characteristics & IMAGE_FILE_DLL) != 0;
}

bool IsApplicationWindow(HWND window) {
    if (!IsWindowVisible(window)) return false;
    HWND owner = GetWindow(window, GW_OWNER);
    // The runtime's forms are owned by the application's hidden window, which
    // stands for the program as a tool-window owner would.
    if (owner && ((GetWindowLongA(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) || !IsWindowVisible(owner)))
        owner = GetWindow(owner, GW_OWNER);
    // After that one step up, any owner other than the desktop makes this a secondary window.
    if (owner && owner != GetDesktopWindow()) return false;
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    // A tool window counts only when WS_EX_APPWINDOW is set too.
    return !(exStyle & WS_EX_TOOLWINDOW) || (exStyle & WS_EX_APPWINDOW);
}

HWND FindApplicationWindow() {
    struct TSearch {
        DWORD ProcessId;
        HWND Found;
    } search{GetCurrentProcessId(), nullptr};
    // The callback returns FALSE at the first match, which ends the enumeration, so Found holds
    // the first matching window in EnumWindows order.
    EnumWindows(
        [](HWND window, LPARAM parameter) WINAPI -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(parameter);
            DWORD processId = 0;
            GetWindowThreadProcessId(window, &processId);
            if (processId != s->ProcessId || !IsApplicationWindow(window)) return TRUE;
            s->Found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}
