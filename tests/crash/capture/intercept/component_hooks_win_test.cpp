// The application object's HandleException and ShowException ask the
// exception manager first; one raise is still handed on once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "crash/capture/intercept/handled_test_win.h"
#include "rt/application_win.h"
#include "rt/exception.h"
#include "tests/crash/capture/intercept/intercept_fixtures_win.h"

using namespace fixtures;

namespace {

class ComponentHooks : public TRecordingTest {
protected:
    void SetUp() override {
        TRecordingTest::SetUp();
        application_.OnException = [this](TObject*, const Exception& e) { shown_.push_back(e.Message()); };
    }
    TApplication application_;
    std::vector<std::string> shown_;
};

// Presses OK on the message boxes this process shows until stopped.
class TBoxCloser {
public:
    TBoxCloser()
        : thread_([this] {
              while (!stop_) {
                  if (HWND box = FindWindowA("#32770", nullptr)) {
                      DWORD process = 0;
                      GetWindowThreadProcessId(box, &process);
                      if (process == GetCurrentProcessId()) {
                          ++closed_;
                          PostMessageA(box, WM_COMMAND, IDOK, 0);
                      }
                  }
                  Sleep(20);
              }
          }) {}
    ~TBoxCloser() {
        stop_ = true;
        thread_.join();
    }
    int Closed() const { return closed_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> closed_{0};
    std::thread thread_;
};

}  // namespace

TEST_F(ComponentHooks, HandleExceptionAsksAboutWhatNoCaptureHandedOn) {
    // Caught by a handler of the application, which then passes it to the
    // application's error handling: handed on there, in caller mode 1.
    try {
        throw EConvertError("to the application");
    } catch (...) {
        application_.HandleException(&application_);
    }
    auto handoffs = Handoffs();
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].ClassName, "EConvertError");
    EXPECT_EQ(handoffs[0].Mode, cmComponentLibrary);
    EXPECT_TRUE(handoffs[0].ReturnAddress);
    EXPECT_NE(handoffs[0].Address, 0u);
    // The manager let the application's own handling run.
    EXPECT_EQ(shown_, std::vector<std::string>{"to the application"});
}

namespace {

TApplication* application = nullptr;

// A framework loop of its own: its catch-all passes what it caught to the
// application's HandleException, as the runtime's message loop does.
__attribute__((noinline)) void FrameworkLoop(void (*body)()) {
    try {
        body();
    } catch (...) {
        application->HandleException(application);
    }
}

}  // namespace

TEST_F(ComponentHooks, HandleExceptionAddsNothingToWhatCaptureHandedOn) {
    RegisterMessageLoopRoutine(reinterpret_cast<const void*>(&FrameworkLoop));
    application = &application_;
    FrameworkLoop([] { throw EReadError("handed on at the raise, then shown"); });
    const auto handoffs = Handoffs();
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].ClassName, "EReadError");
    EXPECT_EQ(handoffs[0].Mode, cmThreadWrapper);
    // The manager's answer stands: the application's handling ran.
    EXPECT_EQ(shown_, std::vector<std::string>{"handed on at the raise, then shown"});
}

TEST_F(ComponentHooks, AnEAbortThroughHandleExceptionStaysSilent) {
    try {
        Abort();
    } catch (...) {
        application_.HandleException(&application_);
    }
    EXPECT_TRUE(Handoffs().empty());
    EXPECT_TRUE(shown_.empty());
}

TEST_F(ComponentHooks, ShowExceptionCalledByTheApplicationAsksTheManager) {
    TBoxCloser closer;
    const Exception shownDirectly("shown directly");
    application_.ShowException(shownDirectly);
    auto handoffs = Handoffs();
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].Object, &shownDirectly);
    EXPECT_EQ(handoffs[0].Mode, cmComponentLibrary);
    EXPECT_EQ(handoffs[0].Address, 0u);  // never raised
    // Inside HandleException, ShowException does not ask again: a thrown
    // std::exception is shown through it.
    application_.OnException = nullptr;
    try {
        throw std::length_error("not an Exception");
    } catch (...) {
        application_.HandleException(&application_);
    }
    handoffs = Handoffs();
    ASSERT_EQ(handoffs.size(), 2u);
    EXPECT_EQ(handoffs[1].ClassName, "length_error");
    EXPECT_EQ(closer.Closed() >= 2, true);
}
