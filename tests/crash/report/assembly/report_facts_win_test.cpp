// The facts a report gathers, each against a reading of its own: the
// environment, the Linux files under Wine's Z: drive, older or other APIs.
#include "crash/report/assembly/report_facts_win.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "crash/report/assembly/report_values.h"
#include "rt/exception.h"
#include "rt/strings.h"

namespace {

// GetEnvironmentVariableA returns the length on success, 0 for a missing name, and the needed size
// when the buffer is too small. Any result of 512 or more is therefore treated as no value.
std::string Environment(const char* name) {
    char value[512] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n < sizeof value ? std::string(value, n) : std::string();
}

// A Linux file through Wine's Z: drive; empty when there is none.
std::string HostFile(const char* path) {
    // Under Wine, Z: reaches the Linux root. A file that does not open gives an empty string, and
    // the tests skip on that.
    std::ifstream in(std::string("Z:") + path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string RegistryString(HKEY root, const char* key, const char* name) {
    char value[256] = {};
    // One byte is held back from the size, so the last byte of value keeps its zero.
    DWORD size = sizeof value - 1;
    // RRF_RT_REG_SZ accepts only a string value. A missing key, a missing name or another value
    // type gives an empty string.
    if (RegGetValueA(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return {};
    return value;
}

TEST(ReportFacts, ComputerAndUserNamesAreTheEnvironmentsOnes) {
    EXPECT_FALSE(ComputerNameText().empty());
    EXPECT_TRUE(SameText(ComputerNameText(), Environment("COMPUTERNAME"))) << ComputerNameText();
    EXPECT_FALSE(UserNameText().empty());
    EXPECT_TRUE(SameText(UserNameText(), Environment("USERNAME"))) << UserNameText();
}

TEST(ReportFacts, TotalMemoryIsTheHostsMemTotal) {
    const std::string meminfo = HostFile("/proc/meminfo");
    if (meminfo.empty()) GTEST_SKIP() << "no /proc/meminfo";
    const std::size_t at = meminfo.find("MemTotal:");
    ASSERT_NE(at, std::string::npos);
    // MemTotal is in kB, so it is multiplied by 1024 and must match within 1%.
    const double hostBytes = std::stod(meminfo.substr(at + 9)) * 1024.0;
    const auto memory = ReadMemoryFacts();
    ASSERT_TRUE(memory);
    EXPECT_NEAR(static_cast<double>(memory->Total), hostBytes, hostBytes * 0.01);
    EXPECT_LE(memory->Available, memory->Total);
    EXPECT_GT(memory->Available, 0u);
}

TEST(ReportFacts, DiskOfTheModulesDriveAgreesWithTheOlderApi) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    const TDiskFacts disk = ReadDiskFacts(path);
    ASSERT_TRUE(disk.Total && disk.Free);
    DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
    // GetDiskFreeSpaceA gives sectors per cluster, bytes per sector, free clusters and total
    // clusters. Their product is taken in double so the 32-bit values cannot overflow.
    ASSERT_TRUE(GetDiskFreeSpaceA(DriveRootOf(path).c_str(), &sectors, &bytes, &freeClusters, &clusters));
    const double total = static_cast<double>(sectors) * bytes * clusters;
    EXPECT_NEAR(static_cast<double>(*disk.Total), total, total * 0.01);
    EXPECT_LE(*disk.Free, *disk.Total);
    // A path with no drive root gives no disk total.
    EXPECT_FALSE(ReadDiskFacts("no drive").Total.has_value());
}

TEST(ReportFacts, DriveRootsOfLocalAndNetworkPaths) {
    EXPECT_EQ(DriveRootOf("C:\\app\\x.exe"), "C:\\");
    // A bare drive letter still gets its backslash, and a share path is cut after the share name.
    // A server without a share, or a relative path, has no root.
    EXPECT_EQ(DriveRootOf("z:"), "z:\\");
    EXPECT_EQ(DriveRootOf("\\\\server\\share\\dir\\x.exe"), "\\\\server\\share\\");
    EXPECT_EQ(DriveRootOf("\\\\server\\share"), "\\\\server\\share\\");
    EXPECT_EQ(DriveRootOf("\\\\server"), "");
    EXPECT_EQ(DriveRootOf("relative\\x.exe"), "");
}

TEST(ReportFacts, UpTimeIsTheHostsUpTime) {
    const std::string uptime = HostFile("/proc/uptime");
    if (uptime.empty()) GTEST_SKIP() << "no /proc/uptime";
    // /proc/uptime starts with the seconds since boot, and stod reads only that first number.
    const double host = std::stod(uptime);
    // The host counts time asleep as well; a test machine does not sleep.
    EXPECT_NEAR(SystemUpTimeMilliseconds() / 1000.0, host, 120.0);
}

TEST(ReportFacts, ProcessorIsTheHostsModelName) {
    const std::string cpuinfo = HostFile("/proc/cpuinfo");
    const std::size_t at = cpuinfo.find("model name");
    if (at == std::string::npos) GTEST_SKIP() << "no model name";
    // The value runs from the first ':' after "model name" to the line end, trimmed.
    const std::size_t value = cpuinfo.find(':', at) + 1;
    const std::string model = Trim(cpuinfo.substr(value, cpuinfo.find('\n', value) - value));
    EXPECT_EQ(ProcessorNameText(), model);
}

TEST(ReportFacts, DisplayModeIsTheScreensSize) {
    const TDisplayMode mode = ReadDisplayMode();
    EXPECT_EQ(mode.Width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(mode.Height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(mode.BitsPerPixel == 16 || mode.BitsPerPixel == 24 || mode.BitsPerPixel == 32) << mode.BitsPerPixel;
}

TEST(ReportFacts, OsVersionIsTheOneTheRegistryRecords) {
    const TOsVersion v = ReadOsVersion();
    const char* key = "Software\\Microsoft\\Windows NT\\CurrentVersion";
    // The build is compared as decimal text with the registry's CurrentBuildNumber.
    EXPECT_EQ(std::to_string(v.Build), RegistryString(HKEY_LOCAL_MACHINE, key, "CurrentBuildNumber"));
    EXPECT_EQ(v.Platform, TOsPlatform::NT);
    const std::string name = WindowsVersionName(v);
    EXPECT_NE(name, "Microsoft Windows ") << v.Major << "." << v.Minor;
    const std::string product = RegistryString(HKEY_LOCAL_MACHINE, key, "ProductName");
    // "Microsoft Windows 10 Pro", "Microsoft Windows 7 Professional", ...
    EXPECT_NE(product.find(name.substr(std::string("Microsoft ").size())), std::string::npos)
        << name << " / " << product;
}

TEST(ReportFacts, LanguageIsTheLocalesLanguage) {
    const std::string lang = Environment("LANG");
    const std::string name = SystemLanguageName();
    // Only Russian and English locales are checked by name. Any other locale must still give some
    // name.
    if (lang.rfind("ru", 0) == 0) EXPECT_EQ(name, "Russian");
    else if (lang.rfind("en", 0) == 0) EXPECT_EQ(name, "English");
    else EXPECT_FALSE(name.empty());
}

TEST(ReportFacts, FirstNameServerIsTheHostsFirst) {
    const std::string resolv = HostFile("/etc/resolv.conf");
    std::istringstream lines(resolv);
    std::string line, first;
    while (std::getline(lines, line))
        if (line.rfind("nameserver", 0) == 0 && first.empty()) first = Trim(line.substr(10));
    const TNetworkFacts net = ReadNetworkFacts();
    // An IPv6 server, which holds ':', cannot be compared with DNS1.
    if (first.empty() || first.find(':') != std::string::npos) GTEST_SKIP() << "no IPv4 name server";
    EXPECT_EQ(net.DNS1, first);
    for (const std::string* v : {&net.IP, &net.Submask, &net.Gateway, &net.DNS2, &net.DHCP}) {
        int dots = 0;
        for (char c : *v) dots += c == '.';
        // Each other address is either empty or has the three dots of IPv4 form.
        EXPECT_TRUE(v->empty() || dots == 3) << *v;
    }
}

TEST(ReportFacts, DatesCarryTheTimeZonesOffset) {
    TIME_ZONE_INFORMATION zone;
    const DWORD state = GetTimeZoneInformation(&zone);
    // Bias is the number of minutes added to local time to get UTC, so the GMT offset is its
    // negative. For example, a zone at UTC+3 has a total bias of -180 and an offset of +180.
    const LONG bias = zone.Bias + (state == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
    const TReportDate now = NowReportDate();
    EXPECT_EQ(now.GmtOffsetMinutes, -bias);
    SYSTEMTIME local;
    GetLocalTime(&local);
    EXPECT_EQ(now.Year, local.wYear);
    EXPECT_EQ(now.DayOfWeek, local.wDayOfWeek);
    // 1 January 2025 12:00 GMT.
    const FILETIME t = FileTimeOfDays(45658.5);
    SYSTEMTIME s;
    ASSERT_TRUE(FileTimeToSystemTime(&t, &s));
    EXPECT_EQ(s.wYear, 2025);
    EXPECT_EQ(s.wMonth, 1);
    EXPECT_EQ(s.wDay, 1);
    EXPECT_EQ(s.wHour, 12);
}

// Every message goes to the default procedure, which is all the test form needs.
LRESULT CALLBACK PlainWindow(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST(ReportFacts, ActiveControlsAreTheForegroundWindowAndItsFocusedControl) {
    WNDCLASSA c{};
    c.lpfnWndProc = &PlainWindow;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "TReportFactsForm";
    RegisterClassA(&c);
    HWND form = CreateWindowA("TReportFactsForm", "Report facts form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300,
                              200, nullptr, nullptr, c.hInstance, nullptr);
    ASSERT_NE(form, nullptr);
    HWND edit = CreateWindowA("Edit", "typed text", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, form, nullptr,
                              c.hInstance, nullptr);
    SetForegroundWindow(form);
    SetFocus(edit);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    // The window may not come to the foreground, and then the test is skipped instead of failed.
    if (GetForegroundWindow() != form) {
        DestroyWindow(form);
        GTEST_SKIP() << "the window did not come to the foreground";
    }
    const TActiveControls a = ReadActiveControls();
    EXPECT_EQ(a.FormClass, "TReportFactsForm");
    EXPECT_EQ(a.FormText, "Report facts form");
    EXPECT_TRUE(SameText(a.ControlClass, "Edit")) << a.ControlClass;
    EXPECT_EQ(a.ControlText, "typed text");
    DestroyWindow(form);
}

// Its address lies in the executable's own code, so using it as the exception address makes the
// module lookup name the exe.
__attribute__((noinline)) void SomeCode() { asm volatile(""); }

TEST(ReportFacts, GeneralFactsOfAHandOff) {
    const EConvertError error("cannot convert");
    TExceptionHandoff h;
    // The handoff carries the thrown object's address and its type_info, from which the class name
    // is read.
    h.Object = {&error, &typeid(EConvertError)};
    h.Address = reinterpret_cast<std::uintptr_t>(&SomeCode);
    h.ThreadId = GetCurrentThreadId();
    TGeneralFacts f = GatherGeneralFacts(h);
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    const std::string exe = path;
    const std::string exeName = exe.substr(exe.find_last_of('\\') + 1);
    EXPECT_EQ(f.AppName, exeName);  // no version information
    EXPECT_EQ(f.AppVersion, "");
    EXPECT_EQ(f.AppParameters, FormatParameters(CommandLineParameters(GetCommandLineA())));
    EXPECT_EQ(f.ExcAddress, h.Address);
    EXPECT_TRUE(SameText(f.ExcModule, exeName)) << f.ExcModule;
    EXPECT_TRUE(f.HasObject);
    EXPECT_TRUE(f.IsException);
    EXPECT_EQ(f.ExcClass, "EConvertError");
    EXPECT_EQ(f.ExcMessage, "cannot convert");
    EXPECT_TRUE(f.ConsoleOrWebProgram);  // a console program
    EXPECT_EQ(f.FormClass, "");
    // Dates of this year; the start before the exception.
    SYSTEMTIME local;
    GetLocalTime(&local);
    EXPECT_NE(f.ExcDate.find(" " + std::to_string(local.wYear) + " "), std::string::npos) << f.ExcDate;
    EXPECT_FALSE(f.AppStartDate.empty());
    EXPECT_EQ(f.CmpName, ComputerNameText());
    // Memory is given in megabytes and disk space in gigabytes.
    EXPECT_NE(f.TotalMemory.find(" Mb"), std::string::npos);
    EXPECT_NE(f.TotalDisk.find(" Gb"), std::string::npos);
    EXPECT_EQ(f.OSType.rfind("Microsoft Windows ", 0), 0u);

    const int thrown = 7;
    // A thrown int still counts as an object, but not as an exception, and its class reads "int".
    h.Object = {&thrown, &typeid(int)};
    f = GatherGeneralFacts(h);
    EXPECT_TRUE(f.HasObject);
    EXPECT_FALSE(f.IsException);
    EXPECT_EQ(f.ExcClass, "int");
    h.Object = {};
    h.Address = 0;
    // An empty object and a zero address give no object and an address of 0.
    f = GatherGeneralFacts(h);
    EXPECT_FALSE(f.HasObject);
    EXPECT_EQ(f.ExcAddress, 0u);
}

}  // namespace
