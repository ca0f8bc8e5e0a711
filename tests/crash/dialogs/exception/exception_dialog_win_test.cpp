// The exception dialog of crashdemo.exe, worked from outside like a person
// works it: its views, pages, lists, stored geometry, auto-close, buttons and
// look.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/crash/dialogs/exception/dialog_test_support_win.h"

using namespace driver;

namespace {

constexpr int idOk = 2, idTerminate = 3, idDetails = 4, idMessage = 101, idTabs = 1000;
constexpr int idSend = 3000, idScreenshot = 4000, idCopy = 5000;

// Texts every test knows, in place of the defaults with their "&".
const std::string kTexts =
    "Text[mtDialog_Caption] = \"Crash!\"\n"
    "Text[mtDialog_OKButtonCaption] = \"Fine\"\n"
    "Text[mtDialog_TerminateButtonCaption] = \"End it\"\n"
    "Text[mtDialog_RestartButtonCaption] = \"Start again\"\n"
    "Text[mtDialog_DetailsButtonCaption] = \"More\"\n"
    "Text[mtDialog_CopyMessage] = \"Copy\"\n"
    "Text[mtDialog_SendMessage] = \"Send it\"\n"
    "Text[mtDialog_ErrorMsgCaption] = \"Something went wrong.\"\n";

// The body font the dialog uses under the Russian locale.
HFONT BodyFont() {
    HDC dc = GetDC(nullptr);
    const int height = -MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
}

SIZE Extent(HFONT font, const std::string& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    size.cy = tm.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

bool HasStyle(HWND w, LONG style) { return (GetWindowLongA(w, GWL_STYLE) & style) == style; }
bool HasExStyle(HWND w, LONG style) { return (GetWindowLongA(w, GWL_EXSTYLE) & style) == style; }
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
RECT WindowRectOf(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

std::string LongMessage() {
    std::string text = "A message longer than any dialog is wide:";
    for (int i = 0; i < 12; ++i) text += " the quick brown fox jumps over the lazy dog";
    return text;
}

}  // namespace

// The compact view is measured from the message, line by line, in the body
// font, plus a line of the copy and send texts; it is capped at 640 pixels.
TEST(ExceptionDialog, CompactViewIsMeasuredFromTheMessage) {
    struct Case {
        const char* Fault;
        std::vector<std::string> Lines;  // as the message holds them
    };
    const Case cases[] = {
        {"throw", {"An uncaught Exception."}},
        {"long", {LongMessage(), " ", "and a line of its own after an empty one."}},
    };
    HFONT font = BodyFont();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fault);
        TDemoDialog demo(kTexts, c.Fault);
        ASSERT_NE(demo.Dialog(), nullptr);
        HWND dialog = demo.Dialog();
        EXPECT_EQ(Text(dialog), "Crash!");
        EXPECT_FALSE(HasStyle(dialog, WS_THICKFRAME));
        EXPECT_FALSE(HasStyle(dialog, WS_MAXIMIZEBOX));
        EXPECT_FALSE(HasStyle(dialog, WS_SYSMENU)) << "the standard look's compact view";
        EXPECT_FALSE(IsWindowVisible(demo.Item(idTabs)));
        EXPECT_EQ(Text(demo.Item(idDetails)), "More >>");

        // What the view should be, worked out here from the rule.
        std::vector<std::string> lines = c.Lines;
        lines.push_back("Copy    Send it");
        const int frame = 2 * GetSystemMetrics(SM_CXFIXEDFRAME) + 58;
        const int limit = 640 - frame;
        int widest = 0, count = 0, lineHeight = 0;
        for (const std::string& line : lines) {
            const SIZE size = Extent(font, line);
            widest = std::max<int>(widest, size.cx);
            lineHeight = size.cy;
            ++count;
            if (size.cx > limit) count += (size.cx - limit + 16) / limit + 1;
        }
        const int textWidth = std::min(widest + 16, limit);
        const int textHeight = count * lineHeight;
        const RECT message = BoundsInParent(demo.Item(idMessage));
        EXPECT_EQ(message.left, 48);
        EXPECT_EQ(message.top, 8);
        EXPECT_EQ(Width(message), textWidth);
        EXPECT_EQ(Height(message), textHeight);
        const RECT window = WindowRectOf(dialog);
        EXPECT_EQ(Width(window), std::max(250, textWidth + frame));
        if (std::string(c.Fault) == "long") {
            EXPECT_EQ(Width(window), 640);
        }
        // Centred on the screen.
        EXPECT_NEAR(window.left + Width(window) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
        EXPECT_NEAR(window.top + Height(window) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
        // The buttons stand below the message.
        const RECT ok = BoundsInParent(demo.Item(idOk));
        EXPECT_GE(ok.top, message.bottom - lineHeight);
        EXPECT_NEAR(ok.left + Width(ok) / 2, Width(ClientRectOf(dialog)) / 2, 1);
        KeepPicture(dialog, std::string("compact-") + c.Fault);
        ASSERT_TRUE(CloseDialog(dialog, idOk));
        EXPECT_EQ(demo.ChoicesLine(), "dialog: send=0 screenshot=0 copy=0 terminate=0");
    }
    DeleteObject(font);
}

// The tabs follow the options: modules and CPU only when the report holds
// them; the first page is the options' foreground tab.
TEST(ExceptionDialog, DetailedViewShowsTheTabsTheOptionsAsk) {
    struct Case {
        std::string Options;
        std::vector<std::string> Tabs;
        int Selected;
        std::string Header;
    };
    const Case cases[] = {
        {"", {"General", "Call Stack", "Modules", "CPU"}, 0, "General Information"},
        {"LogOptions = [loSaveCPUSection]\nForegroundTab = ftCPU\n", {"General", "Call Stack", "CPU"}, 2,
         "CPU Information"},
        {"LogOptions = []\nForegroundTab = ftCallStack\n", {"General", "Call Stack"}, 1, "Call Stack Information"},
        {"ForegroundTab = ftCustom\n", {"General", "Call Stack", "Modules", "CPU"}, 0, "General Information"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Options);
        TDemoDialog demo(kTexts + c.Options);
        ASSERT_NE(demo.Dialog(), nullptr);
        PressDialogButton(demo.Dialog(), idDetails);
        // The page comes last when the view changes.
        HWND header = demo.PageHeader();
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(IsWindowVisible(demo.Item(idTabs)));
        EXPECT_EQ(Text(demo.Item(idDetails)), "<< More");
        EXPECT_EQ(Text(demo.Item(idMessage)), "Something went wrong.");
        EXPECT_TRUE(HasStyle(demo.Dialog(), WS_THICKFRAME | WS_MAXIMIZEBOX | WS_SYSMENU));
        EXPECT_EQ(demo.Process().TabTexts(demo.Item(idTabs)), c.Tabs);
        EXPECT_EQ(SendMessageA(demo.Item(idTabs), TCM_GETCURSEL, 0, 0), c.Selected);
        EXPECT_EQ(Text(header), c.Header);
        EXPECT_NE(demo.Close(idOk), "(still open)");
    }
}

// Every page of the default tabs, switched to by the tab control, shows its
// header and content; a picture of each is kept.
TEST(ExceptionDialog, EveryPageShowsItsContent) {
    TDemoDialog demo(kTexts + "ExceptionDialogOptions = [edoShowExceptionDialog, edoShowDetailsButton, "
                              "edoShowInDetailedMode, edoShowCopyToClipOption]\n");
    ASSERT_NE(demo.Dialog(), nullptr);
    HWND tabs = demo.Item(idTabs);
    const char* const headers[] = {"General Information", "Call Stack Information", "Modules Information",
                                   "CPU Information"};
    const char* const names[] = {"general", "callstack", "modules", "cpu"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        // The next tab, as the arrow key chooses it.
        if (i > 0) {
            PostMessageA(tabs, WM_KEYDOWN, VK_RIGHT, 0);
            PostMessageA(tabs, WM_KEYUP, VK_RIGHT, 0xC0000000);
        }
        HWND header = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            header = Child(tabs, 102);
            return header && Text(header) == headers[i];
        }));
        HWND content = Child(GetParent(header), 103);
        ASSERT_NE(content, nullptr);
        if (i == 1 || i == 2) {
            const auto rows = demo.Process().ListViewRows(content, i == 1 ? 6 : 7);
            ASSERT_FALSE(rows.empty());
            if (i == 2) {
                const bool found = std::any_of(rows.begin(), rows.end(), [](const auto& r) {
                    return r[1] == "crashdemo.exe" && r[4].ends_with(" Kb") && r[0].size() == 8;
                });
                EXPECT_TRUE(found) << "no row of crashdemo.exe";
            }
        } else {
            EXPECT_GT(SendMessageA(content, EM_GETLINECOUNT, 0, 0), 10);
        }
        if (i == 0 || i == 3) {
            // Rich text, not plain: the first line's colour (teal on the
            // general page, dark grey on the CPU page), on white.
            // The page paints in its own process: wait for it.
            TPicture picture;
            RECT top{};
            const std::uint32_t first = i == 0 ? 0x006464 : 0x282828;
            EXPECT_TRUE(WaitUntil([&] {
                picture = PictureOf(content);
                top = RECT{0, 0, picture.Width, std::min(picture.Height, 40)};
                return picture.Holds(top, first);
            }, std::chrono::seconds(5))) << "first line's colour";
            EXPECT_TRUE(picture.Holds(top, 0xFFFFFF)) << "white background";
            if (i == 3) {
                EXPECT_TRUE(picture.Holds(RECT{0, 0, picture.Width, picture.Height}, 0x0000A0)) << "register values";
            }
        }
        KeepPicture(demo.Dialog(), std::string("page-") + names[i]);
    }
    EXPECT_NE(demo.Close(idOk), "(still open)");
}

// The call-stack page groups its rows by thread: a group row before each
// thread's entries, then one row per entry.
TEST(ExceptionDialog, CallStackRowsAreGroupedByThread) {
    TDemoDialog demo(kTexts + "ForegroundTab = ftCallStack\nExceptionDialogOptions = [edoShowExceptionDialog, "
                              "edoShowDetailsButton, edoShowInDetailedMode]\n",
                     "throw", "thread");
    ASSERT_NE(demo.Dialog(), nullptr);
    HWND list = demo.PageContent();
    ASSERT_NE(list, nullptr);
    const auto rows = demo.Process().ListViewRows(list, 6);
    ASSERT_GE(rows.size(), 3u);
    // Group rows carry no cell texts; entries carry an address and module.
    auto isGroup = [](const std::vector<std::string>& r) {
        return std::all_of(r.begin(), r.end(), [](const std::string& t) { return t.find_first_not_of(' ') == std::string::npos; });
    };
    EXPECT_TRUE(isGroup(rows[0]));
    int groups = 0, entries = 0;
    bool demoThrow = false;
    for (const auto& r : rows) {
        if (isGroup(r)) {
            ++groups;
            continue;
        }
        ++entries;
        std::string address = r[0];
        address.erase(0, address.find_first_not_of(' '));
        EXPECT_EQ(address.size(), 8u) << r[0];
        demoThrow |= r[4].find("DemoThrow") != std::string::npos;
    }
    EXPECT_GE(groups, 2) << "the failing thread and the main thread";
    EXPECT_GT(entries, groups);
    EXPECT_TRUE(demoThrow);
    // The exception thread's caption is dark red, the row's band blue.
    TPicture picture;
    RECT firstRow{};
    WaitUntil([&] {
        picture = PictureOf(list);
        firstRow = RECT{0, 0, picture.Width, 60};
        return picture.Holds(firstRow, 0x800000) && picture.Holds(firstRow, 0x7BA4E0);
    }, std::chrono::seconds(5));
    EXPECT_TRUE(picture.Holds(firstRow, 0x800000)) << "dark red caption";
    EXPECT_TRUE(picture.Holds(firstRow, 0x7BA4E0)) << "group band";
    KeepPicture(demo.Dialog(), "callstack-groups");
    EXPECT_NE(demo.Close(idOk), "(still open)");
}

// The detailed view's geometry and the list's column widths go to
// Bugbeacon.ini beside the program and come back from it.
TEST(ExceptionDialog, GeometryIsStoredAndReadBack) {
    const std::string options = kTexts + "ForegroundTab = ftCallStack\nExceptionDialogOptions = "
                                         "[edoShowExceptionDialog, edoShowDetailsButton, edoShowInDetailedMode]\n";
    TDemoDialog demo(options);
    ASSERT_NE(demo.Dialog(), nullptr);
    // B is 0 here: no send mode, no copy, no support link.
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    RECT first = WindowRectOf(demo.Dialog());
    EXPECT_EQ(Width(first), 745);
    EXPECT_EQ(Height(first), 468);
    EXPECT_NEAR(first.left, (screenW - 745) / 2, 1);
    EXPECT_NEAR(first.top, (screenH - 468) / 2, 1);
    SetWindowPos(demo.Dialog(), nullptr, 30, 40, 700, 420, SWP_NOZORDER | SWP_NOACTIVATE);
    HWND list = demo.PageContent();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 4, 0), 200);
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 4, 150);
    EXPECT_NE(demo.Close(idOk), "(still open)");

    const std::string ini = demo.IniFile();
    auto read = [&](const char* key) { return static_cast<int>(GetPrivateProfileIntA("Coordinates", key, -1, ini.c_str())); };
    EXPECT_EQ(read("Left"), 30);
    EXPECT_EQ(read("Top"), 40);
    EXPECT_EQ(read("Width"), 700);
    EXPECT_EQ(read("Height"), 420);
    EXPECT_EQ(read("WindowsState"), 1);
    EXPECT_EQ(read("Col0"), 89);
    EXPECT_EQ(read("Col4"), 150);

    demo.Restart();
    ASSERT_NE(demo.Dialog(), nullptr);
    const RECT second = WindowRectOf(demo.Dialog());
    EXPECT_EQ(second.left, 30);
    EXPECT_EQ(second.top, 40);
    EXPECT_EQ(Width(second), 700);
    EXPECT_EQ(Height(second), 420);
    list = demo.PageContent();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 4, 0), 150);
    EXPECT_NE(demo.Close(idOk), "(still open)");

    // A window stored off the screen comes back onto it.
    WritePrivateProfileStringA("Coordinates", "Left", std::to_string(screenW + 500).c_str(), ini.c_str());
    WritePrivateProfileStringA("Coordinates", "Top", "-300", ini.c_str());
    demo.Restart();
    ASSERT_NE(demo.Dialog(), nullptr);
    const RECT third = WindowRectOf(demo.Dialog());
    EXPECT_EQ(third.right, screenW);
    EXPECT_EQ(third.top, 0);
    EXPECT_NE(demo.Close(idOk), "(still open)");
}

// Maximised, the detailed view stores its state but not its size; the
// compact view is a normal window again, and the detailed one comes back
// maximised, also at the next showing.
TEST(ExceptionDialog, MaximisedWindowStoresOnlyItsState) {
    TDemoDialog demo(kTexts + "ExceptionDialogOptions = [edoShowExceptionDialog, edoShowDetailsButton, "
                              "edoShowInDetailedMode]\n");
    ASSERT_NE(demo.Dialog(), nullptr);
    HWND dialog = demo.Dialog();
    const std::string ini = demo.IniFile();
    auto read = [&](const char* key) { return static_cast<int>(GetPrivateProfileIntA("Coordinates", key, -1, ini.c_str())); };
    ShowWindow(dialog, SW_MAXIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsZoomed(dialog) != FALSE; }));

    PressDialogButton(dialog, idDetails);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(demo.Item(idTabs)); }));
    // The view hides its tabs before it sizes itself.
    EXPECT_TRUE(WaitUntil([&] { return Width(WindowRectOf(dialog)) <= 640; }));
    EXPECT_FALSE(IsZoomed(dialog));
    EXPECT_FALSE(HasStyle(dialog, WS_THICKFRAME));
    EXPECT_EQ(read("WindowsState"), 3);
    EXPECT_EQ(read("Width"), -1);
    EXPECT_EQ(read("Height"), -1);
    KeepPicture(dialog, "compact-after-maximised");

    PressDialogButton(dialog, idDetails);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(demo.Item(idTabs)) != FALSE; }));
    EXPECT_TRUE(IsZoomed(dialog));
    ASSERT_TRUE(CloseDialog(dialog, idOk));
    demo.ChoicesLine();
    EXPECT_EQ(read("WindowsState"), 3);
    EXPECT_EQ(read("Width"), -1);

    demo.Restart();
    ASSERT_NE(demo.Dialog(), nullptr);
    dialog = demo.Dialog();
    EXPECT_TRUE(WaitUntil([&] { return IsZoomed(dialog) != FALSE; }));
    ShowWindow(dialog, SW_RESTORE);
    ASSERT_TRUE(WaitUntil([&] { return !IsZoomed(dialog); }));
    EXPECT_EQ(Width(WindowRectOf(dialog)), 745);
    ASSERT_TRUE(CloseDialog(dialog, idOk));
    demo.ChoicesLine();
    EXPECT_EQ(read("WindowsState"), 1);
    EXPECT_EQ(read("Width"), 745);
}

// With a send mode the check boxes come; unchecking the send box disables
// the screenshot box; the choices come back when the dialog closes.
TEST(ExceptionDialog, ChoicesComeBackAsTheUserLeftThem) {
    TDemoDialog demo(kTexts + "EMailSendMode = esmSMTPClient\n");
    ASSERT_NE(demo.Dialog(), nullptr);
    HWND dialog = demo.Dialog();
    for (int id : {idSend, idScreenshot, idCopy}) EXPECT_TRUE(IsWindowVisible(demo.Item(id))) << id;
    EXPECT_EQ(SendMessageA(demo.Item(idSend), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(demo.Item(idScreenshot), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(demo.Item(idCopy), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(IsWindowEnabled(demo.Item(idScreenshot)));
    // B is 34: the boxes stand 34 and 50 pixels below the buttons' top.
    const RECT client = ClientRectOf(dialog);
    const int y = client.bottom - 34 - 32;
    EXPECT_EQ(BoundsInParent(demo.Item(idOk)).top, y);
    const RECT send = BoundsInParent(demo.Item(idSend));
    EXPECT_EQ(send.left, 4);
    EXPECT_EQ(send.top, y + 34);
    EXPECT_EQ(Width(send), (client.right - 8) / 2);
    EXPECT_EQ(BoundsInParent(demo.Item(idScreenshot)).top, y + 50);
    EXPECT_EQ(BoundsInParent(demo.Item(idScreenshot)).left, 23);
    EXPECT_EQ(BoundsInParent(demo.Item(idCopy)).left, client.right - (client.right - 8) / 2 - 4);
    KeepPicture(dialog, "compact-send");

    Click(demo.Item(idSend));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowEnabled(demo.Item(idScreenshot)); }));
    Click(demo.Item(idCopy));
    ASSERT_TRUE(WaitUntil([&] { return SendMessageA(demo.Item(idCopy), BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    ASSERT_TRUE(CloseDialog(dialog, idOk));
    EXPECT_EQ(demo.ChoicesLine(), "dialog: send=0 screenshot=1 copy=1 terminate=0");
}

// Without a send mode and without the copy option nothing is offered below
// the buttons.
TEST(ExceptionDialog, NoSendModeHidesTheBoxes) {
    TDemoDialog demo(kTexts + "ExceptionDialogOptions = [edoShowExceptionDialog, edoShowDetailsButton]\n");
    ASSERT_NE(demo.Dialog(), nullptr);
    for (int id : {idSend, idScreenshot, idCopy}) EXPECT_FALSE(IsWindowVisible(demo.Item(id))) << id;
    EXPECT_EQ(BoundsInParent(demo.Item(idOk)).top, ClientRectOf(demo.Dialog()).bottom - 32);
    EXPECT_NE(demo.Close(idOk), "(still open)");
}

// The terminate or restart button shows from the exception that exceeds the
// set number; pressing it ends the dialog with the terminate choice.
TEST(ExceptionDialog, TerminateButtonFollowsTheOptions) {
    struct Case {
        std::string Options;
        bool Shown;
        std::string Caption;
    };
    const Case cases[] = {
        {"ErrorsNumberToShowTerminateBtn = 0\nTerminateBtnOperation = tbRestart\n", true, "Start again"},
        {"ErrorsNumberToShowTerminateBtn = 0\nTerminateBtnOperation = tbTerminate\n", true, "End it"},
        {"ErrorsNumberToShowTerminateBtn = 1\n", false, ""},
        {"ErrorsNumberToShowTerminateBtn = 0\nShowTerminateBtn = False\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Options);
        TDemoDialog demo(kTexts + c.Options);
        ASSERT_NE(demo.Dialog(), nullptr);
        HWND button = demo.Item(idTerminate);
        EXPECT_EQ(IsWindowVisible(button) != FALSE, c.Shown);
        if (!c.Shown) {
            EXPECT_EQ(demo.Close(idOk), "dialog: send=0 screenshot=0 copy=0 terminate=0");
            continue;
        }
        EXPECT_EQ(Text(button), c.Caption);
        EXPECT_EQ(BoundsInParent(button).left, 5);
        ASSERT_TRUE(CloseDialog(demo.Dialog(), idTerminate));
        EXPECT_EQ(demo.ChoicesLine(), "dialog: send=0 screenshot=0 copy=0 terminate=1");
        if (c.Caption != "Start again") continue;
        // The program started again with its command line: the same fault,
        // the same dialog, in a process of its own.
        HWND again = nullptr;
        for (int i = 0; i < 400 && !again; ++i) {
            again = FindWindowA("#32770", "Crash!");
            if (!again) Sleep(50);
        }
        ASSERT_NE(again, nullptr) << "no copy of the program started";
        DWORD process = 0;
        GetWindowThreadProcessId(again, &process);
        EXPECT_NE(process, demo.Process().Id());
        EXPECT_TRUE(CloseDialog(again, idOk));
    }
}

// A handler of the terminate notification that refuses it gets the dialog
// shown again; the second press ends it.
TEST(ExceptionDialog, RefusedTerminationShowsTheDialogAgain) {
    TDemoDialog demo(kTexts + "ErrorsNumberToShowTerminateBtn = 0\n", "throw", "main --keep-once");
    ASSERT_NE(demo.Dialog(), nullptr);
    ASSERT_TRUE(CloseDialog(demo.Dialog(), idTerminate));
    HWND again = demo.Process().WaitForDialog();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Text(again), "Crash!");
    ASSERT_TRUE(CloseDialog(again, idTerminate));
    EXPECT_EQ(demo.ChoicesLine(), "dialog: send=0 screenshot=0 copy=0 terminate=1");
    const std::string out = ReadFile(demo.Folder() / "output.txt");
    const auto kept = out.find("kept");
    ASSERT_NE(kept, std::string::npos);
    EXPECT_EQ(out.find("kept", kept + 1), std::string::npos) << "asked once more, and let go";
}

// The support link: dark blue, underlined, right-aligned 4 pixels from the
// edge, below the copy box when there is one; a click on it takes the dialog
// out of the top-most layer and opens the page (here a harmless program).
TEST(ExceptionDialog, SupportLinkStandsBelowTheButtons) {
    struct Case {
        bool Copy;
        int B, Below;
    };
    HFONT font = BodyFont();
    for (const Case c : {Case{true, 34, 50}, Case{false, 20, 34}}) {
        SCOPED_TRACE(c.Copy ? "with copy" : "without copy");
        std::string options = kTexts + "Text[mtDialog_SupportMessage] = \"Get help\"\nSupportURL = \"  crashdemo.exe \"\n"
                                       "ExceptionDialogOptions = [edoShowExceptionDialog, edoShowDetailsButton, "
                                       "edoShowInTopMostMode";
        options += c.Copy ? ", edoShowCopyToClipOption]\n" : "]\n";
        TDemoDialog demo(options);
        ASSERT_NE(demo.Dialog(), nullptr);
        HWND dialog = demo.Dialog();
        const RECT client = ClientRectOf(dialog);
        const int y = client.bottom - c.B - 32;
        EXPECT_EQ(BoundsInParent(demo.Item(idOk)).top, y);
        POINT origin{0, 0};
        ClientToScreen(dialog, &origin);
        const RECT window = WindowRectOf(dialog);
        const int dx = origin.x - window.left, dy = origin.y - window.top;
        const int width = Extent(font, "Get help").cx;
        const int top = y + c.Below, right = client.right - 4;
        // The underline is the row with the most dark blue: as wide as the
        // text. The dialog paints in its own process: wait for it.
        TPicture picture;
        int widest = 0;
        EXPECT_TRUE(WaitUntil([&] {
            picture = PictureOf(dialog);
            widest = 0;
            for (int row = top; row < top + 13; ++row) {
                int n = 0;
                for (int x = right - width; x < right; ++x) n += picture.At(dx + x, dy + row) == 0x000080;
                widest = std::max(widest, n);
            }
            return widest >= width - 2;
        }, std::chrono::seconds(5))) << widest << " of " << width;
        EXPECT_FALSE(picture.Holds(RECT{dx + right, dy + top, dx + client.right, dy + top + 13}, 0x000080));
        EXPECT_FALSE(picture.Holds(RECT{dx, dy + top + 13, dx + client.right, dy + client.bottom}, 0x000080));
        KeepPicture(dialog, c.Copy ? "support-link-copy" : "support-link");

        // Beside the link nothing happens; on it the top-most layer is left.
        EXPECT_TRUE(HasExStyle(dialog, WS_EX_TOPMOST));
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(right - width - 10, top + 6), SMTO_NORMAL,
                            20000, &ignored);
        SendMessageTimeoutA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(right - width - 10, top + 6), SMTO_NORMAL, 20000, &ignored);
        EXPECT_TRUE(HasExStyle(dialog, WS_EX_TOPMOST));
        SendMessageTimeoutA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(right - width / 2, top + 6), SMTO_NORMAL,
                            20000, &ignored);
        SendMessageTimeoutA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(right - width / 2, top + 6), SMTO_NORMAL, 20000, &ignored);
        EXPECT_TRUE(WaitUntil([&] { return !HasExStyle(dialog, WS_EX_TOPMOST); }));
        ASSERT_TRUE(CloseDialog(dialog, idOk));
        demo.ChoicesLine();
    }
    DeleteObject(font);
}

// Activating a call-stack row sends its location to the development
// environment's mailslot: module, unit, class, procedure and line.
TEST(ExceptionDialog, ActivatedRowGoesToTheMailslot) {
    HANDLE slot = CreateMailslotA("\\\\.\\mailslot\\Bugbeacon0", 0, 0, nullptr);
    ASSERT_NE(slot, INVALID_HANDLE_VALUE);
    TDemoDialog demo(kTexts + "ForegroundTab = ftCallStack\nExceptionDialogOptions = [edoShowExceptionDialog, "
                              "edoShowDetailsButton, edoShowInDetailedMode]\n");
    ASSERT_NE(demo.Dialog(), nullptr);
    HWND list = demo.PageContent();
    ASSERT_NE(list, nullptr);
    const auto rows = demo.Process().ListViewRows(list, 6);
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [](const auto& r) { return r[4].find("DemoThrow") != std::string::npos; });
    ASSERT_NE(at, rows.end());
    const int index = static_cast<int>(at - rows.begin());
    // The row's place, asked of the list in its own process.
    RECT* remote = static_cast<RECT*>(demo.Process().CopyIntoProcess(std::string(sizeof(RECT), '\0')));
    ASSERT_TRUE(SendMessageA(list, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(remote)));
    RECT r{};
    HANDLE process = OpenProcess(PROCESS_VM_READ, FALSE, demo.Process().Id());
    SIZE_T done = 0;
    ReadProcessMemory(process, remote, &r, sizeof r, &done);
    CloseHandle(process);
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 30, (r.top + r.bottom) / 2));
    PostMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(r.left + 30, (r.top + r.bottom) / 2));

    DWORD next = MAILSLOT_NO_MESSAGE;
    ASSERT_TRUE(WaitUntil([&] { return GetMailslotInfo(slot, nullptr, &next, nullptr, nullptr) && next != MAILSLOT_NO_MESSAGE; }));
    EXPECT_EQ(next, 376u);
    unsigned char record[400] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(slot, record, sizeof record, &read, nullptr));
    ASSERT_EQ(read, 376u);
    CloseHandle(slot);
    struct Field {
        int Offset, Size, Column;
    };
    for (const Field f : {Field{0, 64, 1}, Field{64, 64, 2}, Field{128, 64, 3}, Field{192, 180, 4}}) {
        SCOPED_TRACE(f.Column);
        const char* text = reinterpret_cast<const char*>(record + f.Offset);
        const std::size_t n = strnlen(text, f.Size);
        ASSERT_LT(n, static_cast<std::size_t>(f.Size));
        EXPECT_EQ(std::string(text, n), (*at)[f.Column].substr(0, f.Size - 1));
        EXPECT_TRUE(std::all_of(record + f.Offset + n, record + f.Offset + f.Size, [](unsigned char b) { return b == 0; }))
            << "zero-padded";
    }
    std::uint32_t line = 0;
    std::memcpy(&line, record + 372, 4);
    EXPECT_EQ(line, std::strtoul((*at)[5].c_str(), nullptr, 10));
    EXPECT_NE(demo.Close(idOk), "(still open)");
}

// Auto-close: the dialog closes by itself after the set seconds without
// input, and every key press starts the count again.
TEST(ExceptionDialog, AutoCloseCountsSecondsWithoutInput) {
    {
        TDemoDialog demo(kTexts + "AutoCloseDialogSecs = 2\n");
        ASSERT_NE(demo.Dialog(), nullptr);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(demo.Dialog()); }, std::chrono::seconds(20)));
        EXPECT_EQ(demo.ChoicesLine(), "dialog: send=0 screenshot=0 copy=0 terminate=0");
    }
    {
        TDemoDialog demo(kTexts + "AutoCloseDialogSecs = 3\n");
        ASSERT_NE(demo.Dialog(), nullptr);
        // Six seconds of a key every second: twice the count, still open.
        for (int i = 0; i < 6; ++i) {
            PostMessageA(demo.Item(idOk), WM_KEYDOWN, VK_SHIFT, 0);
            PostMessageA(demo.Item(idOk), WM_KEYUP, VK_SHIFT, 0xC0000000);
            Sleep(1000);
        }
        EXPECT_TRUE(IsWindow(demo.Dialog()));
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(demo.Dialog()); }, std::chrono::seconds(20)));
        demo.ChoicesLine();
    }
}

// The reporter's own look: a tool window with flat buttons on light grey,
// its caption painted in the look's blue; without it the system's.
TEST(ExceptionDialog, LookAndFeelOnAndOff) {
    struct Case {
        bool Look;
        const char* Name;
    };
    for (const Case c : {Case{true, "look-on"}, Case{false, "look-off"}}) {
        SCOPED_TRACE(c.Name);
        std::string options = kTexts + "ExceptionDialogOptions = [edoShowExceptionDialog, edoShowDetailsButton, "
                                       "edoShowCopyToClipOption";
        options += c.Look ? ", edoUseBugbeaconLookAndFeel]\n" : "]\n";
        TDemoDialog demo(options);
        ASSERT_NE(demo.Dialog(), nullptr);
        HWND dialog = demo.Dialog();
        EXPECT_EQ(HasExStyle(dialog, WS_EX_TOOLWINDOW), c.Look);
        EXPECT_EQ(HasStyle(demo.Item(idOk), BS_FLAT), c.Look);
        EXPECT_EQ(HasStyle(demo.Item(idCopy), BS_FLAT), c.Look);
        POINT inside{0, 0};
        ClientToScreen(dialog, &inside);
        const RECT window = WindowRectOf(dialog);
        const int cx = inside.x - window.left + ClientRectOf(dialog).right - 10, cy = inside.y - window.top + 4;
        const std::uint32_t face = c.Look ? 0xD4D0C8 : ((GetSysColor(COLOR_BTNFACE) & 0xFF) << 16 |
                                                        (GetSysColor(COLOR_BTNFACE) & 0xFF00) |
                                                        (GetSysColor(COLOR_BTNFACE) >> 16 & 0xFF));
        // The caption's outer band starts at the look's active blue.
        const RECT caption{0, 0, WindowRectOf(dialog).right - window.left, inside.y - window.top};
        const bool ownCaption = c.Look && caption.bottom > 8;
        // The dialog paints in its own process: wait for it.
        TPicture picture;
        WaitUntil([&] {
            picture = PictureOf(dialog);
            return picture.At(cx, cy) == face && (!ownCaption || picture.Holds(caption, 0x829AC2));
        }, std::chrono::seconds(5));
        EXPECT_EQ(picture.At(cx, cy), face);
        if (ownCaption) {
            EXPECT_TRUE(picture.Holds(caption, 0x829AC2));
        }
        KeepPicture(dialog, c.Name);
        ASSERT_TRUE(CloseDialog(dialog, idOk));
        demo.ChoicesLine();
    }
}

// The foreground guard: the program's own window that was open before the
// dialog cannot keep the foreground from it; another program's window can.
TEST(ExceptionDialog, ForegroundGuardKeepsTheDialogInFront) {
    TDemoDialog demo(kTexts, "throw", "window");
    ASSERT_NE(demo.Dialog(), nullptr);
    HWND form = demo.Process().FindWindowOfClass("TCrashDemoForm");
    ASSERT_NE(form, nullptr);
    // A person's click on the program's window, where the dialog leaves it free.
    RECT formRect{}, dialogRect{};
    GetWindowRect(form, &formRect);
    GetWindowRect(demo.Dialog(), &dialogRect);
    SetWindowPos(demo.Dialog(), nullptr, formRect.right + 20, dialogRect.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(form, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    bool formHadIt = false;
    INPUT click[3]{};
    click[0].type = click[1].type = click[2].type = INPUT_MOUSE;
    // Inside the client area, beside its button: a press on the caption
    // would start moving the window.
    POINT spot{5, 5};
    ClientToScreen(form, &spot);
    click[0].mi.dx = spot.x * 65535 / GetSystemMetrics(SM_CXSCREEN);
    click[0].mi.dy = spot.y * 65535 / GetSystemMetrics(SM_CYSCREEN);
    click[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(3, click, sizeof(INPUT));
    formHadIt = WaitUntil([&] { return GetForegroundWindow() == form; }, std::chrono::seconds(1));
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == demo.Dialog(); }, std::chrono::seconds(5)))
        << (formHadIt ? "the form kept the foreground" : "the click never reached the form");

    HWND own = CreateWindowExA(0, "STATIC", "another program", WS_POPUP | WS_VISIBLE, 10, 10, 200, 50, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(own, nullptr);
    SetForegroundWindow(own);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == own; }));
    // Many of the guard's 10 ms rounds.
    for (int i = 0; i < 30; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
    }
    EXPECT_EQ(GetForegroundWindow(), own);
    DestroyWindow(own);
    EXPECT_EQ(demo.Close(idOk), "dialog: send=0 screenshot=0 copy=0 terminate=0");
}
