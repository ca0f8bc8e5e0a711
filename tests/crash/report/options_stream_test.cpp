/*
 * Tests the options stream format. WriteOptionsString and ReadOptionsString store a string as a
 * 32-bit length followed by its bytes XORed with 0x5C. SaveToStream writes every option in a fixed
 * order, and LoadFromStream reads version 5112 as well as the older layouts 410, 421, 422 and 460,
 * returning how many bytes it used. TBytes builds expected streams field by field, so each test
 * compares exact bytes. Other tests cover cut-off input, publishing through StoreSharedData, value
 * clamps, the conversion of older show-option bits and which message texts each version stores.
 */
#include "crash/report/options_stream.h"

#include <gtest/gtest.h>

#include <set>

#include "crash/report/options.h"

namespace {
// Builds expected streams field by field.
struct TBytes {
    std::string s;
    TBytes& u8(int v) {
        s += static_cast<char>(v);
        return *this;
    }
    // Writes the low byte first, as these tests do for every integer in the stream.
    TBytes& u16(int v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
    // Takes an int64 so that negative counts can be written as their low 32 bits; -1 becomes FF FF
    // FF FF.
    TBytes& i32(std::int64_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<int>(v >> (8 * i) & 0xFF));
        return *this;
    }
    // The string as stored: length, then each character XOR 0x5C.
    TBytes& str(std::string_view t) {
        i32(static_cast<std::int64_t>(t.size()));
        for (char c : t) u8((static_cast<unsigned char>(c) ^ 0x5C));
        return *this;
    }
    TBytes& raw(std::string_view t) {
        s += t;
        return *this;
    }
};

// Counts StoreSharedData calls instead of publishing, so tests can check how often a load
// publishes.
class TCountingOptions : public TBeaconModuleOptions {
public:
    TCountingOptions() : TBeaconModuleOptions("D:\\App\\app.exe", true) {}
    void StoreSharedData() override { ++Stores; }
    int Stores = 0;
};

std::string Saved(const TBeaconModuleOptions& o) {
    std::string s;
    o.SaveToStream(s);
    return s;
}

// Expands inclusive ranges, so {{0, 2}, {5, 5}} gives 0, 1, 2, 5.
std::vector<int> Indices(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<int> r;
    for (auto [from, to] : ranges)
        for (int i = from; i <= to; ++i) r.push_back(i);
    return r;
}

// Each message index gets a distinct text, so a text loaded into the wrong slot shows up.
std::string TextFor(int i) { return "T" + std::to_string(i); }
}  // namespace

TEST(OptionsStream, StringsAreLengthAndKeyedCharacters) {
    std::string out;
    WriteOptionsString(out, "abc");
    WriteOptionsString(out, "");
    // "abc" becomes 3 0 0 0, then 0x61^0x5C = 0x3D, 0x3E, 0x3F. The empty string is a zero length
    // with no bytes after it.
    EXPECT_EQ(out, std::string("\x03\x00\x00\x00\x3D\x3E\x3F"
                               "\x00\x00\x00\x00",
                               11));
}

TEST(OptionsStream, AFinalLineBreakIsDroppedOnlyWhenItIsTheFirst) {
    struct {
        std::string In;
        std::string Stored;
    } cases[] = {
        {"abc\r\n", "abc"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"\r\n", ""},
        {"\r\n\r\n", "\r\n\r\n"},
        {"abc\n", "abc\n"},
        {"abc\r", "abc\r"},
        {"x", "x"},
    };
    // Only a CRLF that ends the string and is its sole line break is dropped. "abc\r\n" and a lone
    // "\r\n" lose it; two CRLFs keep both, and a final bare "\n" or "\r" is kept.
    for (const auto& c : cases) {
        std::string out;
        WriteOptionsString(out, c.In);
        TByteReader in(out);
        EXPECT_EQ(ReadOptionsString(in), c.Stored) << c.In;
        // Reading consumes exactly what was written, including the shortened length.
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

// A negative length reads as empty and consumes only its four bytes, so the next string still
// reads correctly.
TEST(OptionsStream, ALengthOfZeroOrLessReadsNothing) {
    std::string bytes = TBytes().i32(-7).str("next").s;
    TByteReader in(bytes);
    EXPECT_EQ(ReadOptionsString(in), "");
    EXPECT_EQ(ReadOptionsString(in), "next");
}

TEST(OptionsStream, ALengthBeyondTheStreamFailsBeforeAllocating) {
    std::string bytes = TBytes().i32(0x7FFFFFFF).raw("abc").s;
    TByteReader in(bytes);
    // A claimed length of 0x7FFFFFFF with only three bytes behind it throws EReadError instead of
    // reserving space for that length.
    EXPECT_THROW(ReadOptionsString(in), EReadError);
}

TEST(OptionsStream, DefaultOptionsMakeA2004ByteStream) {
    TBeaconModuleOptions o("", false);
    std::string s = Saved(o);
    // The first 50 bytes are the seven switch bytes, the 4-byte timeout of 60, and the freeze
    // message stored as 4 + 35 bytes.
    EXPECT_EQ(s.size(), 2004u);
    // Opens with the switches, the freeze timeout and its message.
    EXPECT_EQ(s.substr(0, 11), TBytes().u8(0).u8(1).u8(0x30).u8(0).u8(1).u8(0).u8(0).i32(60).s);
    EXPECT_EQ(s.substr(11, 39), TBytes().str("The application seems to be frozen.").s);
}

TEST(OptionsStream, CurrentLayoutFieldByField) {
    TBeaconModuleOptions o("", false);
    o.SetActivateLog(true);
    o.SetActivateHandle(false);
    o.SetLogOptions(TLogOptions{loNoDuplicateErrors, loAddComputerNameInLogFileName});
    o.SetAppendLogs(true);
    o.SetSaveLogFile(false);
    o.SetForegroundTab(ftModules);
    o.SetFreezeActivate(true);
    o.SetFreezeTimeout(90);
    o.SetFreezeMessage("Frozen!");
    o.SetSMTPFrom("me@local");
    o.SetSMTPHost("127.0.0.1");
    o.SetSMTPPort(2525);
    o.SetSMTPUserID("user");
    o.SetSMTPPassword("secret");
    o.SetTerminateBtnOperation(tbTerminate);
    o.SetShowTerminateBtn(false);
    o.SetErrorsNumberToSave(7);
    o.SetErrorsNumberToShowTerminateBtn(-1);
    o.SetEMailAddresses("a@b");
    o.SetEMailSubject("Crash");
    o.SetEMailSendMode(esmSMTPServer);
    o.SetShowOptions(TShowOptions{soAppName, soNetDHCP});
    o.SetOutputPath("C:\\Logs");
    o.SetWebSendMode(wsmHTTPS);
    o.SetWebURL("http://127.0.0.1/u");
    o.SetWebUserID("wu");
    o.SetWebPassword("wp");
    o.SetWebPort(8080);
    o.SetAttachedFiles("x.txt");
    o.SetCommonSendOptions(TCommonSendOptions{sndCompressAllFiles});
    o.SetExceptionDialogOptions(TExceptionDialogOptions{edoShowInTopMostMode});
    o.SetAutoCloseDialogSecs(15);
    o.SetSupportURL("http://127.0.0.1/s");
    o.SetHTMLLayout("<b>\r\n<%HTML_TAG%>\r\n");
    o.SetCallStackOptions(TCallStackOptions{csoShowProcedureOffset});
    o.SetBehaviourOptions(TBehaviourOptions{boActivateCrashDetection});
    o.SetAutoCrashOperation(tbTerminate);
    o.SetAutoCrashNumber(4);
    o.SetAutoCrashMinutes(2);
    o.SetExceptionClassName(TStringList({"EOne", "ETwo"}));
    o.SetExceptionMessage(TStringList({"m1", "m2", "m3"}));
    o.SetEMailMessage("Body\r\n");
    o.SetCustomizedTexts(mtCPU_Stack, "Стек");

    TBytes e;
    // Seven switch bytes come first, with the two log-option flags packed into the single byte
    // 0x09. Then come the freeze timeout and message, the SMTP sender and host, a 16-bit port, the
    // user, the password, and the two terminate bytes before the counts.
    e.u8(1).u8(0).u8(0x09).u8(1).u8(0).u8(2).u8(1).i32(90).str("Frozen!");
    e.str("me@local").str("127.0.0.1").u16(2525).str("user").str("secret").u8(0).u8(0).i32(7).i32(-1);
    e.str("a@b").str("Crash").u8(3).u8(0x02).u8(0).u8(0).u8(0).u8(0x01).str("C:\\Logs");
    e.u8(2).str("http://127.0.0.1/u").str("wu").str("wp").i32(8080).str("x.txt").u8(0x00).u8(0x02).u8(0x40);
    e.i32(15).str("http://127.0.0.1/s").str("<b>\r\n<%HTML_TAG%>\r\n").u8(0x10).u8(0x01).u8(0).i32(4).i32(2);
    // Three pairs: the shorter class name list is padded.
    e.i32(3).str("EOne").str("m1").str("ETwo").str("m2").str("").str("m3");
    // The email body loses its single final CRLF when it is written.
    e.str("Body");
    // Every message text follows in type order, the changed one and the defaults alike.
    for (int i = 0; i < MessageTypeCount; ++i)
        e.str(i == mtCPU_Stack ? std::string("Стек") : std::string(DefaultCustomizedText(static_cast<TMessageType>(i))));
    ASSERT_EQ(Saved(o), e.s);

    // Read back: what the stream cannot keep (the final line break, the
    // unpadded list) comes back as stored; everything else is unchanged.
    TBeaconModuleOptions back("", false);
    // LoadFromStream returns the number of bytes it read, so the appended "rest" is not counted.
    EXPECT_EQ(back.LoadFromStream(e.s + "rest", 5112), e.s.size());
    TBeaconOptionValues expected = o.Values();
    expected.EMailMessage = "Body";
    // The padded pair comes back as a third, empty class name, which makes both lists three long.
    expected.ExceptionClassName.Add("");
    EXPECT_TRUE(back.Values() == expected);
    // Saving the loaded options again reproduces the same bytes.
    EXPECT_EQ(Saved(back), e.s);
}

TEST(OptionsStream, EnumerationsAndSetsAreTakenAsStored) {
    TBeaconModuleOptions o("", false);
    std::string s = Saved(o);
    // Following the layout above, byte 2 is the log-option set and byte 5 the foreground tab.
    s[2] = static_cast<char>(0xFF);  // log options with unknown bits
    s[5] = 9;                        // no such tab
    TBeaconModuleOptions back("", false);
    back.LoadFromStream(s, 5112);
    EXPECT_EQ(back.LogOptions().Bytes()[0], 0xFF);
    EXPECT_EQ(static_cast<int>(back.ForegroundTab()), 9);
    // Unknown bits and the out-of-range tab survive both loading and saving unchanged.
    EXPECT_EQ(Saved(back), s);
}

TEST(OptionsStream, ACutOffStreamChangesNothingAndPublishesOnce) {
    TBeaconModuleOptions source("", false);
    source.SetSMTPHost("127.0.0.1");
    source.SetExceptionClassName(TStringList({"EAbort"}));
    std::string s = Saved(source);
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{13}, std::size_t{200}, s.size() / 2,
                            s.size() - 1}) {
        // Setting the web port publishes once. Stores is reset afterwards so that only the failed
        // load's call is counted.
        TCountingOptions o;
        o.SetWebPort(1);
        o.Stores = 0;
        TBeaconOptionValues before = o.Values();
        // Every cut, from 0 bytes to one short of the end, throws EReadError. The values stay as
        // before, StoreSharedData still runs exactly once, and the shared write lock is back at 0.
        EXPECT_THROW(o.LoadFromStream(std::string_view(s).substr(0, cut), 5112), EReadError) << cut;
        EXPECT_TRUE(o.Values() == before) << cut;
        EXPECT_EQ(o.Stores, 1) << cut;
        EXPECT_EQ(o.SharedWriteLock(), 0);
    }
}

TEST(OptionsStream, LoadingPublishesOnce) {
    TCountingOptions o;
    TBeaconModuleOptions source("", false);
    source.SetSMTPHost("a");
    source.SetEMailSubject("b");
    source.SetWebPort(3);
    o.LoadFromStream(Saved(source), 5112);
    EXPECT_EQ(o.Stores, 1);
    EXPECT_EQ(o.SMTPHost(), "a");
}

TEST(OptionsStream, ALoadedErrorsNumberToSaveIsNeverBelowOne) {
    TBeaconModuleOptions o("", false);
    std::string s = Saved(o);
    // Field 17 follows the 1-byte and string fields before it.
    std::size_t at = 11 + 39 + 23 + 4 + 2 + 4 + 4 + 1 + 1;
    ASSERT_EQ(s.substr(at, 4), TBytes().i32(32).s);
    s.replace(at, 4, TBytes().i32(0).s);
    o.LoadFromStream(s, 5112);
    EXPECT_EQ(o.ErrorsNumberToSave(), 1);
}

TEST(OptionsStream, OlderShowOptionsDropTheMembersThatAreGone) {
    struct {
        std::array<std::uint8_t, 4> Stored;
        std::uint8_t Fifth;
        TShowOptions::Storage Result;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0x01, {0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0x00, {0xFF, 0xFF, 0x7F, 0x00, 0x00}},
        // Old bits 0-3 stay; 4 is gone; 5-19 move down by one.
        {{0x1F, 0x00, 0x00, 0x00}, 0x00, {0x0F, 0x00, 0x00, 0x00, 0x00}},
        {{0x20, 0x00, 0x08, 0x00}, 0x00, {0x10, 0x00, 0x04, 0x00, 0x00}},
        // 20-22 are gone, 23-26 become 19-22, 27-31 are gone.
        {{0x00, 0x00, 0x70, 0x00}, 0x00, {0x00, 0x00, 0x00, 0x00, 0x00}},
        {{0x00, 0x00, 0x80, 0x07}, 0x00, {0x00, 0x00, 0x78, 0x00, 0x00}},
        {{0x00, 0x00, 0x00, 0xF8}, 0x00, {0x00, 0x00, 0x00, 0x00, 0x00}},
        // The fifth byte fills 23-30.
        {{0x00, 0x00, 0x00, 0x00}, 0xFF, {0x00, 0x00, 0x80, 0x7F, 0x00}},
    };
    // Take {0x20, 0x00, 0x08, 0x00}: bit 5 moves to bit 4 (0x20 becomes 0x10), and bit 19, 0x08 in
    // the third byte, moves to bit 18, 0x04. With all four bytes set and a fifth byte of 0x01,
    // exactly bits 0 to 23 end up set.
    for (const auto& c : cases) EXPECT_EQ(ConvertOlderShowOptions(c.Stored, c.Fifth), c.Result);
}

TEST(OptionsStream, Version410) {
    // These are the indices of the message texts that version 410 stores; each one is filled with
    // TextFor of its index.
    std::vector<int> texts = Indices({{0, 7}, {14, 15}, {22, 25}, {28, 40}, {42, 45}, {49, 51}, {53, 53}, {62, 67}});
    TBytes b;
    b.u8(1).u8(1).u8(0x01);
    b.u8(1);  // below 450 inverted: the dialog is off
    b.u8(1);  // AppendLogs
    b.u8(0).u8(3);
    b.u8(1);  // look and feel
    b.u8(0).i32(5).i32(6).str("a@b").str("subj").u8(2);
    // These four bytes load as {0x11, 0x00, 0x88, 0, 0}, the same as ConvertOlderShowOptions gives
    // with a fifth byte of 0x01. Bit 0 stays, bit 5 becomes 4, bit 23 becomes 19, and the fifth
    // byte sets bit 23.
    b.u8(0x21).u8(0x00).u8(0x80).u8(0x00);
    b.u8(0xEE);  // ignored
    b.str("C:\\old");
    b.i32(1).str("EOld").str("msg");
    b.str("body");
    for (int i : texts) b.str(TextFor(i));
    std::string stream = b.s;

    TBeaconModuleOptions o("", false);
    o.SetSMTPPort(99);
    // The returned count stops before DEBUG, so the caller can locate the data stored behind the
    // options.
    EXPECT_EQ(o.LoadFromStream(stream + "DEBUG", 410), stream.size());
    EXPECT_TRUE(o.ActivateLog());
    EXPECT_TRUE(o.ActivateHandle());
    EXPECT_EQ(o.LogOptions().Bytes()[0], 0x01);
    EXPECT_EQ(o.ExceptionDialogOptions().Bytes()[0], 0x9E);
    EXPECT_TRUE(o.AppendLogs());
    EXPECT_FALSE(o.SaveLogFile());
    EXPECT_EQ(o.ForegroundTab(), ftCPU);
    EXPECT_FALSE(o.ShowTerminateBtn());
    EXPECT_EQ(o.ErrorsNumberToSave(), 5);
    EXPECT_EQ(o.ErrorsNumberToShowTerminateBtn(), 6);
    EXPECT_EQ(o.EMailAddresses(), "a@b");
    EXPECT_EQ(o.EMailSubject(), "subj");
    // Sending without an SMTP host was the mail program.
    EXPECT_EQ(o.EMailSendMode(), esmEmailClient);
    EXPECT_EQ(o.ShowOptions().Bytes(), (TShowOptions::Storage{0x11, 0x00, 0x88, 0x00, 0x00}));
    EXPECT_EQ(o.OutputPath(), "C:\\old");
    EXPECT_EQ(o.ExceptionClassName().Lines(), std::vector<std::string>{"EOld"});
    EXPECT_EQ(o.ExceptionMessage().Lines(), std::vector<std::string>{"msg"});
    EXPECT_EQ(o.EMailMessage(), "body");
    // What the version does not store keeps its value.
    EXPECT_EQ(o.SMTPPort(), 99);
    EXPECT_EQ(o.FreezeMessage(), "The application seems to be frozen.");
    EXPECT_EQ(o.HTMLLayout(), DefaultHTMLLayout());
    std::set<int> stored(texts.begin(), texts.end());
    for (int i = 0; i < MessageTypeCount; ++i) {
        auto type = static_cast<TMessageType>(i);
        EXPECT_EQ(o.GetCustomizedTexts(type), stored.count(i) ? TextFor(i) : std::string(DefaultCustomizedText(type)))
            << i;
    }
}

TEST(OptionsStream, Version421) {
    std::vector<int> texts =
        Indices({{0, 7}, {14, 17}, {22, 25}, {28, 40}, {42, 45}, {49, 51}, {53, 53}, {62, 67}});
    TBytes b;
    b.u8(0).u8(1).u8(0x00).u8(0).u8(0);  // switches; inverted 0 turns the dialog on
    b.u8(1).u8(0).u8(0);                 // SaveLogFile, ForegroundTab, look and feel
    b.u8(1).i32(45000).str("Hangs");     // the timeout is in milliseconds
    b.str("127.0.0.1");
    b.str("user").str("pw").u8(0);
    b.u8(1).i32(32).i32(3).str("").str("").u8(1);
    b.u8(0).u8(0).u8(0).u8(0).u8(0);
    b.str("");
    b.i32(0).str("");
    for (int i : texts) b.str(TextFor(i));

    TBeaconModuleOptions o("", false);
    o.SetExceptionDialogOptions(TExceptionDialogOptions{});
    EXPECT_EQ(o.LoadFromStream(b.s, 421), b.s.size());
    EXPECT_TRUE(o.ExceptionDialogOptions().Contains(edoShowExceptionDialog));
    EXPECT_TRUE(o.FreezeActivate());
    // In this version the 45000 milliseconds stored above load as 45 seconds.
    EXPECT_EQ(o.FreezeTimeout(), 45);
    EXPECT_EQ(o.FreezeMessage(), "Hangs");
    EXPECT_EQ(o.SMTPFrom(), DefaultSMTPFrom);
    EXPECT_EQ(o.SMTPHost(), "127.0.0.1");
    EXPECT_EQ(o.SMTPUserID(), "user");
    EXPECT_EQ(o.SMTPPassword(), "pw");
    EXPECT_EQ(o.TerminateBtnOperation(), tbTerminate);
    // Sending with an SMTP host was the SMTP client.
    EXPECT_EQ(o.EMailSendMode(), esmSMTPClient);
    EXPECT_EQ(o.GetCustomizedTexts(mtDialog_RestartButtonCaption), TextFor(16));
    EXPECT_EQ(o.GetCustomizedTexts(mtDialog_DetailsButtonCaption), TextFor(17));
    EXPECT_EQ(o.GetCustomizedTexts(mtDialog_SendMessage), "&Send this error via Internet");
}

TEST(OptionsStream, Version422KeepsTheTimeoutInSeconds) {
    TBytes b;
    b.u8(0).u8(1).u8(0).u8(0).u8(0).u8(1).u8(0).u8(0);
    b.u8(0).i32(45000).str("").str("").str("").str("").u8(0);
    b.u8(1).i32(32).i32(3).str("").str("").u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).str("").i32(0).str("");
    for (int i = 0; i < MessageTypeCount; ++i)
        if (TextStoredInVersion(static_cast<TMessageType>(i), 422)) b.str("x");
    TBeaconModuleOptions o("", false);
    EXPECT_EQ(o.LoadFromStream(b.s, 422), b.s.size());
    // From version 422 on, the stored number is taken as it is, so 45000 stays 45000.
    EXPECT_EQ(o.FreezeTimeout(), 45000);
}

TEST(OptionsStream, Version460) {
    std::vector<int> texts = Indices({{0, 11}, {14, 20}, {22, 26}, {28, 45}, {47, 53}, {62, 67}, {75, 88}, {90, 93}});
    // Version 460 stores 73 texts, one string each after the fixed fields.
    ASSERT_EQ(texts.size(), 73u);
    TBytes b;
    b.u8(0).u8(1).u8(0x20);
    b.u8(0);                // not inverted any more: the dialog is off
    b.u8(0);                // AppendLogs
    b.u8(1).u8(0).u8(0);    // entire log on, screenshot and send dialog off
    b.u8(1).u8(1);          // SaveLogFile, ForegroundTab
    b.u8(0);                // look and feel
    b.u8(1).i32(30).str("fz");
    b.str("f@x").str("127.0.0.1").u16(26);
    b.str("u").str("p").u8(0);
    b.u8(1).i32(0).i32(2).str("").str("").u8(3);
    // All four show-option bytes are set. They load as bits 0 to 23, matching the conversion with
    // a fifth byte of 0x01.
    b.u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF);
    b.str("");
    b.i32(0).str("em");
    for (int i : texts) b.str(TextFor(i));

    TBeaconModuleOptions o("", false);
    EXPECT_EQ(o.LoadFromStream(b.s, 460), b.s.size());
    EXPECT_EQ(o.ExceptionDialogOptions().Bytes()[0], 0x1E);
    EXPECT_EQ(o.CommonSendOptions().Bytes(), (TCommonSendOptions::Storage{0x44, 0x00}));
    EXPECT_EQ(o.ForegroundTab(), ftCallStack);
    EXPECT_EQ(o.FreezeTimeout(), 30);
    EXPECT_EQ(o.SMTPFrom(), "f@x");
    EXPECT_EQ(o.SMTPPort(), 26);
    // The stored count of 0 above is raised to 1 on loading.
    EXPECT_EQ(o.ErrorsNumberToSave(), 1);
    EXPECT_EQ(o.EMailSendMode(), esmSMTPServer);
    EXPECT_EQ(o.ShowOptions().Bytes(), (TShowOptions::Storage{0xFF, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(o.EMailMessage(), "em");
    EXPECT_EQ(o.WebSendMode(), wsmNoSend);
    std::set<int> stored(texts.begin(), texts.end());
    for (int i = 0; i < MessageTypeCount; ++i) {
        auto type = static_cast<TMessageType>(i);
        EXPECT_EQ(o.GetCustomizedTexts(type), stored.count(i) ? TextFor(i) : std::string(DefaultCustomizedText(type)))
            << i;
    }
}

TEST(OptionsStream, TextsByVersion) {
    struct {
        TMessageType Type;
        int FirstVersion;
    } cases[] = {
        {mtInformationMsgCaption, 0},       {mtDialog_DetailsButtonCaption, 420},
        {mtDialog_RestartButtonCaption, 421}, {mtDialog_ModulesCaption, 450},
        {mtSendDialog_Caption, 450},          {mtDialog_CustomDataCaption, 500},
        {mtModules_LastModified, 500},       {mtSend_FailureMsg, 500},
        {mtCallStack_Line, 0},               {mtCallStack_MainThread, 500},
    };
    // FirstVersion 0 means the text is checked from 400 on. Otherwise the version just below must
    // not store the text, while the first version and 5112 must.
    for (const auto& c : cases) {
        if (c.FirstVersion > 0) {
            EXPECT_FALSE(TextStoredInVersion(c.Type, c.FirstVersion - 1)) << int(c.Type);
        }
        EXPECT_TRUE(TextStoredInVersion(c.Type, c.FirstVersion == 0 ? 400 : c.FirstVersion)) << int(c.Type);
        EXPECT_TRUE(TextStoredInVersion(c.Type, 5112));
    }
}
