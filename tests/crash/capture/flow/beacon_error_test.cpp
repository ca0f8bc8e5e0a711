/*
 * Tests the warning line written for the debugger, the stored last error and its thread-safe
 * reads, and the text built for an error raised by an exception.
 */
#include "crash/capture/flow/beacon_error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

// The address prints as eight uppercase hex digits, zero-padded, and the message goes inside
// quotes with its own quotes left as they are.
TEST(BeaconError, DebuggerLine) {
    struct Case {
        TBugbeaconErrorCode Code;
        std::uintptr_t Address;
        const char* Message;
        const char* Line;
    };
    const Case cases[] = {
        {eeNone, 0, "", "[WARNING] - Code: eeNone - Address: 00000000 - Message: \"\""},
        {eeLogError, 0x40a1b2, "Cannot write \"x.log\"",
         "[WARNING] - Code: eeLogError - Address: 0040A1B2 - Message: \"Cannot write \"x.log\"\""},
        {eeWebFTPError, 0xFFFFFFFF, "[FTP] refused",
         "[WARNING] - Code: eeWebFTPError - Address: FFFFFFFF - Message: \"[FTP] refused\""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatBugbeaconWarning(c.Code, c.Address, c.Message), c.Line);
}

TEST(BeaconError, TheLastErrorIsKeptWhole) {
    // The code and the message are stored together and read back separately.
    StoreLastBugbeaconError(eeEmailSMTPError, "[SMTP] 550 no such user");
    EXPECT_EQ(GetLastBugbeaconErrorCode(), eeEmailSMTPError);
    EXPECT_EQ(GetLastBugbeaconErrorMsg(), "[SMTP] 550 no such user");
    // Written from another thread while read here: each read sees one whole
    // message (the sanitizers watch the rest).
    std::thread writer([] {
        // Each message is 100 to 106 'x' characters, so a read mixing two stores would show up as
        // mixed text.
        for (int i = 0; i < 200; ++i) StoreLastBugbeaconError(eeLogError, std::string(100 + i % 7, 'x'));
    });
    for (int i = 0; i < 200; ++i) {
        std::string m = GetLastBugbeaconErrorMsg();
        // An all-'x' string has no other character, so find_first_not_of gives npos for any whole
        // message from the writer.
        EXPECT_TRUE(m == "[SMTP] 550 no such user" || m.find_first_not_of('x') == std::string::npos) << m;
    }
    writer.join();
    // Resets the last error to eeNone so that no stored error outlives this test.
    StoreLastBugbeaconError(eeNone, "");
    EXPECT_EQ(GetLastBugbeaconErrorCode(), eeNone);
}

// With a what() message the text is "[source] message". Otherwise, and with no object, it is the
// general text naming the source.
TEST(BeaconError, MessagesAboutAnException) {
    const std::runtime_error language("Connection refused");
    const int other = 5;
    EXPECT_EQ(ExceptionErrorMessage("SMTP", {&language, &typeid(std::runtime_error)}), "[SMTP] Connection refused");
    EXPECT_EQ(ExceptionErrorMessage("GUI", {&other, &typeid(int)}), "General 'GUI' error.");
    EXPECT_EQ(ExceptionErrorMessage("GUI", {}), "General 'GUI' error.");
}
