/*
 * Tests the table of customizable texts and the show option names. Each message type has a name
 * and a non-empty default text in enumeration order. Setting one type touches only its own entry,
 * and types outside the range are ignored on both set and get. Each show option has a name and a
 * display name of the form group|item.
 */
#include "crash/report/texts.h"

#include <gtest/gtest.h>

#include "crash/report/options.h"

// A new object is filled from the default table without any call to SetCustomizedTexts.
TEST(Texts, NewOptionsHoldTheDefaultTexts) {
    TBeaconModuleOptions o("C:\\App\\app.exe", false);
    EXPECT_EQ(o.GetCustomizedTexts(mtDialog_DetailsButtonCaption), "&Details");
    EXPECT_EQ(o.GetCustomizedTexts(mtSend_FailureMsg), "Sorry, sending the message didn't work.");
    EXPECT_EQ(o.GetCustomizedTexts(mtInformationMsgCaption), "Information.");
    EXPECT_EQ(o.GetCustomizedTexts(mtCallStack_Name), "Module");
    EXPECT_EQ(o.GetCustomizedTexts(mtModules_LastModified), "Modified");
    // The only default with a line break keeps it.
    EXPECT_EQ(o.GetCustomizedTexts(mtDialog_ErrorMsgCaption),
              "An error has occurred during program execution.\r\n"
              "Please read the following information for further details.");
}

// MessageTypeCount is one past the last type, mtSend_FailureMsg. Every type below it has a name
// and a text, while the count itself has no name.
TEST(Texts, NamesAndTextsStayInEnumerationOrder) {
    struct {
        TMessageType Type;
        std::string_view Name;
        std::string_view Text;
    } cases[] = {
        {mtInformationMsgCaption, "mtInformationMsgCaption", "Information."},
        {mtDialog_SupportMessage, "mtDialog_SupportMessage", "Go to the Support Page"},
        {mtLog_CustInfoHeader, "mtLog_CustInfoHeader", "Custom Information"},
        {mtCallStack_ThreadClass, "mtCallStack_ThreadClass", "Class"},
        {mtReproduceDialog_OKButtonCaption, "mtReproduceDialog_OKButtonCaption", "&OK"},
        {mtSend_FailureMsg, "mtSend_FailureMsg", "Sorry, sending the message didn't work."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageTypeName(c.Type), c.Name);
        EXPECT_EQ(DefaultCustomizedText(c.Type), c.Text) << c.Name;
    }
    EXPECT_EQ(static_cast<int>(mtSend_FailureMsg), MessageTypeCount - 1);
    for (int i = 0; i < MessageTypeCount; ++i) {
        EXPECT_FALSE(MessageTypeName(static_cast<TMessageType>(i)).empty()) << i;
        EXPECT_FALSE(DefaultCustomizedText(static_cast<TMessageType>(i)).empty()) << i;
    }
    EXPECT_TRUE(MessageTypeName(static_cast<TMessageType>(MessageTypeCount)).empty());
}

// Two types share the default &OK but are stored apart, so setting one leaves the other unchanged.
TEST(Texts, SettingOneKindChangesNoOther) {
    TBeaconModuleOptions o("", false);
    o.SetCustomizedTexts(mtDialog_OKButtonCaption, "&Weiter");
    TCustomizedTexts expected = DefaultCustomizedTexts();
    expected[mtDialog_OKButtonCaption] = "&Weiter";
    for (int i = 0; i < MessageTypeCount; ++i)
        EXPECT_EQ(o.GetCustomizedTexts(static_cast<TMessageType>(i)), expected[static_cast<std::size_t>(i)]) << i;
    // The reproduce dialog's button shares the default, not the text.
    EXPECT_EQ(o.GetCustomizedTexts(mtReproduceDialog_OKButtonCaption), "&OK");
    o.SetCustomizedTexts(mtReproduceDialog_OKButtonCaption, "&Да");
    EXPECT_EQ(o.GetCustomizedTexts(mtDialog_OKButtonCaption), "&Weiter");
}

// Type 200 lies outside the table: setting it changes nothing, and getting it returns an empty
// string.
TEST(Texts, OutOfRangeKindsAreIgnored) {
    TBeaconModuleOptions o("", false);
    auto beyond = static_cast<TMessageType>(200);
    o.SetCustomizedTexts(beyond, "x");
    EXPECT_EQ(o.GetCustomizedTexts(beyond), "");
    EXPECT_EQ(o.Values().CustomizedTexts, DefaultCustomizedTexts());
}

// Display names join a group and an item with '|', as in Network|DHCP. Every show option has one,
// and ShowOptionCount itself gets an empty one.
TEST(Texts, ShowOptionDisplayNames) {
    struct {
        TShowOption Option;
        std::string_view Name;
        std::string_view Display;
    } cases[] = {
        {soAppStartDate, "soAppStartDate", "Application|Start Date"},
        {soActCtlsControlText, "soActCtlsControlText", "Active Controls|Control Text"},
        {soCmpSysUpTime, "soCmpSysUpTime", "Computer|System Up Time"},
        {soOSBuildN, "soOSBuildN", "Operating System|Build #"},
        {soNetDHCP, "soNetDHCP", "Network|DHCP"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowOptionName(c.Option), c.Name);
        EXPECT_EQ(ShowOptionDisplayName(c.Option), c.Display);
    }
    EXPECT_EQ(static_cast<int>(soNetDHCP), ShowOptionCount - 1);
    for (int i = 0; i < ShowOptionCount; ++i)
        EXPECT_NE(ShowOptionDisplayName(static_cast<TShowOption>(i)).find('|'), std::string_view::npos) << i;
    EXPECT_TRUE(ShowOptionDisplayName(static_cast<TShowOption>(ShowOptionCount)).empty());
}
