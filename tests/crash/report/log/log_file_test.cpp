/*
 * Checks the report log held by TLogFile. Append keeps a bounded list of the newest reports, and
 * loading splits file text back into reports whatever its line breaks. The tests also cover
 * finding item values and sections inside a stored report, and writing reports as XML. Reports are
 * built by MakeReport from TReportFacts and by Tiny, stored by Append, and read back through
 * GetItem, the section readers and the XML writers. Outside Windows, the XML is also fed to a
 * Python script and its dump is compared line by line.
 */
#include "crash/report/log/log_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "log_report_fixture.h"

namespace {

// Every item GetItem returns ends in this run of three CRLFs, added on Append or restored on load,
// so the expectations below append it to each report.
const std::string kT = "\r\n\r\n\r\n";

// A minimal report: a titled table's rule followed by its first row.
std::string Tiny(const std::string& name) { return "Bugbeacon 5.1.12\r\n\r\n" + name + ":\r\n---\r\n|x|"; }

// Appends each report in order under the same maximum; the default of 32 keeps all the reports any
// test here passes.
TLogFile LogOf(const std::vector<std::string>& reports, int maximum = 32) {
    TLogFile log;
    for (const std::string& r : reports) log.Append(r, maximum);
    return log;
}

// Lists the items in index order, so whole logs compare with one EXPECT_EQ.
std::vector<std::string> Items(const TLogFile& log) {
    std::vector<std::string> items;
    for (int i = 0; i < log.GetCount(); ++i) items.push_back(log.GetItem(i));
    return items;
}

}  // namespace

TEST(LogFile, AppendKeepsTheNewestReportsUpToTheMaximum) {
    struct Case {
        int held, maximum, count;
    };
    // Each case fills the log with held reports under a maximum of 1000, which trims nothing, then
    // appends one more under maximum. For {40, 32, 32}, r0 to r8 are dropped, so r9 is first and
    // the new report is 32nd; {3, 5, 4} keeps everything; a maximum of 1, 0 or -7 still keeps the
    // new report alone.
    for (const Case& c : {Case{32, 32, 32}, Case{3, 5, 4}, Case{40, 32, 32}, Case{3, 1, 1}, Case{3, 0, 1},
                          Case{3, -7, 1}}) {
        TLogFile log;
        for (int i = 0; i < c.held; ++i) log.Append(Tiny("r" + std::to_string(i)), 1000);
        log.Append(Tiny("new"), c.maximum);
        ASSERT_EQ(log.GetCount(), c.count) << c.held << " " << c.maximum;
        EXPECT_EQ(log.GetItem(c.count - 1), Tiny("new") + kT);
        if (c.count > 1) {
            // The oldest kept report is r(held - count + 1): the new one fills the last place and
            // the count - 1 places before it hold the newest held ones.
            EXPECT_EQ(log.GetItem(0), Tiny("r" + std::to_string(c.held - c.count + 1)) + kT);
        }
    }
}

TEST(LogFile, ReadsTheFileFormatWhateverItsLineBreaks) {
    const std::vector<std::string> two{Tiny("a") + kT, Tiny("b") + kT};
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> reports;
    };
    // The written form is each item followed by one CRLF, and the cases cut or change that form.
    // With bare LF or lone CR throughout, the same two reports come back with CRLF breaks and the
    // full terminator. Text with no report mark, or too short to hold one, gives an empty log.
    const std::vector<Case> cases{
        {"as written", Tiny("a") + kT + "\r\n" + Tiny("b") + kT, two},
        {"no final terminator", Tiny("a") + kT + "\r\n" + Tiny("b"), two},
        {"final terminator cut short", Tiny("a") + kT + "\r\n" + Tiny("b") + "\r\n", two},
        {"bare LF", "Bugbeacon 5.1.12\n\na:\n---\n|x|\n\n\n\nBugbeacon 5.1.12\n\nb:\n---\n|x|\n\n\n", two},
        {"lone CR", "Bugbeacon 5.1.12\r\ra:\r---\r|x|\r\r\r\rBugbeacon 5.1.12\r\rb:\r---\r|x|", two},
        {"a block without a report mark is skipped", Tiny("a") + kT + "\r\nnot a report" + kT + "\r\n" + Tiny("b"), two},
        {"no separator: nothing of the next report is lost", Tiny("a") + kT + Tiny("b") + kT, two},
        {"no report at all", "hello\r\nworld\r\n", {}},
        {"five bytes", "-\r\n|x", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        // A fresh log per case, so no case sees items left by another.
        TLogFile log;
        TStringLogStream stream(c.text);
        log.LoadFromStream(stream);
        EXPECT_EQ(Items(log), c.reports) << c.what;
    }
}

TEST(LogFile, SavedReportsReadBackAsAppended) {
    // One report ends in a CRLF, one uses bare LFs and one has a run of four CRLFs inside a table
    // name, so the round trip exercises each way stored text is evened out.
    const std::vector<std::string> reports{MakeReport(), Tiny("second"), "Bugbeacon 5.1.12\n\nlf:\n--\n|y|\n",
                                           Tiny("many\r\n\r\n\r\n\r\nblank lines")};
    TLogFile log = LogOf(reports);
    TStringLogStream stream;
    log.SaveToStream(stream);
    // SaveToStream writes exactly the file text, while GetText adds one more CRLF after it.
    EXPECT_EQ(stream.Data, log.FileText());
    EXPECT_EQ(log.GetText(), log.FileText() + "\r\n");
    // Rewind so the load reads what was just written rather than starting at its end.
    stream.Position = 0;
    TLogFile read;
    read.LoadFromStream(stream);
    EXPECT_EQ(Items(read), Items(log));
    ASSERT_EQ(read.GetCount(), 4);
    // The report ending in a line break is kept without it; bare LFs and a
    // run of blank lines, which would end a report early, are evened out.
    EXPECT_EQ(read.GetItem(0), MakeReport().substr(0, MakeReport().size() - 2) + kT);
    EXPECT_EQ(read.GetItem(2), "Bugbeacon 5.1.12\r\n\r\nlf:\r\n--\r\n|y|" + kT);
    // The four CRLFs in the name come back as two, a single blank line, which cannot be taken for
    // the run that closes a report.
    EXPECT_EQ(read.GetItem(3), Tiny("many\r\n\r\nblank lines") + kT);
}

TEST(LogFile, FindItemValueGivesTheValueAsItWasGiven) {
    const std::vector<std::string> values{
        "plain", "a: b", "x: y: z", "first: one\n\nthird", "Line one.\r\nLine two.", ".", "", "C:\\prog\\a b.exe",
    };
    for (const std::string& value : values) {
        TReportFacts facts;
        facts.Message = value;
        const TLogFile log = LogOf({MakeReport(facts)});
        std::string expected;
        // Builds the value as stored: each LF not already after a CR becomes CRLF. So 'first:
        // one', two LFs, 'third' is expected with two CRLFs, while a value already in CRLF, an
        // empty one, colons and backslashes pass through unchanged.
        for (char c : value) expected += c == '\n' && (expected.empty() || expected.back() != '\r') ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(log.FindItemValue("2.5", 0), expected) << value;
        // The type item just before the message keeps its fixture value whatever the message
        // holds.
        EXPECT_EQ(log.FindItemValue("2.4", 0), "EAccessViolation");
    }
}

TEST(LogFile, HiddenItemsKeepTheirNumbersAndHiddenSectionsAreAbsent) {
    const TLogFile log = LogOf({MakeReport()});
    // Hidden items read as empty but still use up their number, so 4.3 stays 4.3 after hidden 4.2.
    // Indexes 1 and -1 lie outside this one-report log and also give empty.
    EXPECT_EQ(log.FindItemValue("1.3", 0), "1.0.0.7");
    EXPECT_EQ(log.FindItemValue("1.4", 0), "");
    EXPECT_EQ(log.FindItemValue("4.3", 0), "2048 Mb");  // 4.2 is hidden
    EXPECT_EQ(log.FindItemValue("4.2", 0), "");
    // A hidden section leaves not even its title in the stored text.
    EXPECT_EQ(log.GetItem(0).find("Active Controls"), std::string::npos);
    EXPECT_EQ(log.FindItemValue("1.3", 1), "");
    EXPECT_EQ(log.FindItemValue("1.3", -1), "");
}

TEST(LogFile, FindItemMatchesWholeValuesOfEveryName) {
    TReportFacts multi;
    multi.Message = "Two lines:\nsecond: here";
    const TLogFile log = LogOf({MakeReport(), MakeReport(multi)});
    const std::vector<std::string> names{"2.2", "2.3", "2.4", "2.5"};
    const TReportFacts d;
    struct Case {
        std::vector<std::string> values;
        bool found;
    };
    // The second report's message spans two lines and matching it whole succeeds. Only its first
    // line, or only the start of the first report's message, fails, as does a single other value
    // that differs.
    const std::vector<Case> cases{
        {{d.Address, d.Module, d.Type, d.Message}, true},
        {{d.Address, d.Module, d.Type, multi.Message}, true},
        {{d.Address, d.Module, d.Type, "Access violation"}, false},  // a beginning only
        {{d.Address, d.Module, d.Type, "Two lines:"}, false},
        {{d.Address, d.Module, "EOther", d.Message}, false},
        {{"00401235", d.Module, d.Type, d.Message}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(log.FindItem(names, c.values), c.found) << c.values[3];
    // An empty value list matches nothing, and an empty log holds nothing to match.
    EXPECT_FALSE(log.FindItem({"2.2"}, {}));
    EXPECT_FALSE(TLogFile().FindItem(names, cases[0].values));
}

TEST(LogFile, SectionReadersFindEachSectionOfAStoredReport) {
    TReportFacts facts;
    // The older version is what lets the report carry its Reproduce text.
    facts.Version = "4.9.0";
    facts.Reproduce = "Open a file.\r\nPress OK.";
    const TLogFile log = LogOf({MakeReport(facts)});
    const std::string report = log.GetItem(0);
    EXPECT_EQ(log.GetLogVersion(0), "4.9.0");

    const std::string general = log.GetItem_Generals(0);
    // The general part starts at the report's first line; 33 is the length of that mark line, its
    // blank line and the Application title, and its last line is item 4.3.
    EXPECT_EQ(general.substr(0, 33), "Bugbeacon 4.9.0\r\n\r\nApplication:\r\n");
    EXPECT_EQ(general.substr(general.rfind("\r\n") + 2), "  4.3 Total Memory: 2048 Mb");

    const std::string stack = log.GetItem_CallStack(0);
    // The call stack text starts right after its title line, 25 being that title's length with its
    // CRLF, and its last line is a rule as long as its first line.
    EXPECT_EQ(report.find(stack), report.find("Call Stack Information:\r\n") + 25);
    EXPECT_EQ(stack.substr(stack.rfind("\r\n") + 2), std::string(stack.find("\r\n"), '-'));
    EXPECT_NE(stack.find("| Calling Thread: ID=40;"), std::string::npos);

    const std::string modules = log.GetItem_Modules(0);
    // Modules starts with a 100-dash rule and its CRLF, 102 characters, and ends on a rule with no
    // line break after it.
    EXPECT_EQ(modules.substr(0, 102), std::string(100, '-') + "\r\n");
    EXPECT_NE(modules.find("|7BC10000|ntdll.dll"), std::string::npos);
    EXPECT_EQ(modules.substr(modules.size() - 3), "---");

    const std::string cpu = log.GetItem_CPU(0);
    EXPECT_EQ(cpu.substr(0, 12), "Registers:\r\n");
    // The CPU part begins with the Registers title and ends on a stack line for address 0012FF3C.
    EXPECT_EQ(cpu.substr(cpu.rfind("\r\n") + 2, 10), "0012FF3C: ");

    EXPECT_EQ(log.GetItem_Reproduce(0), "Open a file.\r\nPress OK.");
}

TEST(LogFile, ReadersGiveNothingWhereTheirMarksAreMissing) {
    TReportFacts noCpu;
    noCpu.Cpu = false;
    const TLogFile log = LogOf({Tiny("only"), MakeReport(noCpu)});
    // Index 0 is a Tiny report with none of these sections, 1 is a full report without CPU data,
    // and 2 and -1 are out of range. Every reader gives empty text for each.
    for (int i : {0, 1, 2, -1}) {
        EXPECT_EQ(log.GetItem_CPU(i), "") << i;
        EXPECT_EQ(log.GetItem_Reproduce(i), "") << i;
        EXPECT_EQ(log.GetItem_CPUXML(i), "") << i;
        EXPECT_EQ(log.GetItem_ReproduceXML(i), "") << i;
    }
    EXPECT_EQ(log.GetItem_Modules(0), "");
    // The report without CPU data still has its module list; the Tiny one has neither modules nor
    // a call stack.
    EXPECT_NE(log.GetItem_Modules(1), "");
    EXPECT_EQ(log.GetItem_CallStack(0), "");
    EXPECT_EQ(log.GetItem_Generals(2), "");
    EXPECT_EQ(log.GetItem_XML(2), "");
    EXPECT_EQ(TLogFile::SectionIndex("no mark here", 0, true), std::string::npos);
    // Section 0 opens at 'a:' and section 1 at offset 14, where 'b' follows: 2 for 'a:', 2 for
    // CRLF, 1 dash, 2, 3 for the row, then two CRLFs. No third section exists, so index 2 gives
    // npos.
    EXPECT_EQ(TLogFile::SectionIndex("a:\r\n-\r\n|x|\r\n\r\nb", 1, true), 14u);
    EXPECT_EQ(TLogFile::SectionIndex("a:\r\n-\r\n|x|\r\n\r\nb", 2, true), std::string::npos);
}

#ifndef _WIN32
#include <unistd.h>

#include <cstdlib>

namespace {

// The XML as Python's own parser reads it.
std::string ParsedByPython(const std::string& xml) {
    // mkstemp fills the XXXXXX in place with a unique name and opens the file. Only the path is
    // needed, so the descriptor is closed and the XML is written in binary to keep its CRLFs.
    char path[] = "/tmp/log_xml_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "mkstemp failed";
    close(fd);
    std::ofstream(path, std::ios::binary) << xml;
    // The script lies beside this file.
    const std::string here = __FILE__;
    // Stderr joins the same pipe, so a parser's error message ends up in the returned text.
    const std::string command =
        "python3 " + here.substr(0, here.rfind('/') + 1) + "log_xml_dump.py " + path + " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        // A non-zero exit marks the dump so tests can assert on it; if popen itself fails the
        // result stays empty.
        if (pclose(p) != 0) out = "PARSE FAILED: " + out;
    }
    std::remove(path);
    return out;
}

// The LF after the line must match too, so a check cannot pass on the start of a longer line.
bool Has(const std::string& dump, const std::string& line) { return dump.find(line + "\n") != std::string::npos; }

}  // namespace

TEST(LogFileXML, AReportReadByARealParser) {
    TReportFacts facts;
    facts.Password = "pw";
    facts.Message = "Bad <value> & \"quoted\": yes\n\nend";
    TLogFile log = LogOf({MakeReport(facts), MakeReport()});
    // With the password the reports were made with, enciphered names such as the TVault frame's
    // unit and class appear decoded in the dump.
    log.SetPassword("pw");
    const std::string dump = ParsedByPython(log.GetXML());
    ASSERT_EQ(dump.find("PARSE FAILED"), std::string::npos) << dump;
    // Each expected line is one element as the script prints it, indented two spaces per level
    // with attributes as Name=value. The message shows its XML special characters as given and its
    // line breaks as backslash escapes.
    const std::vector<std::string> lines{
        "Doc",
        "  Log Version=5.1.12",
        "    General",
        "      Group ID=1 Label=Application",
        "        Line ID=1.1 Label=Start Date Value=Sat, 12 Dec 2026 10:00:00 +0300",
        "        Line ID=1.3 Label=Version Number Value=1.0.0.7",
        "      Group ID=2 Label=Exception",
        "        Line ID=2.5 Label=Message Value=Bad <value> & \"quoted\": yes\\r\\n\\r\\nend",
        "      Group ID=4 Label=Computer",
        "        Line ID=4.3 Label=Total Memory Value=2048 Mb",
        "    CallStack",
        "      ExceptionThread ID=30 Priority=-2 Class=TWorker MainThread=False",
        "        Line Address=00401234 Module=tarnix.exe Unit=worker.cpp Class=TWorker Procedure=Execute Number=42 "
        "Offset=7",
        "        Line Address=00401300 Module=tarnix.exe Unit=secret.cpp Class=TVault Procedure=Open Number=9 Offset=1",
        "        Line Address=00401400 Module=tarnix.exe Unit=worker.cpp Class= Procedure=_Start Number= Offset=",
        "        CallingThread ID=40 Priority=?? Class= MainThread=False",
        "          Line Address=00402000 Module=tarnix.exe Unit=main.cpp Class=TForm1 Procedure=Resume Number=17 "
        "Offset=2",
        "      RunningThread ID=20 Priority=0 Class= MainThread=True",
        "        Line Address=00403000 Module=tarnix.exe Unit=main.cpp Class= Procedure=WinMain Number=5 Offset=0",
        "    Modules",
        "      Module Handle=00400000 Name=tarnix.exe Description=Job writer Version=1.0.0.7 Size=81920 "
        "Modified=2026-12-01 10:00:00 Path=C:\\prog\\",
        "      Module Handle=7BC10000 Name=ntdll.dll Description=NT layer: core Version=6.1.7601 Size=4096 "
        "Modified=2026-01-01 00:00:00 Path=C:\\windows\\system32\\",
        "    CPU",
        "      Registers EAX=00000001 EBX=00000002 ECX=00000003 EDX=00000004 EDI=00000005 ESI=00000006 ESP=0012FF00 "
        "EIP=00401234",
        "      Stack",
        "        Line Address=0012FF00 Value=00001000",
        "        Line Address=0012FF3C Value=0000100F",
        "      MemoryDump",
        "        Line Address=00401234 Bytes=00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F Chars=................",
        "        Line Address=00401254 Bytes=20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F Chars= !\"#$%&'()*+,-./",
    };
    for (const std::string& line : lines) EXPECT_TRUE(Has(dump, line)) << line << "\n--- in ---\n" << dump;
    // Both reports, each with every form once.
    std::size_t logs = 0;
    // Counts Log elements at their two-space depth; incrementing at steps past each match so it is
    // not found again.
    for (std::size_t at = 0; (at = dump.find("\n  Log Version=", at)) != std::string::npos; ++at) ++logs;
    EXPECT_EQ(logs, 2u);
    EXPECT_EQ(dump.find("HoToReproduce"), std::string::npos);  // only before version 5.0.0
}

TEST(LogFileXML, EncipheredNamesStayAsStoredWithoutTheRightPassword) {
    TReportFacts facts;
    facts.Password = "pw";
    // Both an empty and a wrong password leave the call stack names exactly as Enciphered produced
    // them under pw.
    for (const char* password : {"", "wrong"}) {
        TLogFile log = LogOf({MakeReport(facts)});
        log.SetPassword(password);
        const std::string dump = ParsedByPython(log.GetItem_CallStackXML(0));
        ASSERT_EQ(dump.find("PARSE FAILED"), std::string::npos) << dump;
        const std::string unit = Enciphered("pw", "secret");
        EXPECT_NE(dump.find("Unit=" + unit + " Class=" + Enciphered("pw", "TVault")), std::string::npos)
            << password << "\n" << dump;
    }
}

TEST(LogFileXML, OldReportsCarryTheirReproduceTextAndOddCharactersStayWellFormed) {
    TReportFacts facts;
    facts.Version = "4.9.0";
    // Control bytes 0x01 and 0x02 must come out as '?', and byte 0xE9 as a character the parser
    // accepts, printed in the dump as its two UTF-8 bytes; the document must still parse.
    facts.Reproduce = "Click \x01 twice.";
    facts.Message = std::string("nul\x02 and \xE9");
    const TLogFile log = LogOf({MakeReport(facts)});
    const std::string dump = ParsedByPython(log.GetXML());
    ASSERT_EQ(dump.find("PARSE FAILED"), std::string::npos) << dump;
    EXPECT_TRUE(Has(dump, "  Log Version=4.9.0")) << dump;
    EXPECT_TRUE(Has(dump, "    HoToReproduce Text=Click ? twice.")) << dump;
    EXPECT_TRUE(Has(dump, "        Line ID=2.5 Label=Message Value=nul? and \xC3\xA9")) << dump;
}
#endif

TEST(LogFileXML, FormsAreIndentedUnderTheirLogAndDoc) {
    const TLogFile log = LogOf({MakeReport()});
    const std::string xml = log.GetItem_XML(0);
    // 28 characters cover the Log start tag with its version, its CRLF and the two-space indent
    // before the first form; the closing tag and its CRLF are the last 8.
    EXPECT_EQ(xml.substr(0, 28), "<Log Version=\"5.1.12\">\r\n  <G");
    EXPECT_EQ(xml.substr(xml.size() - 8), "</Log>\r\n");
    const std::string doc = log.GetXML();
    EXPECT_EQ(doc.substr(0, 9), "<Doc>\r\n  ");
    // Inside Doc each Log is indented two spaces, its forms four and their groups six.
    EXPECT_NE(doc.find("\r\n    <General>\r\n      <Group ID=\"1\""), std::string::npos);
    // A log with no reports still gives the Doc element, on two lines.
    EXPECT_EQ(TLogFile().GetXML(), "<Doc>\r\n</Doc>\r\n");
}
