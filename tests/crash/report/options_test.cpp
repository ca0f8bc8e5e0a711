/*
 * Tests the module options object through its public accessors: the values a new object holds, the
 * bit layout of its option sets, clamping, output paths, and the rule that each effective change
 * is published once through StoreSharedData. TCountingOptions overrides that publication hook and
 * the computer-name lookup, so tests can count publications and pick the name that log paths take.
 * Publication depends on the shared flag given at construction and on a nesting counter kept by
 * DisableSharedDataWrite and EnableSharedDataWrite. Assign and SetToDefaultOptions change many
 * values but publish once.
 */
#include "crash/report/options.h"

#include <gtest/gtest.h>

#include <functional>

#include "rt/exception.h"

namespace {
// Counts publications instead of writing a shared block.
class TCountingOptions : public TBeaconModuleOptions {
public:
    // The default module path is what OutputLogFile falls back to when it gets no file:
    // D:\App\app.exe becomes D:\App\app.bcr.
    explicit TCountingOptions(std::string module = "D:\\App\\app.exe", bool shared = true)
        : TBeaconModuleOptions(std::move(module), shared) {}
    void StoreSharedData() override { ++Stores; }
    // Incremented on each publication; a test can reset it to zero so it counts only the steps
    // that follow.
    int Stores = 0;
    // Returned by ComputerName, so a test can put path-forbidden characters into log file names.
    std::string Computer = "PC";

protected:
    std::string ComputerName() const override { return Computer; }
};
}  // namespace

TEST(Options, Defaults) {
    TBeaconModuleOptions o("C:\\App\\app.exe", true);
    EXPECT_EQ(o.ModuleName(), "C:\\App\\app.exe");
    EXPECT_TRUE(o.SharedData());
    // Zero means no DisableSharedDataWrite bracket is open.
    EXPECT_EQ(o.SharedWriteLock(), 0);
    EXPECT_EQ(o.SMTPFrom().size(), 19u);
    EXPECT_EQ(o.SMTPHost(), "");
    EXPECT_EQ(o.SMTPUserID(), "");
    EXPECT_EQ(o.SMTPPassword(), "");
    EXPECT_EQ(o.SMTPPort(), 25);
    EXPECT_EQ(o.TerminateBtnOperation(), tbRestart);
    EXPECT_FALSE(o.FreezeActivate());
    EXPECT_EQ(o.FreezeTimeout(), 60);
    EXPECT_EQ(o.FreezeMessage(), "The application seems to be frozen.");
    // Every show option is on by default: all bits of four bytes plus bit 0 of the fifth, which
    // the next test shows is soNetDHCP's bit.
    EXPECT_EQ(o.ShowOptions().Bytes(), (TShowOptions::Storage{0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
    EXPECT_TRUE(o.ExceptionClassName().Empty());
    EXPECT_TRUE(o.ExceptionMessage().Empty());
    EXPECT_EQ(o.Values().CustomizedTexts, DefaultCustomizedTexts());
    EXPECT_FALSE(o.ActivateLog());
    EXPECT_TRUE(o.ActivateHandle());
    EXPECT_FALSE(o.AppendLogs());
    EXPECT_TRUE(o.ShowTerminateBtn());
    EXPECT_TRUE(o.SaveLogFile());
    EXPECT_EQ(o.LogOptions().Bytes()[0], 0x30);         // modules and CPU sections
    EXPECT_EQ(o.CommonSendOptions().Bytes(), (TCommonSendOptions::Storage{0x51, 0x00}));
    EXPECT_EQ(o.ForegroundTab(), ftGeneral);
    EXPECT_EQ(o.ErrorsNumberToSave(), 32);
    EXPECT_EQ(o.ErrorsNumberToShowTerminateBtn(), 3);
    EXPECT_EQ(o.OutputPath(), "");
    EXPECT_EQ(o.EMailAddresses(), "");
    EXPECT_EQ(o.EMailSubject(), "");
    EXPECT_EQ(o.EMailMessage(), "");
    EXPECT_EQ(o.EMailSendMode(), esmNoSend);
    EXPECT_EQ(o.WebSendMode(), wsmNoSend);
    EXPECT_EQ(o.AttachedFiles(), "");
    EXPECT_EQ(o.ExceptionDialogOptions().Bytes()[0], 0x1F);
    EXPECT_EQ(o.AutoCloseDialogSecs(), 0);
    EXPECT_EQ(o.SupportURL(), "");
    EXPECT_EQ(o.AutoCrashOperation(), tbRestart);
    EXPECT_EQ(o.AutoCrashNumber(), 10);
    EXPECT_EQ(o.AutoCrashMinutes(), 1);
    EXPECT_EQ(o.CallStackOptions().Bytes()[0], 0x0F);
    EXPECT_EQ(o.BehaviourOptions().Bytes()[0], 0x30);
    EXPECT_EQ(o.WebURL(), "");
    EXPECT_EQ(o.WebPort(), 0);
    EXPECT_EQ(o.WebPassword(), "");
    EXPECT_EQ(o.WebUserID(), "");
    EXPECT_TRUE(o.Active());
}

// Lines end in CRLF, and no break follows the closing html tag.
TEST(Options, DefaultHtmlLayoutIsFifteenIndentedLines) {
    TBeaconModuleOptions o("", false);
    EXPECT_EQ(o.HTMLLayout(),
              "<html>\r\n"
              "  <head>\r\n"
              "  </head>\r\n"
              "  <body TopMargin=10 LeftMargin=10>\r\n"
              "    <table width=\"100%\" border=\"0\">\r\n"
              "      <tr>\r\n"
              "        <td nowrap>\r\n"
              "          <font face=\"Lucida Console, Courier\" size=\"2\">\r\n"
              "            <%HTML_TAG%>\r\n"
              "          </font>\r\n"
              "        </td>\r\n"
              "      </tr>\r\n"
              "    </table>\r\n"
              "  </body>\r\n"
              "</html>");
}

// Member n of a set sits in bit n mod 8 of byte n / 8, and the order of an initializer list does
// not matter.
TEST(Options, SetsAreBitFieldsByMemberNumber) {
    TCommonSendOptions s{sndCompressAllFiles, sndShowSendDialog};
    EXPECT_EQ(s.Bytes(), (TCommonSendOptions::Storage{0x01, 0x02}));
    EXPECT_TRUE(s.Contains(sndCompressAllFiles));
    EXPECT_FALSE(s.Contains(sndAddDateInFileName));
    // Clearing sndCompressAllFiles drops the 0x02 in the second byte, so that member is bit 1 of
    // byte 1 and sndShowSendDialog is bit 0 of byte 0.
    s.Exclude(sndCompressAllFiles);
    EXPECT_EQ(s.Bytes(), (TCommonSendOptions::Storage{0x01, 0x00}));
    TShowOptions show;
    show.Include(soNetDHCP);
    EXPECT_EQ(show.Bytes(), (TShowOptions::Storage{0, 0, 0, 0, 0x01}));
    // A member beyond the stored width is never held.
    TLogOptions log;
    log.Include(static_cast<TLogOption>(9));
    EXPECT_FALSE(log.Contains(static_cast<TLogOption>(9)));
    EXPECT_EQ(log.Bytes()[0], 0);
}

// The setter clamps rather than rejects: 0 and -5 are stored as 1, while 1 and 7 are kept as
// given.
TEST(Options, ErrorsNumberToSaveIsNeverBelowOne) {
    TBeaconModuleOptions o("", false);
    for (auto [given, stored] : {std::pair{0, 1}, {-5, 1}, {1, 1}, {7, 7}}) {
        o.SetErrorsNumberToSave(given);
        EXPECT_EQ(o.ErrorsNumberToSave(), stored) << given;
    }
}

// Each setter gets a value that differs from the default, so every one must change Values() and
// publish exactly once; ErrorsNumberToSave(0) qualifies because it stores 1 against the default
// 32.
TEST(Options, EverySetterStoresAndPublishesOnce) {
    // A one-line list moves both filter lists away from their empty defaults; the lambdas capture
    // it by reference.
    TStringList names({"EAccessViolation"});
    const std::vector<std::pair<const char*, std::function<void(TBeaconModuleOptions&)>>> setters = {
        {"SMTPFrom", [](auto& o) { o.SetSMTPFrom("a@b.c"); }},
        {"SMTPHost", [](auto& o) { o.SetSMTPHost("mail"); }},
        {"SMTPUserID", [](auto& o) { o.SetSMTPUserID("u"); }},
        {"SMTPPassword", [](auto& o) { o.SetSMTPPassword("p"); }},
        {"SMTPPort", [](auto& o) { o.SetSMTPPort(587); }},
        {"TerminateBtnOperation", [](auto& o) { o.SetTerminateBtnOperation(tbTerminate); }},
        {"FreezeActivate", [](auto& o) { o.SetFreezeActivate(true); }},
        {"FreezeTimeout", [](auto& o) { o.SetFreezeTimeout(5); }},
        {"FreezeMessage", [](auto& o) { o.SetFreezeMessage("frozen"); }},
        {"ShowOptions", [](auto& o) { o.SetShowOptions(TShowOptions{soCmpName}); }},
        {"ExceptionClassName", [&](auto& o) { o.SetExceptionClassName(names); }},
        {"ExceptionMessage", [&](auto& o) { o.SetExceptionMessage(names); }},
        {"CustomizedTexts", [](auto& o) { o.SetCustomizedTexts(mtCPU_Stack, "S"); }},
        {"ActivateLog", [](auto& o) { o.SetActivateLog(true); }},
        {"ActivateHandle", [](auto& o) { o.SetActivateHandle(false); }},
        {"AppendLogs", [](auto& o) { o.SetAppendLogs(true); }},
        {"ShowTerminateBtn", [](auto& o) { o.SetShowTerminateBtn(false); }},
        {"SaveLogFile", [](auto& o) { o.SetSaveLogFile(false); }},
        {"LogOptions", [](auto& o) { o.SetLogOptions(TLogOptions{loNoDuplicateErrors}); }},
        {"CommonSendOptions", [](auto& o) { o.SetCommonSendOptions(TCommonSendOptions{}); }},
        {"ForegroundTab", [](auto& o) { o.SetForegroundTab(ftCPU); }},
        {"ErrorsNumberToSave", [](auto& o) { o.SetErrorsNumberToSave(0); }},
        {"ErrorsNumberToShowTerminateBtn", [](auto& o) { o.SetErrorsNumberToShowTerminateBtn(9); }},
        {"OutputPath", [](auto& o) { o.SetOutputPath("C:\\Logs"); }},
        {"EMailAddresses", [](auto& o) { o.SetEMailAddresses("x@y"); }},
        {"EMailSubject", [](auto& o) { o.SetEMailSubject("s"); }},
        {"EMailMessage", [](auto& o) { o.SetEMailMessage("m"); }},
        {"EMailSendMode", [](auto& o) { o.SetEMailSendMode(esmSMTPServer); }},
        {"WebSendMode", [](auto& o) { o.SetWebSendMode(wsmFTP); }},
        {"AttachedFiles", [](auto& o) { o.SetAttachedFiles("a.txt"); }},
        {"ExceptionDialogOptions", [](auto& o) { o.SetExceptionDialogOptions(TExceptionDialogOptions{}); }},
        {"AutoCloseDialogSecs", [](auto& o) { o.SetAutoCloseDialogSecs(30); }},
        {"SupportURL", [](auto& o) { o.SetSupportURL("http://127.0.0.1/"); }},
        {"HTMLLayout", [](auto& o) { o.SetHTMLLayout("<%HTML_TAG%>"); }},
        {"AutoCrashOperation", [](auto& o) { o.SetAutoCrashOperation(tbTerminate); }},
        {"AutoCrashNumber", [](auto& o) { o.SetAutoCrashNumber(3); }},
        {"AutoCrashMinutes", [](auto& o) { o.SetAutoCrashMinutes(2); }},
        {"CallStackOptions", [](auto& o) { o.SetCallStackOptions(TCallStackOptions{csoShowProcedureOffset}); }},
        {"BehaviourOptions", [](auto& o) { o.SetBehaviourOptions(TBehaviourOptions{}); }},
        {"WebURL", [](auto& o) { o.SetWebURL("http://127.0.0.1/up"); }},
        {"WebPort", [](auto& o) { o.SetWebPort(8080); }},
        {"WebPassword", [](auto& o) { o.SetWebPassword("pw"); }},
        {"WebUserID", [](auto& o) { o.SetWebUserID("id"); }},
        {"Active", [](auto& o) { o.SetActive(false); }},
    };
    for (const auto& [name, set] : setters) {
        // A new object for each setter, so neither Stores nor the before snapshot carries over
        // from the last entry.
        TCountingOptions o;
        TBeaconOptionValues before = o.Values();
        set(o);
        EXPECT_EQ(o.Stores, 1) << name;
        EXPECT_FALSE(o.Values() == before) << name;
    }
}

// Publication needs both the shared flag and a closed bracket, and releasing the bracket does not
// publish the changes made inside it.
TEST(Options, NothingIsPublishedWithoutSharedDataOrInsideTheBracket) {
    TCountingOptions unshared("D:\\App\\app.exe", false);
    unshared.SetSMTPHost("x");
    unshared.Changed();
    EXPECT_EQ(unshared.Stores, 0);

    TCountingOptions o;
    o.DisableSharedDataWrite();
    o.DisableSharedDataWrite();
    o.SetSMTPHost("x");
    // One enable after two disables leaves the counter at 1, so the port change is still held
    // back.
    o.EnableSharedDataWrite();
    o.SetSMTPPort(1);
    EXPECT_EQ(o.Stores, 0);
    o.EnableSharedDataWrite();
    // The counter is now zero. Neither the changes inside the bracket nor the release published
    // anything, so this one change alone makes Stores 1.
    o.SetSMTPPort(2);
    EXPECT_EQ(o.Stores, 1);
    // An unmatched enable does not leave the bracket below zero.
    o.EnableSharedDataWrite();
    o.DisableSharedDataWrite();
    o.SetSMTPPort(3);
    EXPECT_EQ(o.Stores, 1);
}

// Assign takes every value from the source except the module name and Active. It brackets its own
// changes, so many fields cost one publication and the lock returns to zero.
TEST(Options, AssignCopiesAllButModuleNameAndActiveAndPublishesOnce) {
    TCountingOptions source("C:\\Other\\lib.dll", false);
    source.SetActive(false);
    source.SetSMTPHost("smtp.local");
    source.SetFreezeActivate(true);
    source.SetWebPort(21);
    source.SetCustomizedTexts(mtDialog_Caption, "Ошибка.");
    source.SetShowOptions(TShowOptions{soNetIP});
    source.SetExceptionClassName(TStringList({"EAbort", "EZLibError"}));
    source.SetExceptionMessage(TStringList({"m"}));

    TCountingOptions target;
    // The source is unshared and inactive, so a target that copied Active would end up false.
    target.Assign(&source);
    EXPECT_EQ(target.Stores, 1);
    EXPECT_EQ(target.ModuleName(), "D:\\App\\app.exe");
    EXPECT_TRUE(target.Active());
    TBeaconOptionValues expected = source.Values();
    expected.Active = true;
    EXPECT_TRUE(target.Values() == expected);
    EXPECT_EQ(target.SharedWriteLock(), 0);

    // Assigning the object to itself does nothing at all.
    target.Assign(&target);
    EXPECT_EQ(target.Stores, 1);
}

// A null source raises before anything is published. The write lock is zero afterwards, so no
// bracket stays open after the exception.
TEST(Options, AssignOfNothingRaisesConvertError) {
    TCountingOptions o;
    try {
        o.Assign(nullptr);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Impossible to assign nil as TBeaconModuleOptions.");
    }
    EXPECT_EQ(o.Stores, 0);
    EXPECT_EQ(o.SharedWriteLock(), 0);
}

// Stores is zeroed after setup so only SetToDefaultOptions is counted: every value, Active
// included, returns to a default TBeaconOptionValues in one publication.
TEST(Options, SetToDefaultOptionsRestoresEveryDefaultAndPublishesOnce) {
    TCountingOptions o;
    o.SetActive(false);
    o.SetSMTPHost("x");
    o.SetErrorsNumberToSave(4);
    o.SetCustomizedTexts(mtCPU_Stack, "S");
    o.SetExceptionMessage(TStringList({"m"}));
    o.Stores = 0;
    o.SetToDefaultOptions();
    EXPECT_EQ(o.Stores, 1);
    EXPECT_TRUE(o.Values() == TBeaconOptionValues{});
}

// OutputFile joins OutputPath with the file's name part. A trailing backslash is not doubled, and
// an empty path keeps the file as given. A path ending in .bcr, in any letter case, is the file
// itself, while .bcr inside a folder name is not.
TEST(Options, OutputFile) {
    struct {
        const char* OutputPath;
        const char* File;
        const char* Result;
    } cases[] = {
        {"C:\\Logs", "D:\\App\\app.bcr", "C:\\Logs\\app.bcr"},
        {"C:\\Logs\\", "D:\\App\\app.bcr", "C:\\Logs\\app.bcr"},
        {"", "D:\\App\\app.bcr", "D:\\App\\app.bcr"},
        {"C:\\Logs\\crashes.BCR", "D:\\App\\app.bcr", "C:\\Logs\\crashes.BCR"},
        {"C:\\Logs\\crashes.Bcr", "", "C:\\Logs\\crashes.Bcr"},
        {"C:\\Logs.bcr\\sub", "D:\\App\\app.bcr", "C:\\Logs.bcr\\sub\\app.bcr"},
        // No folder anywhere: the name goes to the root.
        {"", "app.bcr", "\\app.bcr"},
    };
    for (const auto& c : cases) {
        TBeaconModuleOptions o("", false);
        o.SetOutputPath(c.OutputPath);
        EXPECT_EQ(o.OutputFile(c.File), c.Result) << c.OutputPath << " | " << c.File;
    }
}

// OutputLogFile uses the module path when it gets no file and swaps the extension for .bcr. With
// loAddComputerNameInLogFileName it inserts an underscore and the computer name before the
// extension. In the last case each of the nine forbidden characters becomes one underscore, giving
// ten after app.
TEST(Options, OutputLogFile) {
    struct {
        const char* OutputPath;
        const char* File;
        bool WithComputer;
        const char* Computer;
        const char* Result;
    } cases[] = {
        {"", "", false, "", "D:\\App\\app.bcr"},
        {"", "E:\\x\\other.exe", false, "", "E:\\x\\other.bcr"},
        {"C:\\Logs", "", false, "", "C:\\Logs\\app.bcr"},
        {"", "E:\\x\\x.bcr", true, "A:B", "E:\\x\\x_A_B.bcr"},
        {"C:\\Logs\\all.BCR", "", true, "PC", "C:\\Logs\\all_PC.BCR"},
        {"", "", true, "\"*/:<>?\\|ok", "D:\\App\\app__________ok.bcr"},
    };
    for (const auto& c : cases) {
        TCountingOptions o;
        o.Computer = c.Computer;
        o.SetOutputPath(c.OutputPath);
        if (c.WithComputer) o.SetLogOptions(TLogOptions{loAddComputerNameInLogFileName});
        EXPECT_EQ(o.OutputLogFile(c.File), c.Result) << c.OutputPath << " | " << c.File;
    }
}

// Process ID and module address each become eight zero-padded uppercase hex digits followed by
// MODULE, so 0xabc turns into 00000ABC.
TEST(Options, SharedBlockNameIsProcessAndModuleInHex) {
    EXPECT_EQ(SharedOptionsBlockName(0x1A2B, 0x00400000), "00001A2B00400000MODULE");
    EXPECT_EQ(SharedOptionsBlockName(0xFFFFFFFF, 0xabc), "FFFFFFFF00000ABCMODULE");
}
