/*
 * Keeps the registry of live TBugbeacon components and the installed event dispatcher, and carries
 * each event to its handlers. Every Deliver function wraps its whole delivery in
 * DispatchEventCall, so it runs wherever the dispatcher puts it. It asks the other module's link,
 * then the components newest first, then the procedure variable, each under Guarded, so a throwing
 * handler loses only its own answer. The in/out argument is shared by reference along that chain,
 * so each handler sees what the earlier ones left.
 */
#include "crash/report/events/events.h"

#include <algorithm>
#include <vector>

// Atomic so a host may set or clear a procedure in one thread while another delivers; a delivery
// loads the value once and calls that.
constinit std::atomic<TExceptionNotifyProc> ExceptionNotify{nullptr};
constinit std::atomic<TExceptionActionNotifyProc> ExceptionActionNotify{nullptr};
constinit std::atomic<TExceptionErrorNotifyProc> ExceptionErrorNotify{nullptr};
constinit std::atomic<TPasswordRequestProc> PasswordRequest{nullptr};
constinit std::atomic<TCustomDataRequestProc> CustomDataRequest{nullptr};
constinit std::atomic<TAttachedFilesRequestProc> AttachedFilesRequest{nullptr};
constinit std::atomic<TCustomFieldsRequestProc> CustomFieldsRequest{nullptr};

namespace {

// Held while components are registered, unregistered or asked: a component
// is not destroyed under a delivery in another thread. Recursive, so that a
// handler may create or destroy components.
struct TComponents {
    std::recursive_mutex Lock;
    std::vector<TBugbeacon*> Items;  // in order of registration
};

TComponents& Components() {
    // Never destroyed: components may outlive the statics at exit.
    static auto* components = new TComponents;
    return *components;
}

struct TDispatcher {
    std::mutex Lock;
    TEventDispatcher Dispatcher;
};

// Allocated once and never freed, like the component registry.
TDispatcher& Dispatcher() {
    static auto* dispatcher = new TDispatcher;
    return *dispatcher;
}

template <typename F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        // A host's handler must not end the report.
    }
}

// Asks every component, from the latest registered, for the handler `member`
// picks; a handler is copied before it runs, so a component that destroys
// itself in its handler does no harm.
template <typename Member, typename Call>
void AskComponents(Member member, Call call) {
    TComponents& components = Components();
    std::lock_guard guard(components.Lock);
    // The snapshot is reversed so the latest registered comes first. Components registered by a
    // handler during this pass are not in the snapshot and are not asked.
    const std::vector<TBugbeacon*> order(components.Items.rbegin(), components.Items.rend());
    for (TBugbeacon* component : order) {
        // One destroyed by an earlier handler of this thread is skipped.
        if (std::find(components.Items.begin(), components.Items.end(), component) == components.Items.end())
            continue;
        auto handler = component->*member;
        if (handler) Guarded([&] { call(handler); });
    }
}

template <typename Proc, typename Call>
void AskProcedure(const std::atomic<Proc>& variable, Call call) {
    // A procedure stored while this call runs does not affect the current delivery.
    if (Proc proc = variable.load()) Guarded([&] { call(proc); });
}

// Applied after each handler in DeliverPasswordRequest: a 300-character password is left as its
// first 255 characters.
void CutPassword(std::string& password) {
    if (password.size() > kMaxBeaconPassword) password.resize(kMaxBeaconPassword);
}

}  // namespace

TBugbeacon::TBugbeacon() {
    TComponents& components = Components();
    std::lock_guard guard(components.Lock);
    // The lock makes registration wait while another thread is asking the components.
    components.Items.push_back(this);
}

TBugbeacon::~TBugbeacon() {
    TComponents& components = Components();
    std::lock_guard guard(components.Lock);
    // Waiting for the lock keeps a component alive under a delivery in another thread. In the
    // delivering thread, the recursive lock lets a handler destroy its own component.
    std::erase(components.Items, this);
}

void SetEventDispatcher(TEventDispatcher dispatcher) {
    TDispatcher& d = Dispatcher();
    std::lock_guard guard(d.Lock);
    // Replaces any previous dispatcher; an empty one makes later deliveries run in the calling
    // thread.
    d.Dispatcher = std::move(dispatcher);
}

void DispatchEventCall(const TEventCall& call) {
    // The dispatcher is copied under the lock and called outside it, so a dispatcher that blocks,
    // as the slot dispatcher does, never holds SetEventDispatcher back.
    TEventDispatcher dispatcher;
    {
        TDispatcher& d = Dispatcher();
        std::lock_guard guard(d.Lock);
        dispatcher = d.Dispatcher;
    }
    // The call is guarded inside the dispatcher too, so what a handler raises is swallowed in the
    // thread that ran it and never travels back through the dispatcher.
    const TEventCall guarded = [&call] { Guarded(call); };
    if (dispatcher)
        Guarded([&] { dispatcher(guarded); });
    else
        guarded();
}

// Capturing by reference holds because DispatchEventCall returns only after the call has run, as
// the dispatcher form requires.
void DeliverExceptionNotify(TModuleEventsLink* other, const TBeaconExceptionRecord& record, bool& handle) {
    DispatchEventCall([&] {
        if (other) Guarded([&] { other->ExceptionNotify(record, handle); });
        AskComponents(&TBugbeacon::OnExceptionNotify, [&](auto& h) { h(record, handle); });
        AskProcedure(ExceptionNotify, [&](auto p) { p(record, handle); });
    });
}

void DeliverExceptionActionNotify(TModuleEventsLink* other, const TBeaconExceptionRecord& record,
                                  TBeaconActionType action, bool& execute) {
    DispatchEventCall([&] {
        if (other) Guarded([&] { other->ExceptionActionNotify(record, action, execute); });
        AskComponents(&TBugbeacon::OnExceptionActionNotify, [&](auto& h) { h(record, action, execute); });
        AskProcedure(ExceptionActionNotify, [&](auto p) { p(record, action, execute); });
    });
}

void DeliverExceptionErrorNotify(TModuleEventsLink* other, const TBeaconExceptionRecord& record,
                                 TBeaconActionType action, bool& retry) {
    DispatchEventCall([&] {
        if (other) Guarded([&] { other->ExceptionErrorNotify(record, action, retry); });
        AskComponents(&TBugbeacon::OnExceptionErrorNotify, [&](auto& h) { h(record, action, retry); });
        AskProcedure(ExceptionErrorNotify, [&](auto p) { p(record, action, retry); });
    });
}

void DeliverPasswordRequest(TModuleEventsLink* other, const TBeaconExceptionRecord& record, std::string& password) {
    DispatchEventCall([&] {
        // The password is cut before the first handler as well, so even the incoming password fits
        // the length-prefixed buffer that the other module's link writes.
        CutPassword(password);
        if (other) Guarded([&] { other->PasswordRequest(record, password); });
        CutPassword(password);
        AskComponents(&TBugbeacon::OnPasswordRequest, [&](auto& h) {
            h(record, password);
            CutPassword(password);
        });
        AskProcedure(PasswordRequest, [&](auto p) { p(record, password); });
        CutPassword(password);
    });
}

void DeliverCustomDataRequest(TModuleEventsLink* other, const TBeaconExceptionRecord& record, std::string& data) {
    DispatchEventCall([&] {
        if (other) Guarded([&] { other->CustomDataRequest(record, data); });
        AskComponents(&TBugbeacon::OnCustomDataRequest, [&](auto& h) { h(record, data); });
        AskProcedure(CustomDataRequest, [&](auto p) { p(record, data); });
    });
}

void DeliverAttachedFilesRequest(TModuleEventsLink* other, const TBeaconExceptionRecord& record,
                                 TStringList& files) {
    DispatchEventCall([&] {
        if (other) Guarded([&] { other->AttachedFilesRequest(record, files); });
        AskComponents(&TBugbeacon::OnAttachedFilesRequest, [&](auto& h) { h(record, files); });
        AskProcedure(AttachedFilesRequest, [&](auto p) { p(record, files); });
    });
}

void DeliverCustomFieldsRequest(TModuleEventsLink* other, const TBeaconExceptionRecord& record,
                                TStringList& names, TStringList& values) {
    DispatchEventCall([&] {
        if (other) Guarded([&] { other->CustomFieldsRequest(record, names, values); });
        AskComponents(&TBugbeacon::OnCustomFieldsRequest, [&](auto& h) { h(record, names, values); });
        AskProcedure(CustomFieldsRequest, [&](auto p) { p(record, names, values); });
    });
}
