// Events between modules: a library of another make at the exception
// address is asked first, through what it exports; this program's own
// exported functions answer other modules.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crash/capture/flow/beacon_error.h"
#include "crash/capture/flow/beacon_error_win.h"
#include "crash/report/events/events_win.h"
#include "rt/exception.h"

namespace {

// Filled by this program's handlers and, through Sink, by the probe library's log.
std::vector<std::string> calls;
void Sink(const char* text) { calls.push_back(text); }

// Loads the library named by the EVENTS_PROBE_DLL environment variable and points its log at Sink.
// It then builds a record whose address lies in the library's code, so delivery treats that
// library as the module at the address.
class EventsWin : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("EVENTS_PROBE_DLL");
        ASSERT_NE(path, nullptr);
        probe_ = LoadLibraryA(path);
        ASSERT_NE(probe_, nullptr);
        auto setLog = reinterpret_cast<void (*)(void (*)(const char*))>(
            reinterpret_cast<void*>(GetProcAddress(probe_, "ProbeSetLog")));
        auto code = reinterpret_cast<const void* (*)()>(reinterpret_cast<void*>(GetProcAddress(probe_, "ProbeCode")));
        ASSERT_TRUE(setLog && code);
        setLog(&Sink);
        inProbe_.ExceptionAddress = reinterpret_cast<std::uintptr_t>(code());
        inProbe_.ThreadId = GetCurrentThreadId();
        inProbe_.ReportText = "report";
        calls.clear();
    }
    void TearDown() override {
        ExceptionNotify = nullptr;
        ExceptionErrorNotify = nullptr;
        if (probe_) FreeLibrary(probe_);
    }
    template <typename F>
    static F Own(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name)));
    }

    HMODULE probe_ = nullptr;
    TBeaconExceptionRecord inProbe_;
};

// Eight upper-case hex digits of the low 32 bits, matching the probe's own log format.
std::string Hex8(std::uintptr_t v) {
    char s[9];
    std::snprintf(s, sizeof s, "%08X", static_cast<unsigned>(v));
    return s;
}

}  // namespace

TEST_F(EventsWin, TheModuleAtTheAddressFirstThenComponentsLatestFirstThenTheVariable) {
    TBugbeacon first, second;
    first.OnExceptionNotify = [](const TBeaconExceptionRecord&, bool& h) { calls.push_back(h ? "first:1" : "first:0"); };
    second.OnExceptionNotify = [](const TBeaconExceptionRecord&, bool& h) {
        calls.push_back(h ? "second:1" : "second:0");
    };
    ExceptionNotify = [](const TBeaconExceptionRecord&, bool& h) { calls.push_back(h ? "variable:1" : "variable:0"); };
    bool handle = true;
    // The probe receives the flag as 1 and clears it, so every handler after it sees 0.
    FireExceptionNotify(inProbe_, handle);
    // The library saw the record's plain fields and cleared the flag.
    const std::string dll = "dll:notify:1:" + Hex8(inProbe_.ExceptionAddress) + ":" +
                            std::to_string(GetCurrentThreadId()) + ":report";
    EXPECT_EQ(calls, (std::vector<std::string>{dll, "second:0", "first:0", "variable:0"}));
    EXPECT_FALSE(handle);

    // At an address of this program, or none, no library is asked.
    for (std::uintptr_t address : {reinterpret_cast<std::uintptr_t>(&Sink), std::uintptr_t{0}}) {
        calls.clear();
        TBeaconExceptionRecord own;
        own.ExceptionAddress = address;
        FireExceptionNotify(own, handle);
        EXPECT_EQ(calls, (std::vector<std::string>{"second:0", "first:0", "variable:0"}));
    }
}

// The probe exports neither the error function nor the files function, so only the component
// answers. For the password, the probe lacks the form that takes a record, so its plain form is
// called and its fixed password replaces the caller's.
TEST_F(EventsWin, FunctionsTheLibraryDoesNotExportAreSkipped) {
    TBugbeacon component;
    component.OnExceptionErrorNotify = [](const TBeaconExceptionRecord&, TBeaconActionType, bool& retry) {
        calls.push_back("component");
        retry = true;
    };
    component.OnAttachedFilesRequest = [](const TBeaconExceptionRecord&, TStringList& files) { files.Add("c.txt"); };
    bool retry = false;
    FireExceptionErrorNotify(inProbe_, atSendingEmail, retry);
    EXPECT_EQ(calls, (std::vector<std::string>{"component"}));
    EXPECT_TRUE(retry);
    TStringList files;
    FireAttachedFilesRequest(inProbe_, files);
    EXPECT_EQ(files.Lines(), (std::vector<std::string>{"c.txt"}));

    // Without the form that takes the record, the older one is asked.
    std::string password = "mine";
    FirePasswordRequest(inProbe_, password);
    EXPECT_EQ(password, "dll-secret");
    EXPECT_EQ(calls.back(), "dll:password");
}

TEST_F(EventsWin, TextsAndListsComeBackFromTheLibrary) {
    TBugbeacon component;
    component.OnCustomDataRequest = [](const TBeaconExceptionRecord&, std::string& data) { data += "own;"; };
    std::string data;
    // The probe writes the incoming empty text and then its marker, and the component appends
    // after it. For fields, the probe keeps a and 1 and adds its own pair, and for the action it
    // logs action 2 with execute 1.
    FireCustomDataRequest(inProbe_, data);
    EXPECT_EQ(data, "dll;own;");

    TStringList names({"a"}), values({"1"});
    FireCustomFieldsRequest(inProbe_, names, values);
    EXPECT_EQ(names.Lines(), (std::vector<std::string>{"a", "dll"}));
    EXPECT_EQ(values.Lines(), (std::vector<std::string>{"1", "probe"}));

    bool execute = true;
    FireExceptionActionNotify(inProbe_, atSavingLogFile, execute);
    EXPECT_EQ(calls.back(), "dll:action:2:1");
}

TEST_F(EventsWin, AThrowInAHandlerIsSwallowedAndTheNextStillRuns) {
    TBugbeacon last, throwing;
    // The runtime's exception, as a fault converted by the running reporter
    // arrives too.
    throwing.OnExceptionNotify = [](const TBeaconExceptionRecord&, bool& handle) {
        calls.push_back("throwing");
        handle = true;
        throw EAccessViolation("Access violation at address 00000000");
    };
    last.OnExceptionNotify = [](const TBeaconExceptionRecord&, bool& handle) {
        calls.push_back(handle ? "last:1" : "last:0");
    };
    bool handle = true;
    // The probe's log comes first, then the throwing handler. The access-violation exception is
    // swallowed, and last sees the flag as the thrower left it.
    FireExceptionNotify(inProbe_, handle);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end()),
              (std::vector<std::string>{"throwing", "last:1"}));
}

// Calls this program's exported custom-data function as another module would, passing a record in
// exchange form. The component sees the record converted back, the record is current only during
// the call, and the returned pointer replaces the given text. A null text counts as empty.
TEST_F(EventsWin, TheExportedFormAnswersWithThisModulesHandlers) {
    TBugbeacon component;
    std::uintptr_t seenAddress = 0, publishedAddress = 0;
    std::string seenReport;
    component.OnCustomDataRequest = [&](const TBeaconExceptionRecord& record, std::string& data) {
        seenAddress = record.ExceptionAddress;
        seenReport = record.ReportText;
        publishedAddress = CurrentExceptionRecord() ? CurrentExceptionRecord()->ExceptionAddress : 0;
        data = "[" + data + "] and more";
    };
    auto customData = Own<TBeaconCustomDataRequestExport>(kCustomDataRequestExport);
    ASSERT_NE(customData, nullptr);
    TBeaconExceptionRecord caller;
    caller.ExceptionAddress = 0x12345678;
    caller.ReportText = "caller's report";
    TBeaconRecordExchange x = ToExchange(caller);
    const char* text = "given";
    customData(&x, &text);
    EXPECT_STREQ(text, "[given] and more");
    EXPECT_EQ(seenAddress, 0x12345678u);
    EXPECT_EQ(seenReport, "caller's report");
    // The caller's record was this module's current one for the call only.
    EXPECT_EQ(publishedAddress, 0x12345678u);
    EXPECT_EQ(CurrentExceptionRecord(), nullptr);
    const char* none = nullptr;
    customData(&x, &none);
    EXPECT_STREQ(none, "[] and more");

    component.OnCustomFieldsRequest = [](const TBeaconExceptionRecord&, TStringList& names, TStringList& values) {
        names.Add("n" + std::to_string(names.Count()));
        values.Add("v");
    };
    auto fields = Own<TBeaconCustomFieldsRequestExport>(kCustomFieldsRequestExport);
    ASSERT_NE(fields, nullptr);
    const TStringList nameList({"x"}), valueList({"y"});
    TLentStrings names(nameList), values(valueList);
    // The component finds one name already present, so it adds n1.
    fields(&x, names.Exchange(), values.Exchange());
    EXPECT_EQ(FromExchange(*names.Exchange()).Lines(), (std::vector<std::string>{"x", "n1"}));
    EXPECT_EQ(FromExchange(*values.Exchange()).Lines(), (std::vector<std::string>{"y", "v"}));

    auto notify = Own<TBeaconExceptionNotifyExport>(kExceptionNotifyExport);
    ASSERT_NE(notify, nullptr);
    component.OnExceptionNotify = [](const TBeaconExceptionRecord&, bool& handle) { handle = !handle; };
    std::uint8_t flag = 1;
    // The flag crosses as a byte: 1 arrives as true, the handler flips it, and false returns as 0.
    notify(&x, &flag);
    EXPECT_EQ(flag, 0);
}

// The record form and the plain form both write one length byte and at most size minus one
// characters, capped at 255, never past size. The handler starts from the buffer's previous
// password.
TEST_F(EventsWin, TheExportedPasswordIsCutToTheCallersBufferAnd255) {
    TBugbeacon component;
    std::string given;
    component.OnPasswordRequest = [&](const TBeaconExceptionRecord&, std::string& password) {
        given = password;
        password = std::string(300, 'k');
    };
    auto ex = Own<TBeaconPasswordRequestExExport>(kPasswordRequestExExport);
    auto plain = Own<TBeaconPasswordRequestExport>(kPasswordRequestExport);
    ASSERT_TRUE(ex && plain);
    TBeaconRecordExchange x = ToExchange(inProbe_);
    struct Case {
        std::uint32_t Size;
        std::size_t Kept;
    };
    for (Case c : {Case{1, 0}, Case{6, 5}, Case{256, 255}, Case{400, 255}}) {
        for (bool withRecord : {true, false}) {
            std::vector<unsigned char> buffer(c.Size + 4, 0xEE);
            buffer[0] = 3;
            // The length-prefixed old password is written only when the buffer has room for it, at
            // size 4 and above.
            std::memcpy(&buffer[1], "old", c.Size > 3 ? 3 : 0);
            if (withRecord)
                ex(&x, buffer.data(), c.Size);
            else
                plain(buffer.data(), c.Size);
            EXPECT_EQ(buffer[0], c.Kept) << c.Size;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(&buffer[1]), c.Kept), std::string(c.Kept, 'k'));
            for (std::size_t i = c.Size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << c.Size;
            if (c.Size > 3) {
                EXPECT_EQ(given, "old");
            }
        }
    }
}

namespace {
std::string debuggerText;
// A vectored handler that catches the exception raised for debugger output. Its first parameter is
// the text length with the terminating NUL, and its second is the text's address. Continuing the
// search lets normal handling go on.
LONG CALLBACK CatchDebuggerOutput(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2)
        debuggerText.assign(reinterpret_cast<const char*>(r->ExceptionInformation[1]),
                            r->ExceptionInformation[0] ? r->ExceptionInformation[0] - 1 : 0);
    return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

// While the record is published as current, setting an error sends a warning line to the debugger
// with the error's code name, the record's address and the quoted message. It also keeps the code
// and message for later reads.
TEST(BeaconErrorWin, TheErrorGoesToTheDebuggerWithTheCurrentExceptionsAddress) {
    TBeaconExceptionRecord record;
    record.ExceptionAddress = 0x0040ABCD;
    TPublishedExceptionRecord published(record);
    // A first argument of 1 puts the handler at the front of the chain.
    void* handler = AddVectoredExceptionHandler(1, &CatchDebuggerOutput);
    ASSERT_NE(handler, nullptr);
    debuggerText.clear();
    SetLastBugbeaconError(eeLogError, "Cannot write \"x.log\"");
    RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(debuggerText, "[WARNING] - Code: eeLogError - Address: 0040ABCD - Message: \"Cannot write \"x.log\"\"");
    EXPECT_EQ(GetLastBugbeaconErrorCode(), eeLogError);
    EXPECT_EQ(GetLastBugbeaconErrorMsg(), "Cannot write \"x.log\"");
}
