/*
 * Gathers the facts for the general section from the running process and the system.
 * GatherGeneralFacts goes through application, exception, active window, computer, operating
 * system and network in that order, marking a report step before each group, and turns raw
 * readings into the texts TGeneralFacts holds. Each reader beside it queries one source and
 * returns empty or zero values when that source fails. Functions that older systems may lack are
 * looked up with GetProcAddress; only the network reader loads a library, and it frees it before
 * returning.
 */
#include "crash/report/assembly/report_facts_win.h"

#include <iptypes.h>
#include <tlhelp32.h>

#include <cstring>
#include <vector>

#include "crash/capture/callstack/module_info_win.h"
#include "crash/capture/flow/application_kind_win.h"
#include "crash/capture/intercept/kernel32_hooks_win.h"
#include "crash/capture/process_memory_win.h"
#include "crash/report/options_win.h"
#include "crash/report/assembly/report_step.h"
#include "crash/report/assembly/report_values.h"
#include "crash/report/assembly/up_time.h"
#include "rt/paths.h"
#include "rt/strings.h"

namespace {

// A FILETIME holds a count of 100-nanosecond ticks split into two 32-bit halves; this function and
// the next one join and split it.
std::uint64_t Ticks(const FILETIME& t) { return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

FILETIME FileTimeOfTicks(std::uint64_t ticks) {
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The offset stays 0 here; LocalReportDate fills it in.
TReportDate DateOf(const SYSTEMTIME& s) {
    TReportDate d;
    d.Year = s.wYear;
    d.Month = s.wMonth;
    d.Day = s.wDay;
    d.Hour = s.wHour;
    d.Minute = s.wMinute;
    d.Second = s.wSecond;
    d.DayOfWeek = s.wDayOfWeek;
    return d;
}

std::string ModuleFileName(HMODULE module) {
    char path[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    // A zero return, or a buffer filled to the end, which may mean a cut-off path, gives an empty
    // name.
    return std::string(path, n < sizeof path ? n : 0);
}

template <typename F>
F Proc(HMODULE module, const char* name) {
    // A null module gives null without calling GetProcAddress. The cast goes through void* to turn
    // the FARPROC into the function type the caller asks for.
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// A window's text without waiting for a thread that does not answer: the
// report may keep the window's thread paused.
std::string WindowText(HWND window) {
    char text[1024] = {};
    DWORD_PTR copied = 0;
    // Waits at most 500 ms, and gives up at once for a window whose thread is hung; on failure the
    // text is empty. SMTO_BLOCK keeps this thread from handling other messages while it waits.
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, 500, &copied))
        return {};
    // strnlen stops at the buffer's end even if no terminating zero was written.
    return std::string(text, strnlen(text, sizeof text));
}

std::string WindowClass(HWND window) {
    char name[256] = {};
    const int n = GetClassNameA(window, name, sizeof name);
    // A return of 0, which means failure, gives an empty class name.
    return std::string(name, n > 0 ? n : 0);
}

// The language search's state: EnumSystemLocalesA's callback takes no
// argument of its own. Reports are made one at a time.
thread_local LCID wantedLocale = 0;
thread_local bool localeInstalled = false;

BOOL CALLBACK OnLocale(LPSTR text) {
    // Each enumerated locale arrives as hexadecimal text. Returning FALSE stops the enumeration at
    // the first match.
    if (static_cast<LCID>(std::strtoul(text, nullptr, 16)) == wantedLocale) {
        localeInstalled = true;
        return FALSE;
    }
    return TRUE;
}

std::string LocaleText(LCID locale, LCTYPE type) {
    char text[128] = {};
    const int n = GetLocaleInfoA(locale, type, text, sizeof text);
    // The count includes the terminating zero, so n - 1 characters are kept. A count of 0
    // (failure) or 1 (empty text) gives an empty string.
    return n > 1 ? std::string(text, n - 1) : std::string();
}

std::string RegistryText(HKEY key, const char* name) {
    char value[256] = {};
    // One byte is held back, so the zeroed buffer keeps a terminating zero even when the value
    // fills the rest.
    DWORD size = sizeof value - 1, type = 0;
    // Only string values are accepted; a number or binary data gives an empty string.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    // The size returned may count a terminating zero, so strnlen cuts the text at its first zero.
    return std::string(value, strnlen(value, size));
}

}  // namespace

FILETIME FileTimeOfDays(double days) {
    // A day is 864e9 ticks of 100 ns. Times before 1601 become tick 0, and adding 0.5 rounds to
    // the nearest tick.
    constexpr double kDaysFrom1601To1899 = 109205;
    const double ticks = (days + kDaysFrom1601To1899) * 864e9;
    return FileTimeOfTicks(ticks > 0 ? static_cast<std::uint64_t>(ticks + 0.5) : 0);
}

TReportDate LocalReportDate(const FILETIME& utc) {
    SYSTEMTIME universal, local;
    // A time that cannot be converted gives the default date with offset 0.
    if (!FileTimeToSystemTime(&utc, &universal)) return {};
    // If conversion to local time fails, UTC is used instead, and the offset comes out as 0.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) local = universal;
    FILETIME localTime;
    TReportDate d = DateOf(local);
    if (SystemTimeToFileTime(&local, &localTime)) {
        const std::int64_t difference = static_cast<std::int64_t>(Ticks(localTime) - Ticks(utc));
        // To the nearest minute: the two times are the same moment.
        d.GmtOffsetMinutes = static_cast<int>((difference + (difference < 0 ? -300000000 : 300000000)) / 600000000);
    }
    return d;
}

TReportDate NowReportDate() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return LocalReportDate(now);
}

std::string ComputerNameText() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    // size is the buffer length on entry and, on success, the name's length without the
    // terminator.
    return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

std::string UserNameText() {
    char name[257] = {};
    DWORD size = sizeof name;
    // On success size counts the terminating zero, so strnlen gives the length of the name itself.
    return GetUserNameA(name, &size) && size > 0 ? std::string(name, strnlen(name, size)) : std::string();
}

std::optional<TMemoryFacts> ReadMemoryFacts() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    // Physical memory only: total bytes and available bytes.
    return TMemoryFacts{status.ullTotalPhys, status.ullAvailPhys};
}

std::string DriveRootOf(const std::string& path) {
    // For example, C:\App\x.exe gives C:\.
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2) + "\\";
    if (path.rfind("\\\\", 0) == 0) {
        // \\server\share\: up to the backslash after the share.
        const std::size_t server = path.find('\\', 2);
        if (server == std::string::npos) return {};
        const std::size_t share = path.find('\\', server + 1);
        // For example, \\srv\share\dir\x.exe gives \\srv\share\, and a path that ends at the share
        // gets the backslash added. Any other form, a relative path included, gives an empty root.
        return (share == std::string::npos ? path : path.substr(0, share)) + "\\";
    }
    return {};
}

TDiskFacts ReadDiskFacts(const std::string& path) {
    using TGetDiskFreeSpaceEx = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    // Looked up at run time: the oldest systems lack it.
    static const auto getFreeSpace =
        Proc<TGetDiskFreeSpaceEx>(GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA");
    TDiskFacts facts;
    const std::string root = DriveRootOf(path);
    ULARGE_INTEGER available, total, free;
    // Total and free stay 0 when the function is missing, the root is unknown or the call fails.
    // The free value is the disk's total free space, not the part open to the calling user.
    if (getFreeSpace && !root.empty() && getFreeSpace(root.c_str(), &available, &total, &free)) {
        facts.Total = total.QuadPart;
        facts.Free = free.QuadPart;
    }
    return facts;
}

std::uint64_t SystemUpTimeMilliseconds() {
    // The 64-bit count where the system has it: the 32-bit one starts again
    // after 49.7 days.
    using TGetTickCount64 = ULONGLONG(WINAPI*)();
    // Looked up once per process; on success the 64-bit count is returned as is, otherwise the
    // 32-bit GetTickCount value is widened.
    static const auto getTickCount64 = Proc<TGetTickCount64>(GetModuleHandleA("kernel32.dll"), "GetTickCount64");
    return getTickCount64 ? getTickCount64() : GetTickCount();
}

std::string ProcessorNameText() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return FormatProcessorName("", "", "");
    const std::string name = RegistryText(key, "ProcessorNameString");
    const std::string vendor = RegistryText(key, "VendorIdentifier");
    const std::string identifier = RegistryText(key, "Identifier");
    // The key is closed only after all three values have been read from it.
    RegCloseKey(key);
    return FormatProcessorName(name, vendor, identifier);
}

TDisplayMode ReadDisplayMode() {
    TDisplayMode mode;
    if (HDC screen = GetDC(nullptr)) {
        mode.Width = GetDeviceCaps(screen, HORZRES);
        mode.Height = GetDeviceCaps(screen, VERTRES);
        // Bits per pixel are the bits of one colour plane times the number of planes.
        mode.BitsPerPixel = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
        ReleaseDC(nullptr, screen);
    }
    return mode;
}

TOsVersion ReadOsVersion() {
    TOsVersion v;
    // RtlGetVersion tells the truth whatever the executable's manifest says;
    // GetVersionEx stops at the last version the manifest names.
    using TRtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    static const auto rtlGetVersion = Proc<TRtlGetVersion>(GetModuleHandleA("ntdll.dll"), "RtlGetVersion");
    OSVERSIONINFOEXW w{};
    w.dwOSVersionInfoSize = sizeof w;
    // RtlGetVersion returns 0 on success. This path sets only NT or Other as the platform, never
    // Win9x.
    if (rtlGetVersion && rtlGetVersion(&w) == 0) {
        v.Major = w.dwMajorVersion;
        v.Minor = w.dwMinorVersion;
        v.Build = w.dwBuildNumber;
        v.Platform = w.dwPlatformId == VER_PLATFORM_WIN32_NT ? TOsPlatform::NT : TOsPlatform::Other;
        char pack[256] = {};
        // Converts the wide service-pack text to the ANSI code page, leaving the last byte zero as
        // a terminator.
        WideCharToMultiByte(CP_ACP, 0, w.szCSDVersion, -1, pack, sizeof pack - 1, nullptr, nullptr);
        v.ServicePack = Trim(pack);
        return v;
    }
    OSVERSIONINFOA a{};
    a.dwOSVersionInfoSize = sizeof a;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // If both sources fail, the version keeps its defaults: NT, 0.0.0 and no service pack.
    if (!GetVersionExA(&a)) return v;
#pragma GCC diagnostic pop
    v.Major = a.dwMajorVersion;
    v.Minor = a.dwMinorVersion;
    v.Build = a.dwBuildNumber;
    v.Platform = a.dwPlatformId == VER_PLATFORM_WIN32_NT        ? TOsPlatform::NT
                 : a.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? TOsPlatform::Win9x
                                                                : TOsPlatform::Other;
    v.ServicePack = Trim(a.szCSDVersion);
    return v;
}

std::string SystemLanguageName() {
    // The system's default locale names its language only when it is one of
    // the installed locales; a default left behind by a removed language
    // pack has no names to give. The English name reads the same on every
    // machine and in every code page, wherever the report is read.
    wantedLocale = GetSystemDefaultLCID();
    localeInstalled = false;
    // LCID_INSTALLED limits the callback to installed locales. wantedLocale and localeInstalled
    // must be set before this call, since OnLocale reads the first and sets the second.
    EnumSystemLocalesA(&OnLocale, LCID_INSTALLED);
    return localeInstalled ? LocaleText(wantedLocale, LOCALE_SENGLANGUAGE) : std::string();
}

namespace {

// Calls an IP helper function that reports the size it needs, with a
// buffer grown to that size; the needed size may change between calls.
template <typename TInfo>
bool FillGrowingBuffer(DWORD(WINAPI* get)(TInfo*, ULONG*), std::vector<std::uint8_t>& buffer) {
    ULONG size = 0;
    DWORD result = ERROR_BUFFER_OVERFLOW;
    // At most three tries. Each ERROR_BUFFER_OVERFLOW writes the needed size into size, and the
    // next try resizes to it; the first try uses the size of one TInfo.
    for (int tries = 0; result == ERROR_BUFFER_OVERFLOW && tries < 3; ++tries) {
        buffer.resize(size ? size : sizeof(TInfo));
        size = static_cast<ULONG>(buffer.size());
        result = get(reinterpret_cast<TInfo*>(buffer.data()), &size);
    }
    // Any other error, or a buffer still too small after three tries, gives false.
    return result == NO_ERROR;
}

}  // namespace

TNetworkFacts ReadNetworkFacts() {
    TNetworkFacts facts;
    using TGetAdaptersInfo = DWORD(WINAPI*)(IP_ADAPTER_INFO*, ULONG*);
    using TGetNetworkParams = DWORD(WINAPI*)(FIXED_INFO*, ULONG*);
    // The library is loaded on each call and freed before returning. If it is missing, every
    // network fact stays empty.
    HMODULE library = LoadLibraryA("iphlpapi.dll");
    if (!library) return facts;
    if (auto getAdapters = Proc<TGetAdaptersInfo>(library, "GetAdaptersInfo")) {
        std::vector<std::uint8_t> buffer;
        if (FillGrowingBuffer(getAdapters, buffer)) {
            // The first adapter that has an address.
            for (auto* a = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); a; a = a->Next) {
                const std::string ip = a->IpAddressList.IpAddress.String;
                if (ip.empty() || ip == "0.0.0.0") continue;
                facts.IP = ip;
                facts.Submask = a->IpAddressList.IpMask.String;
                facts.Gateway = a->GatewayList.IpAddress.String;
                // The DHCP server is recorded only for an adapter that has DHCP enabled.
                if (a->DhcpEnabled) facts.DHCP = a->DhcpServer.IpAddress.String;
                break;
            }
        }
    }
    if (auto getParams = Proc<TGetNetworkParams>(library, "GetNetworkParams")) {
        std::vector<std::uint8_t> buffer;
        if (FillGrowingBuffer(getParams, buffer)) {
            const auto* info = reinterpret_cast<const FIXED_INFO*>(buffer.data());
            facts.DNS1 = info->DnsServerList.IpAddress.String;
            // The second DNS server is taken from the next entry in the list, if there is one.
            if (info->DnsServerList.Next) facts.DNS2 = info->DnsServerList.Next->IpAddress.String;
        }
    }
    FreeLibrary(library);
    return facts;
}

bool IsConsoleOrWebProgram() {
    // A library that is a server extension runs in a web server.
    return IsCgiApplication() || CurrentApplicationKind() == TApplicationKind::Isapi || IsConsoleApplication();
}

TActiveControls ReadActiveControls() {
    TActiveControls c;
    HWND foreground = GetForegroundWindow();
    // Without a foreground window all four texts stay empty.
    if (!foreground) return c;
    c.FormClass = WindowClass(foreground);
    c.FormText = WindowText(foreground);
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    // The focused control is asked of the foreground window's thread, which may belong to another
    // process.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(foreground, nullptr), &gui) && gui.hwndFocus) {
        c.ControlClass = WindowClass(gui.hwndFocus);
        c.ControlText = WindowText(gui.hwndFocus);
    }
    return c;
}

TGeneralFacts GatherGeneralFacts(const TExceptionHandoff& handoff) {
    TGeneralFacts f;
    SetReportStep(rsApplication);
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        f.AppStartDate = FormatReportDate(LocalReportDate(created));
    HMODULE main = GetModuleHandleA(nullptr);
    const std::string mainFile = ModuleFileName(main);
    {
        TModulesListLock lock;
        // The modules-list lock covers both lookups, and the pointers they return are used only
        // inside this block.
        if (const TBeaconModuleInfo* m = FindModuleInfo(main)) {
            f.AppName = m->FileDescription;
            if (m->FileVersion != "0.0.0.0") f.AppVersion = m->FileVersion;
        }
        HMODULE running = BeaconRunningModule();
        // The compilation date comes from the running module when there is one, otherwise from the
        // executable. A value of 0 means unknown and leaves the item empty.
        if (const TBeaconModuleInfo* m = FindModuleInfo(running ? running : main); m && m->CompilationDate != 0)
            f.AppCompilationDate = FormatReportDate(LocalReportDate(FileTimeOfDays(m->CompilationDate)));
    }
    // Without a file description, the executable's file name is used as the name.
    if (f.AppName.empty()) f.AppName = ExtractFileName(mainFile);
    f.AppParameters = FormatParameters(CommandLineParameters(GetCommandLineA()));

    SetReportStep(rsException);
    f.ExcDate = FormatReportDate(NowReportDate());
    f.ExcAddress = static_cast<std::uint32_t>(ReportedAddress(handoff));
    // The module is the one that contains the reported address, the same address the item above
    // shows cut to 32 bits.
    f.ExcModule = ExtractFileName(ModuleFileNameOf(reinterpret_cast<const void*>(ReportedAddress(handoff))));
    f.HasObject = handoff.Object.Type != nullptr;
    f.ExcClass = ExceptionClassName(handoff.Object);
    // An object that is not a std::exception leaves IsException false, and the section then prints
    // a fixed text instead of the message.
    f.IsException = ExceptionObjectAs(handoff.Object, typeid(std::exception)) != nullptr;
    f.ExcMessage = ExceptionMessage(handoff.Object);

    SetReportStep(rsActiveControls);
    f.ConsoleOrWebProgram = IsConsoleOrWebProgram();
    // Console and web programs skip reading windows altogether, and their four texts stay empty.
    if (!f.ConsoleOrWebProgram) {
        const TActiveControls c = ReadActiveControls();
        f.FormClass = c.FormClass;
        f.FormText = c.FormText;
        f.ControlClass = c.ControlClass;
        f.ControlText = c.ControlText;
    }

    SetReportStep(rsComputer);
    f.CmpName = ComputerNameText();
    f.CmpUser = UserNameText();
    if (const auto memory = ReadMemoryFacts()) {
        f.TotalMemory = FormatMegabytes(memory->Total);
        f.FreeMemory = FormatMegabytes(memory->Available);
    }
    // Disk facts are those of the drive that holds the running module, or the executable when
    // there is no running module.
    const TDiskFacts disk = ReadDiskFacts(ModuleFileName(BeaconRunningModule() ? BeaconRunningModule() : main));
    f.TotalDisk = FormatGigabytes(disk.Total);
    f.FreeDisk = FormatGigabytes(disk.Free);
    f.UpTime = FormatUpTime(SystemUpTimeMilliseconds());
    f.Processor = ProcessorNameText();
    const TDisplayMode mode = ReadDisplayMode();
    f.DisplayMode = FormatDisplayMode(mode.Width, mode.Height, mode.BitsPerPixel);

    SetReportStep(rsOperatingSystem);
    const TOsVersion os = ReadOsVersion();
    f.OSType = WindowsVersionName(os);
    f.OSBuild = std::to_string(ReportedBuildNumber(os));
    f.OSUpdate = Trim(os.ServicePack);
    f.OSLanguage = SystemLanguageName();

    SetReportStep(rsNetwork);
    const TNetworkFacts net = ReadNetworkFacts();
    f.NetIP = net.IP;
    f.NetSubmask = net.Submask;
    f.NetGateway = net.Gateway;
    f.NetDNS1 = net.DNS1;
    f.NetDNS2 = net.DNS2;
    f.NetDHCP = net.DHCP;
    return f;
}
