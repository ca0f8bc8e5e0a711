/*
 * Tests SafeExec, which runs a step and says whether it ended normally, and FormatCodeAddress. The
 * fixture clears the process-wide error handler before each test and puts the earlier one back
 * afterwards, so each test starts with no handler set. Record and ThrowingHandler serve as
 * handlers, and the steps throw a runtime EConvertError, a std exception and a plain int. With a
 * handler set, a failure reaches the handler as the step name plus the step's address. With no
 * handler, SafeExec throws an Exception whose message names the step and the error.
 */
#include "crash/capture/safe_exec.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "rt/exception.h"

namespace {

std::string reported;
// Counts handler calls, so a test can tell that each failure gave exactly one report and a normal
// end gave none.
int reports = 0;
void Record(const std::string& text) {
    reported = text;
    ++reports;
}
void ThrowingHandler(const std::string&) { throw std::runtime_error("handler broke"); }

bool ran = false;
void GoodStep() { ran = true; }
void FailingStep() { throw EConvertError("bad value"); }
void ForeignStep() { throw 42; }
void StdStep() { throw std::out_of_range("index"); }

// Leaves the handler of the process as it found it.
class TSafeExec : public testing::Test {
protected:
    void SetUp() override {
        // The setter returns the handler it replaces, which is kept here for TearDown. Every test
        // in the process shares that handler.
        previous_ = SetSafeExecErrorHandler(nullptr);
        reported.clear();
        reports = 0;
    }
    void TearDown() override { SetSafeExecErrorHandler(previous_); }

private:
    TSafeExecErrorHandler previous_ = nullptr;
};

std::string Address(void (*step)()) { return FormatCodeAddress(reinterpret_cast<std::uintptr_t>(step)); }

}  // namespace

TEST_F(TSafeExec, AStepThatEndsNormallyReportsNothing) {
    SetSafeExecErrorHandler(&Record);
    ran = false;
    EXPECT_TRUE(SafeExec(&GoodStep, "Test.Good"));
    EXPECT_TRUE(ran);
    EXPECT_EQ(reports, 0);
}

TEST_F(TSafeExec, WithAHandlerTheFailureIsHandedOverAndGoesNoFurther) {
    EXPECT_EQ(SetSafeExecErrorHandler(&Record), nullptr);
    EXPECT_EQ(GetSafeExecErrorHandler(), &Record);
    for (auto step : {&FailingStep, &ForeignStep, &StdStep}) {
        EXPECT_FALSE(SafeExec(step, "BeaconCore.Init"));
        // The address in the text is the step function's own, formatted the same way
        // FormatCodeAddress formats it. The int thrown by ForeignStep gives the same form of
        // report.
        EXPECT_EQ(reported, "BeaconCore.Init (Address: " + Address(step) + ")");
    }
    EXPECT_EQ(reports, 3);
    // A handler that fails itself changes nothing for the caller.
    SetSafeExecErrorHandler(&ThrowingHandler);
    EXPECT_FALSE(SafeExec(&FailingStep, "BeaconHook.Done"));
}

TEST_F(TSafeExec, WithoutAHandlerTheFailureBecomesACriticalError) {
    struct TCase {
        void (*Step)();
        const char* Text;
    } cases[] = {
        {&FailingStep, "Critical error at: \"BeaconHook.Init\"\r\nError: \"bad value\"."},
        {&StdStep, "Critical error at: \"BeaconHook.Init\"\r\nError: \"index\"."},
        {&ForeignStep, "Critical error at: \"BeaconHook.Init\"\r\nError: \"General internal error.\"."},
    };
    for (const TCase& c : cases) {
        try {
            SafeExec(c.Step, "BeaconHook.Init");
            // This is reached only if SafeExec returned instead of throwing. The case's text is
            // printed to show which case it was.
            ADD_FAILURE() << c.Text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Text);
        }
    }
}

TEST(FormatCodeAddress, GivesAtLeastEightUpperCaseDigits) {
    EXPECT_EQ(FormatCodeAddress(0), "00000000");
    EXPECT_EQ(FormatCodeAddress(0x4012ab), "004012AB");
    EXPECT_EQ(FormatCodeAddress(0xFFFFFFFFu), "FFFFFFFF");
}
