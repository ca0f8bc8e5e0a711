/*
 * Unit tests for TXMLItem and TXMLItems, checked by comparing exact strings. The tests build
 * element trees with AddItem, AddField and SetValue, then compare the output of GetXMLText or
 * AppendXMLText byte for byte. The cases cover byte escaping, self-closing elements, attribute
 * order, stored encoded values, indentation of nested elements with CRLF line ends, and parent
 * links and bounds-checked indexing in child lists.
 */
#include "crash/report/xml.h"

#include <gtest/gtest.h>

#include <stdexcept>

// In the expected outputs, bytes below 0x20, bytes from 0x7F up and the five markup characters
// become zero-padded three-digit decimal references. Space (0x20) and tilde (0x7E) pass through
// unchanged, as the fifth case shows. Tab becomes "&#009;" and 0xFF becomes "&#255;", so bytes are
// taken as unsigned.
TEST(XML, EscapesControlMarkupAndUpperCodesAsThreeDigits) {
    const char* const cases[][2] = {
        {"plain text ~!@#$%^*()_+=-[]{};:,./?\\|`", "plain text ~!@#$%^*()_+=-[]{};:,./?\\|`"},
        {"a\"b", "a&#034;b"},
        {"&'<>", "&#038;&#039;&#060;&#062;"},
        {"line1\r\nline2\t.", "line1&#013;&#010;line2&#009;."},
        {"\x1F\x20\x7E\x7F", "&#031; ~&#127;"},
        {"\xE9", "&#233;"},
        {"\x80\xFF", "&#128;&#255;"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TXMLItem::EncodedString(c[0]), c[1]) << c[0];
    // The string is built with an explicit length so that the NUL byte reaches EncodedString. A
    // plain literal would end at the NUL and give an empty input.
    EXPECT_EQ(TXMLItem::EncodedString(std::string("\0", 1)), "&#000;");
}

TEST(XML, ElementWithoutValueOrChildrenClosesItself) {
    TXMLItem e("Registers");
    EXPECT_EQ(e.GetXMLText(), "<Registers/>\r\n");
    e.AddField("EAX", "0012FF80");
    e.AddField("Label", "say \"hi\"");
    e.AddField("EAX", "again");  // kept, in order
    // Attribute values go through the same escaping as EncodedString, so the quotes come out as
    // &#034;.
    EXPECT_EQ(e.GetXMLText(), "<Registers EAX=\"0012FF80\" Label=\"say &#034;hi&#034;\" EAX=\"again\"/>\r\n");
    e.SetIndent("    ");
    // SetIndent prefixes the element's own line. Only the first 15 characters are compared: the
    // four blanks plus "<Registers ".
    EXPECT_EQ(e.GetXMLText().substr(0, 15), "    <Registers ");
}

// Value returns the raw text and EncodedValue returns the escaped form. Setting the same text
// again leaves that form as it was, and an empty value makes the element close itself again.
TEST(XML, ValueIsStoredEncodedAndReplacedOnlyWhenItChanges) {
    TXMLItem e("Text");
    e.SetValue("caf\xE9 <1>");
    EXPECT_EQ(e.Value(), "caf\xE9 <1>");
    EXPECT_EQ(e.EncodedValue(), "caf&#233; &#060;1&#062;");
    e.SetValue("caf\xE9 <1>");
    EXPECT_EQ(e.EncodedValue(), "caf&#233; &#060;1&#062;");
    EXPECT_EQ(e.GetXMLText(), "<Text>caf&#233; &#060;1&#062;</Text>\r\n");
    e.SetValue("x");
    EXPECT_EQ(e.GetXMLText(), "<Text>x</Text>\r\n");
    e.SetValue("");
    EXPECT_EQ(e.GetXMLText(), "<Text/>\r\n");
}

TEST(XML, TreePrintsWithTwoBlanksPerLevel) {
    TXMLItem log("Log");
    log.AddField("Version", "5.0");
    TXMLItem* general = log.AddItem("General");
    TXMLItem* line = general->AddItem("Line");
    line->AddField("ID", "1.1");
    line->AddField("Value", "a&b");
    general->AddItem("Note")->SetValue("text");
    TXMLItem* stack = log.AddItem("CallStack");
    // An element with both a value and children puts the value right after its opening tag. The
    // children follow on their own lines, and the closing tag comes on a line at the element's
    // indent.
    stack->SetValue("v");
    stack->AddItem("Line");

    EXPECT_EQ(log.GetXMLText(),
              "<Log Version=\"5.0\">\r\n"
              "  <General>\r\n"
              "    <Line ID=\"1.1\" Value=\"a&#038;b\"/>\r\n"
              "    <Note>text</Note>\r\n"
              "  </General>\r\n"
              "  <CallStack>v\r\n"
              "    <Line/>\r\n"
              "  </CallStack>\r\n"
              "</Log>\r\n");

    // A subtree printed on its own keeps the indent its parent gave it.
    std::string text = "before\r\n";
    // AppendXMLText adds to the string it is given instead of replacing it, so "before\r\n" stays
    // in front.
    general->AppendXMLText(text);
    EXPECT_EQ(text, "before\r\n  <General>\r\n    <Line ID=\"1.1\" Value=\"a&#038;b\"/>\r\n    <Note>text</Note>\r\n  </General>\r\n");
}

TEST(XML, ChildListOwnsAndIndexesItsElements) {
    TXMLItem root("Doc");
    TXMLItem* a = root.AddItem("A");
    TXMLItem* b = root.AddItem("B");
    EXPECT_EQ(a->Parent(), &root);
    EXPECT_EQ(root.Parent(), nullptr);
    EXPECT_EQ(root.Items().Count(), 2);
    EXPECT_EQ(root.Items().GetItem(0), a);
    EXPECT_EQ(root.Items().GetItem(1), b);
    // Both sides of the range are checked: with two children, index 2 and index -1 each throw.
    EXPECT_THROW(root.Items().GetItem(2), std::out_of_range);
    EXPECT_THROW(root.Items().GetItem(-1), std::out_of_range);

    // A list made on its own has no owning element, so items added to it report a null Parent.
    TXMLItems list;
    TXMLItem* loose = list.AddItem("Loose");
    EXPECT_EQ(loose->Parent(), nullptr);
    EXPECT_EQ(list.GetItem(0)->Name(), "Loose");
}
