/*
 * Tests ApplyOptionsDescription, which reads "Name = value" lines into a TBeaconModuleOptions. The
 * cases cover every value form, blank, comment and byte-order-mark lines, and the exact message
 * each kind of mistake gives with its line number. Utf8ToCp1251 is also tested on good and broken
 * input.
 */
#include "tools/bbdata/options_description.h"

#include <gtest/gtest.h>

#include "rt/exception.h"

namespace {
// Returns the EConvertError message, or "no error", so that a case which wrongly succeeds fails
// the comparison with a readable value.
std::string ErrorOf(std::string_view text) {
    TBeaconModuleOptions o("", false);
    try {
        ApplyOptionsDescription(text, o);
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "no error";
}
}  // namespace

TEST(OptionsDescription, EmptyDescriptionKeepsTheDefaults) {
    TBeaconModuleOptions o("", false);
    // Comment, CRLF and whitespace-only lines are all skipped, so the values equal a default
    // TBeaconOptionValues.
    ApplyOptionsDescription("# nothing but a comment\r\n\r\n   \n", o);
    EXPECT_TRUE(o.Values() == TBeaconOptionValues{});
}

TEST(OptionsDescription, ValuesOfEveryKind) {
    TBeaconModuleOptions o("", false);
    // The leading byte-order mark is dropped on the first line only; blanks around names and
    // values are allowed, and True/False match in either case.
    ApplyOptionsDescription(
        "\xEF\xBB\xBF"
        "ActivateLog = True\n"
        "  ActivateHandle=false  \n"
        "SMTPPort = 2525\n"
        "FreezeTimeout = -3\n"
        "EMailSendMode = esmSMTPServer\n"
        "ForegroundTab = ftCustom\n"
        "LogOptions = [loSaveCPUSection, loNoDuplicateErrors]\n"
        "CommonSendOptions = []\n"
        "ShowOptions = [soNetDHCP]\n"
        "SMTPHost = \"127.0.0.1\"\n"
        "HTMLLayout = \"<p>\\r\\n\\t\\\"q\\\" \\\\ \\x41\\xFF</p>\"\n"
        "Text[mtDialog_Caption] = \"\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0.\"\n"  // UTF-8
        "Text[ mtSend_FailureMsg ] = \"\"\n"
        "ExceptionFilter = \"EAbort\", \"\"\n"
        "ExceptionFilter = \"EZLibError\", \"a, b\"\n",
        o);
    EXPECT_TRUE(o.ActivateLog());
    EXPECT_FALSE(o.ActivateHandle());
    EXPECT_EQ(o.SMTPPort(), 2525);
    EXPECT_EQ(o.FreezeTimeout(), -3);
    EXPECT_EQ(o.EMailSendMode(), esmSMTPServer);
    EXPECT_EQ(o.ForegroundTab(), ftCustom);
    EXPECT_EQ(o.LogOptions().Bytes()[0], 0x21);
    // An empty "[]" leaves every storage byte zero.
    EXPECT_EQ(o.CommonSendOptions().Bytes(), (TCommonSendOptions::Storage{0, 0}));
    EXPECT_EQ(o.ShowOptions().Bytes(), (TShowOptions::Storage{0, 0, 0, 0, 1}));
    EXPECT_EQ(o.SMTPHost(), "127.0.0.1");
    // \x41 and \xFF are stored as the bytes themselves and are not decoded as UTF-8.
    EXPECT_EQ(o.HTMLLayout(), "<p>\r\n\t\"q\" \\ A\xFF</p>");
    EXPECT_EQ(o.GetCustomizedTexts(mtDialog_Caption), "\xCE\xF8\xE8\xE1\xEA\xE0.");
    EXPECT_EQ(o.GetCustomizedTexts(mtSend_FailureMsg), "");
    // Each ExceptionFilter line appends one class and message pair, so the two lists stay the same
    // length.
    EXPECT_EQ(o.ExceptionClassName().Lines(), (std::vector<std::string>{"EAbort", "EZLibError"}));
    EXPECT_EQ(o.ExceptionMessage().Lines(), (std::vector<std::string>{"", "a, b"}));
}

TEST(OptionsDescription, MistakesNameTheirLine) {
    struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"ActivateLog True", "line 1: \"Name = value\" expected"},
        {"\n\nNoSuchOption = 1", "line 3: unknown option \"NoSuchOption\""},
        {"Active = False", "line 1: unknown option \"Active\""},
        {"ModuleName = \"x\"", "line 1: unknown option \"ModuleName\""},
        {"ActivateLog = Yes", "line 1: \"Yes\" is neither True nor False"},
        {"SMTPPort = 65536", "line 1: 65536 is out of range"},
        {"FreezeTimeout = 12a", "line 1: \"12a\" is not a number"},
        {"FreezeTimeout = 12 3", "line 1: unexpected \"3\""},
        {"FreezeTimeout = 3000000000", "line 1: 3000000000 is out of range"},
        {"FreezeTimeout =", "line 1: a value is missing"},
        {"EMailSendMode = smtp", "line 1: \"smtp\" is not one of esmNoSend..."},
        {"LogOptions = [loSaveCPUSection", "line 1: \"]\" expected"},
        {"LogOptions = [csoShowDLLs]", "line 1: \"csoShowDLLs\" is not one of loNoDuplicateErrors..."},
        {"SMTPHost = 127.0.0.1", "line 1: \"\"\" expected"},
        {"SMTPHost = \"open", "line 1: the text has no closing quote"},
        {"SMTPHost = \"a\" \"b\"", "line 1: unexpected \"\"b\"\""},
        {"SMTPHost = \"\\q\"", "line 1: unknown escape \\q"},
        {"SMTPHost = \"\\x4\"", "line 1: \\x needs two hexadecimal digits"},
        {"SMTPHost = \"\xE4\xB8\xAD\"", "line 1: U+4E2D has no code page 1251 character"},
        {"Text[mtNoSuchText] = \"x\"", "line 1: \"mtNoSuchText\" is not one of mtInformationMsgCaption..."},
        {"ExceptionFilter = \"EAbort\"", "line 1: \",\" expected"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.Text), c.Error) << c.Text;
}

TEST(OptionsDescription, Utf8ToCodePage1251) {
    // "Ёё №€ abc" in UTF-8; the source itself is compiled to code page 1251.
    EXPECT_EQ(Utf8ToCp1251("\xD0\x81\xD1\x91 \xE2\x84\x96\xE2\x82\xAC abc"), "\xA8\xB8 \xB9\x88 abc");
    // A lone lead byte, a lead byte followed by a non-continuation byte, the overlong two-byte
    // form of zero, an invalid lead byte and a cut three-byte sequence each throw.
    for (std::string_view broken : {"\xD0", "\xD0\x41", "\xC0\x80", "\xFF", "\xE2\x82"})
        EXPECT_THROW(Utf8ToCp1251(broken), EConvertError) << broken.size();
}
