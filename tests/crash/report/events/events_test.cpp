/*
 * Checks how an event is delivered. It goes first to the link to another module when one is given,
 * then to each component with a handler from newest to oldest, then to the global procedure
 * variable. Each handler sees the flag or text the one before it left. Thrown exceptions are
 * swallowed, components may be destroyed during delivery or created in other threads, requests
 * gather results from all, and passwords are cut to 255 characters. Delivery runs through a
 * settable dispatcher, which a slot dispatcher uses to move a worker's events into a target
 * thread. SetUp clears the shared call log and TearDown resets the variables and dispatcher so
 * that tests do not leak into one another.
 */
#include "crash/report/events/events.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "crash/report/events/event_slot.h"

namespace {

// Records the order of handler calls across the link, components and variables.
std::vector<std::string> calls;

// Another module's handlers, as a link reaches them.
class TFakeLink : public TModuleEventsLink {
public:
    // When set, ExceptionNotify throws after logging its call, to show that delivery goes on.
    bool Throw = false;
    void ExceptionNotify(const TBeaconExceptionRecord&, bool& handle) override {
        calls.push_back("module");
        if (Throw) throw std::runtime_error("module");
        // Clearing the flag lets the next handler show that it sees the link's value.
        handle = false;
    }
    void ExceptionActionNotify(const TBeaconExceptionRecord&, TBeaconActionType action, bool&) override {
        calls.push_back("module:" + std::to_string(action));
    }
    void ExceptionErrorNotify(const TBeaconExceptionRecord&, TBeaconActionType, bool& retry) override {
        calls.push_back("module");
        retry = true;
    }
    void PasswordRequest(const TBeaconExceptionRecord&, std::string& password) override {
        // 300 characters, more than the 255 the delivery keeps, to show where the cut happens.
        password = std::string(300, 'm');
    }
    void CustomDataRequest(const TBeaconExceptionRecord&, std::string& data) override { data += "module;"; }
    void AttachedFilesRequest(const TBeaconExceptionRecord&, TStringList& files) override { files.Add("m.txt"); }
    void CustomFieldsRequest(const TBeaconExceptionRecord&, TStringList& names, TStringList& values) override {
        names.Add("m");
        values.Add("1");
    }
};

class Events : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    void TearDown() override {
        ExceptionNotify = nullptr;
        ExceptionActionNotify = nullptr;
        PasswordRequest = nullptr;
        CustomDataRequest = nullptr;
        // An empty dispatcher puts delivery back to the default.
        SetEventDispatcher({});
    }
    TBeaconExceptionRecord record_;
};

}  // namespace

TEST_F(Events, OtherModuleThenComponentsLatestFirstThenTheProcedureVariable) {
    TFakeLink link;
    TBugbeacon first, second;
    first.OnExceptionNotify = [](const TBeaconExceptionRecord&, bool& handle) {
        calls.push_back(std::string("first:") + (handle ? "1" : "0"));
    };
    second.OnExceptionNotify = [](const TBeaconExceptionRecord&, bool& handle) {
        calls.push_back(std::string("second:") + (handle ? "1" : "0"));
        handle = true;
    };
    ExceptionNotify = [](const TBeaconExceptionRecord&, bool& handle) {
        calls.push_back(std::string("variable:") + (handle ? "1" : "0"));
    };
    bool handle = true;
    // The link clears the flag, so second sees 0. Second sets it, so first and the variable see 1.
    DeliverExceptionNotify(&link, record_, handle);
    // Each sees what the one before left.
    EXPECT_EQ(calls, (std::vector<std::string>{"module", "second:0", "first:1", "variable:1"}));
    EXPECT_TRUE(handle);

    calls.clear();
    // With a null link the module step is skipped, and the flag is still true from the first
    // delivery.
    DeliverExceptionNotify(nullptr, record_, handle);
    EXPECT_EQ(calls, (std::vector<std::string>{"second:1", "first:1", "variable:1"}));
}

// gone is destroyed before delivery and does not appear, and silent has no action handler and is
// skipped. The action shows as 2 through to_string.
TEST_F(Events, AComponentLeavesTheOrderWhenDestroyedAndOneWithoutHandlerIsSkipped) {
    TBugbeacon kept, silent;
    kept.OnExceptionActionNotify = [](const TBeaconExceptionRecord&, TBeaconActionType action, bool& execute) {
        calls.push_back("kept:" + std::to_string(action));
        if (action == atSavingLogFile) execute = false;
    };
    {
        TBugbeacon gone;
        gone.OnExceptionActionNotify = [](const TBeaconExceptionRecord&, TBeaconActionType, bool&) {
            calls.push_back("gone");
        };
    }
    bool execute = true;
    DeliverExceptionActionNotify(nullptr, record_, atSavingLogFile, execute);
    EXPECT_EQ(calls, (std::vector<std::string>{"kept:2"}));
    EXPECT_FALSE(execute);
}

TEST_F(Events, WhatAHandlerThrowsIsSwallowedAndTheNextStillRuns) {
    TFakeLink link;
    link.Throw = true;
    TBugbeacon quiet, throwing;
    quiet.OnExceptionNotify = [](const TBeaconExceptionRecord&, bool&) { calls.push_back("quiet"); };
    throwing.OnExceptionNotify = [](const TBeaconExceptionRecord&, bool& handle) {
        handle = false;
        calls.push_back("throwing");
        throw 42;
    };
    ExceptionNotify = [](const TBeaconExceptionRecord&, bool&) {
        calls.push_back("variable");
        throw std::runtime_error("variable");
    };
    bool handle = true;
    // The link, the component and the variable throw different types, and each is caught. Delivery
    // still reaches all four, in order.
    EXPECT_NO_THROW(DeliverExceptionNotify(&link, record_, handle));
    EXPECT_EQ(calls, (std::vector<std::string>{"module", "throwing", "quiet", "variable"}));
    // The values stand as the thrower left them.
    EXPECT_FALSE(handle);
}

// self is the newest, so it runs first and destroys both components. The handler of later is never
// reached, and the text holds only self's part.
TEST_F(Events, AHandlerMayDestroyComponents) {
    auto later = std::make_unique<TBugbeacon>();
    auto self = std::make_unique<TBugbeacon>();
    later->OnCustomDataRequest = [](const TBeaconExceptionRecord&, std::string& data) { data += "later;"; };
    // The latest registered runs first and destroys itself and the other.
    self->OnCustomDataRequest = [&](const TBeaconExceptionRecord&, std::string& data) {
        data += "self;";
        later.reset();
        self.reset();
    };
    std::string data;
    DeliverCustomDataRequest(nullptr, record_, data);
    EXPECT_EQ(data, "self;");
}

// Each handler appends, so results follow delivery order: link, then component, then the variable
// where one is set. The component reads the record's address, 4096.
TEST_F(Events, RequestsCollectFromEveryone) {
    TFakeLink link;
    TBugbeacon component;
    component.OnCustomDataRequest = [](const TBeaconExceptionRecord&, std::string& data) { data += "component;"; };
    component.OnAttachedFilesRequest = [](const TBeaconExceptionRecord&, TStringList& files) { files.Add("c.txt"); };
    component.OnCustomFieldsRequest = [](const TBeaconExceptionRecord& record, TStringList& names,
                                         TStringList& values) {
        names.Add("address");
        values.Add(std::to_string(record.ExceptionAddress));
    };
    CustomDataRequest = [](const TBeaconExceptionRecord&, std::string& data) { data += "variable;"; };
    record_.ExceptionAddress = 4096;

    std::string data;
    DeliverCustomDataRequest(&link, record_, data);
    EXPECT_EQ(data, "module;component;variable;");
    TStringList files;
    DeliverAttachedFilesRequest(&link, record_, files);
    EXPECT_EQ(files.Lines(), (std::vector<std::string>{"m.txt", "c.txt"}));
    TStringList names, values;
    DeliverCustomFieldsRequest(&link, record_, names, values);
    EXPECT_EQ(names.Lines(), (std::vector<std::string>{"m", "address"}));
    EXPECT_EQ(values.Lines(), (std::vector<std::string>{"1", "4096"}));
}

// The link writes 300 characters, yet the component sees 255, so the cut follows the link. The
// component prepends three characters, giving 258, and the final cut to 255 keeps "xyz" and 252 of
// the link's characters.
TEST_F(Events, APasswordIsCutTo255AfterEveryHandler) {
    TFakeLink link;
    TBugbeacon component;
    std::size_t seen = 0;
    component.OnPasswordRequest = [&](const TBeaconExceptionRecord&, std::string& password) {
        seen = password.size();
        password = "xyz" + password;
    };
    std::string password;
    DeliverPasswordRequest(&link, record_, password);
    EXPECT_EQ(seen, 255u);
    EXPECT_EQ(password, "xyz" + std::string(252, 'm'));

    // With no link, the component prepends to the old value, and then the variable replaces it.
    // The short result passes unchanged.
    PasswordRequest = [](const TBeaconExceptionRecord&, std::string& p) { p = "short"; };
    DeliverPasswordRequest(nullptr, record_, password);
    EXPECT_EQ(password, "short");
}

TEST_F(Events, DeliveryRunsThroughTheDispatcher) {
    TBugbeacon component;
    component.OnExceptionNotify = [](const TBeaconExceptionRecord&, bool&) { calls.push_back("component"); };
    // The dispatcher receives a callable and runs it itself, so it can do work before and after
    // the handler.
    SetEventDispatcher([](const TEventCall& call) {
        calls.push_back("before");
        call();
        calls.push_back("after");
    });
    bool handle = true;
    DeliverExceptionNotify(nullptr, record_, handle);
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "component", "after"}));
}

// In the target thread the slot dispatcher runs the call at once. From a worker, the call waits in
// the slot and the worker blocks until the target thread runs it with RunPending. The handler
// therefore runs in the target thread, and its flag change reaches the worker's variable.
TEST_F(Events, TheSlotRunsAWorkersEventsInTheTargetThread) {
    TPendingCallSlot slot;
    const std::thread::id target = std::this_thread::get_id();
    SetEventDispatcher(SlotDispatcher(slot, target));
    std::vector<std::thread::id> ranIn;
    TBugbeacon component;
    component.OnExceptionNotify = [&](const TBeaconExceptionRecord&, bool& handle) {
        ranIn.push_back(std::this_thread::get_id());
        handle = false;
    };

    // In the target thread itself: at once.
    bool handle = true;
    DeliverExceptionNotify(nullptr, record_, handle);
    ASSERT_EQ(ranIn.size(), 1u);

    // From a worker: the target runs it while the worker waits.
    bool workerHandle = true;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        DeliverExceptionNotify(nullptr, record_, workerHandle);
        done = true;
    });
    while (!done) slot.RunPending();
    worker.join();
    ASSERT_EQ(ranIn.size(), 2u);
    EXPECT_EQ(ranIn[1], target);
    EXPECT_FALSE(workerHandle);
    // Once the worker has returned, nothing is left pending in the slot.
    EXPECT_FALSE(slot.Busy());
}

// A second thread keeps creating and destroying components with handlers while this thread
// delivers 200 times. The staying component must be reached every time.
TEST_F(Events, ComponentsMayComeAndGoInOtherThreadsDuringDelivery) {
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop) {
            TBugbeacon passing;
            passing.OnCustomDataRequest = [](const TBeaconExceptionRecord&, std::string& data) { data += "p"; };
        }
    });
    TBugbeacon staying;
    staying.OnCustomDataRequest = [](const TBeaconExceptionRecord&, std::string& data) { data += "s"; };
    for (int i = 0; i < 200; ++i) {
        std::string data;
        DeliverCustomDataRequest(nullptr, record_, data);
        EXPECT_NE(data.find('s'), std::string::npos);
    }
    stop = true;
    churn.join();
}
