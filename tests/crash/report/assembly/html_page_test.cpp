/*
 * Checks how a report text becomes a web page. EscapeReportHtml turns plain text into HTML.
 * GenerateHTML puts the escaped text into every placeholder of a layout and adds a title element
 * from the caption when the layout has none. It can add a back button, and it ends the page with
 * an identifier comment that it also returns on its own. A blank layout, or one without a
 * placeholder, falls back to DefaultHTMLLayout.
 */
#include "crash/report/assembly/html_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "crash/report/options.h"

namespace {

TEST(HtmlPage, EscapesSpecialCharactersPairsOfBlanksAndLineEndsInThatOrder) {
    struct Case {
        const char *text, *html;
    } cases[] = {
        {"a & b", "a &amp; b"},
        {"<b>\"x\"</b>", "&lt;b&gt;&quot;x&quot;&lt;/b&gt;"},
        {"it's", "it&#039;s"},
        {"&lt;", "&amp;lt;"},
        {"a  b   c", "a&nbsp;&nbsp;b&nbsp;&nbsp; c"},
        {"one\r\ntwo\r\n", "one<br>\r\ntwo<br>\r\n"},
        {"\xC0\xFF", "\xC0\xFF"},
    };
    // "&" is replaced first, which is why "&lt;" comes out as "&amp;lt;". Blanks are replaced in
    // pairs, so three blanks give two "&nbsp;" and one plain blank. Bytes above 0x7F pass through
    // unchanged.
    for (const Case& c : cases) EXPECT_EQ(EscapeReportHtml(c.text), c.html) << c.text;
}

TEST(HtmlPage, ALowerCasePlaceholderWithoutATitleGetsTheTitleInFrontAndTheReportInItsPlace) {
    const THtmlPage p = GenerateHTML("a <b>", false, "<html><body><%html_tag%></body></html>", "Error", 0x00ABCDEF);
    // The added title goes in front of the report at the placeholder. The identifier is the given
    // number as eight upper-case hex digits.
    EXPECT_EQ(p.Page, "<html><body><title>Error</title>a &lt;b&gt;</body></html><!-- Bugbeacon ID: 00ABCDEF -->");
    EXPECT_EQ(p.Identifier, "<!-- Bugbeacon ID: 00ABCDEF -->");
}

TEST(HtmlPage, ALayoutWithATitleKeepsItAndEveryPlaceholderInAnyCaseIsFilled) {
    const THtmlPage p =
        GenerateHTML("x", false, "<TITLE>Mine</Title><p><%Html_Tag%></p><%HTML_TAG%>", "Error", 1);
    // Both placeholders get the report. The layout's own title, in mixed case, stops another title
    // from being added.
    EXPECT_EQ(p.Page, "<TITLE>Mine</Title><p>x</p>x<!-- Bugbeacon ID: 00000001 -->");
    // A closing tag before the opening one is no title element.
    EXPECT_EQ(GenerateHTML("x", false, "</title><title><%HTML_TAG%>", "E", 2).Page,
              "</title><title><title>E</title>x<!-- Bugbeacon ID: 00000002 -->");
}

TEST(HtmlPage, BackButtonAfterTheTextAndDefaultLayoutForABlankOrPlaceholderlessOne) {
    const THtmlPage p = GenerateHTML("x", true, "<%HTML_TAG%>", "E", 3);
    EXPECT_EQ(p.Page,
              "<title>E</title>x<br><input type=button value=\"Ok\" OnClick=\"history.go(-1)\" "
              "style=\"width:75;height:25;z-index:100;font-style:normal;font-size:10pt;text-decoration:none;\">"
              "<!-- Bugbeacon ID: 00000003 -->");
    const std::string fromDefault = GenerateHTML("x", false, DefaultHTMLLayout(), "E", 4).Page;
    // A layout of only blanks and line ends counts as blank.
    EXPECT_EQ(GenerateHTML("x", false, " \r\n ", "E", 4).Page, fromDefault);
    EXPECT_EQ(GenerateHTML("x", false, "<html>no place</html>", "E", 4).Page, fromDefault);
    // The default layout has no title of its own and puts a line end right after the report.
    EXPECT_NE(fromDefault.find("<title>E</title>x\r\n"), std::string::npos) << fromDefault;
}

TEST(HtmlPage, TheCaptionCannotBringMarkupIntoThePage) {
    EXPECT_EQ(GenerateHTML("x", false, "<%HTML_TAG%>", "</title><script>", 5).Page,
              "<title>&lt;/title&gt;&lt;script&gt;</title>x<!-- Bugbeacon ID: 00000005 -->");
}

TEST(HtmlPage, RandomIdentifiersDiffer) {
    const std::string a = GenerateHTML("x", false, "", "E").Identifier;
    const std::string b = GenerateHTML("x", false, "", "E").Identifier;
    const std::string c = GenerateHTML("x", false, "", "E").Identifier;
    // Without a number the identifier is random but keeps the eight-digit form. The test fails
    // only if all three calls return the same identifier.
    EXPECT_EQ(a.size(), std::string("<!-- Bugbeacon ID: 00000000 -->").size());
    EXPECT_FALSE(a == b && b == c);
}

#ifndef _WIN32
// Python's own HTML parser reads the page back into the report text.
TEST(HtmlPage, AnHtmlParserReadsTheReportTextBackFromThePage) {
    const std::string text =
        "Bugbeacon 5.1.12\r\n\r\nException:\r\n----------\r\n  2.5 Message : <script>alert('x & \"y\"')</script>.\r\n"
        "   three   blanks &amp; \xE9t\xE9 \xFF\r\n|Address |Module|\r\n\r\n";
    const std::string dir = ::testing::TempDir();
    const std::string textFile = dir + "report_text.txt";
    // Binary mode keeps the CRLF line ends as they are for the script to compare.
    std::ofstream(textFile, std::ios::binary) << text;
    struct Case {
        const char* layout;
        bool button;
    } cases[] = {{"<html><body><%html_tag%></body></html>", false}, {"", true}, {"", false}};
    // The cases cover a lower-case placeholder layout, the default layout with a button and the
    // default layout without one.
    for (const Case& c : cases) {
        const std::string pageFile = dir + "report_page.html";
        std::ofstream(pageFile, std::ios::binary) << GenerateHTML(text, c.button, c.layout, "Error & <Caption>").Page;
        std::string script = __FILE__;
        // The script is looked up beside this source file. The caption is single-quoted for the
        // shell because it holds "&" and "<".
        script = script.substr(0, script.find_last_of('/') + 1) + "check_html.py";
        const std::string command = "python3 " + script + " " + pageFile + " " + textFile +
                                    " 'Error & <Caption>'" + (c.button ? " --button" : "");
        EXPECT_EQ(std::system(command.c_str()), 0) << c.layout;
    }
}
#endif

}  // namespace
