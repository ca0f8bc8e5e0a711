// The dialogs that run inside the program under test here: the exception
// dialog when it cannot be shown, the reproduce request and the send
// progress window. A driver thread works them as a person would.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "crash/capture/flow/beacon_error.h"
#include "crash/dialogs/exception/exception_dialog_win.h"
#include "crash/dialogs/reproduce_request_win.h"
#include "crash/dialogs/send_dialog_thread_win.h"
#include "tests/crash/dialogs/exception/dialog_test_support_win.h"

using namespace driver;

namespace {

BOOL CALLBACK CollectOwn(HWND w, LPARAM p) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(w) && ClassOf(w) == "#32770")
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
}

HWND WaitForOwnDialog(const std::string& caption) {
    HWND found = nullptr;
    WaitUntil([&] {
        std::vector<HWND> all;
        EnumWindows(CollectOwn, reinterpret_cast<LPARAM>(&all));
        for (HWND w : all)
            if (Text(w) == caption) found = w;
        return found != nullptr;
    });
    return found;
}

}  // namespace

// A dialog that never paints (here: its template is missing) gives way to a
// plain message box with the exception's message, and is recorded as the
// reporter's error.
TEST(DialogParts, PlainMessageBoxWhenTheDialogCannotShow) {
    TBeaconModuleOptions options("test", false);
    options.SetCustomizedTexts(mtDialog_Caption, "No dialog");
    TExceptionDialogInput input;
    input.Options = &options;
    input.Message = "The message itself";
    input.Resources = GetModuleHandleA("kernel32.dll");
    auto shown = std::async(std::launch::async, [&] { return ShowExceptionDialog(input); });
    HWND box = WaitForOwnDialog("No dialog");
    ASSERT_NE(box, nullptr);
    const TMessageBoxView view = ReadMessageBox(box);
    EXPECT_EQ(view.Text, "The message itself");
    EXPECT_EQ(view.Icon, TBoxIcon::Stop);
    PressDialogButton(box, IDOK);
    const TExceptionDialogResult result = shown.get();
    EXPECT_FALSE(result.Shown);
    EXPECT_EQ(GetLastBugbeaconErrorCode(), eeShowError);
    EXPECT_EQ(GetLastBugbeaconErrorMsg(), "Cannot show the DialogBox window.");
}

// The reproduce request takes the user's text, trimmed.
TEST(DialogParts, ReproduceRequestTakesTheText) {
    TBeaconModuleOptions options("test", false);
    options.SetCustomizedTexts(mtReproduceDialog_Caption, "Steps?");
    options.SetCustomizedTexts(mtReproduceDialog_Request, "How did it happen?");
    options.SetCustomizedTexts(mtReproduceDialog_OKButtonCaption, "Done");
    auto text = std::async(std::launch::async, [&] { return ShowReproduceRequest(options); });
    HWND dialog = WaitForOwnDialog("Steps?");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(GetDlgItem(dialog, 100)), "How did it happen?");
    EXPECT_EQ(Text(GetDlgItem(dialog, 2)), "Done");
    const RECT label = BoundsInParent(GetDlgItem(dialog, 100));
    EXPECT_EQ(label.left, 10);
    EXPECT_EQ(label.top, 10);
    const RECT edit = BoundsInParent(GetDlgItem(dialog, 101));
    EXPECT_EQ(edit.top, label.bottom + 4);
    RECT window{};
    GetWindowRect(dialog, &window);
    EXPECT_EQ(edit.right - edit.left, window.right - window.left - 27);
    SetText(GetDlgItem(dialog, 101), "  clicked twice\r\n  ");
    KeepPicture(dialog, "reproduce-request");
    PressDialogButton(dialog, 2);
    EXPECT_EQ(text.get(), "clicked twice");
}

// The send progress window runs in its own thread, shows what the sending
// sets, and closes on request.
TEST(DialogParts, SendProgressWindowShowsTheSending) {
    TBeaconModuleOptions options("test", false);
    options.SetCustomizedTexts(mtSendDialog_Caption, "Sending now");
    TSendDialogThread thread(options);
    thread.Start();
    ASSERT_TRUE(thread.WaitReady(15000));
    HWND window = thread.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SendProgressWindowOpen());
    EXPECT_EQ(Text(window), "Sending now");
    thread.SetStatus("Connecting to 127.0.0.1...");
    thread.SetProgress(40);
    EXPECT_EQ(Text(GetDlgItem(window, 100)), "Connecting to 127.0.0.1...");
    EXPECT_EQ(SendMessageA(GetDlgItem(window, 101), PBM_GETPOS, 0, 0), 40);
    KeepPicture(window, "send-progress");
    thread.Close();
    EXPECT_TRUE(thread.Finished());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(SendProgressWindowOpen());
}
