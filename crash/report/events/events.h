#pragma once
// The reporter's notification and request events within one module: the
// TBugbeacon components and the process-wide procedure variables, and the
// delivery that reaches them after the module at the exception address.
// The full delivery, which finds that module, is in events_win.h.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "crash/capture/flow/exception_record.h"
#include "crash/report/action_types.h"
#include "rt/string_list.h"

// A password travels as a length-prefixed text: at most 255 characters.
inline constexpr std::size_t kMaxBeaconPassword = 255;

// The handlers' forms; every in/out argument holds what the handlers before
// left in it.
using TExceptionNotifyProc = void (*)(const TBeaconExceptionRecord& record, bool& handle);
using TExceptionActionNotifyProc = void (*)(const TBeaconExceptionRecord& record, TBeaconActionType action,
                                            bool& execute);
using TExceptionErrorNotifyProc = void (*)(const TBeaconExceptionRecord& record, TBeaconActionType action,
                                           bool& retry);
using TPasswordRequestProc = void (*)(const TBeaconExceptionRecord& record, std::string& password);
using TCustomDataRequestProc = void (*)(const TBeaconExceptionRecord& record, std::string& data);
using TAttachedFilesRequestProc = void (*)(const TBeaconExceptionRecord& record, TStringList& files);
using TCustomFieldsRequestProc = void (*)(const TBeaconExceptionRecord& record, TStringList& names,
                                          TStringList& values);

// The procedure variables: each reached after every component.
extern constinit std::atomic<TExceptionNotifyProc> ExceptionNotify;
extern constinit std::atomic<TExceptionActionNotifyProc> ExceptionActionNotify;
extern constinit std::atomic<TExceptionErrorNotifyProc> ExceptionErrorNotify;
extern constinit std::atomic<TPasswordRequestProc> PasswordRequest;
extern constinit std::atomic<TCustomDataRequestProc> CustomDataRequest;
extern constinit std::atomic<TAttachedFilesRequestProc> AttachedFilesRequest;
extern constinit std::atomic<TCustomFieldsRequestProc> CustomFieldsRequest;

// A component that receives the events of its module while it exists: the
// latest registered is asked first. Handlers may be set at any time; they
// run in the thread that delivers the event, and a component is not
// destroyed while another thread delivers to it.
class TBugbeacon {
public:
    TBugbeacon();
    ~TBugbeacon();
    TBugbeacon(const TBugbeacon&) = delete;
    TBugbeacon& operator=(const TBugbeacon&) = delete;

    std::function<void(const TBeaconExceptionRecord&, bool&)> OnExceptionNotify;
    std::function<void(const TBeaconExceptionRecord&, TBeaconActionType, bool&)> OnExceptionActionNotify;
    std::function<void(const TBeaconExceptionRecord&, TBeaconActionType, bool&)> OnExceptionErrorNotify;
    std::function<void(const TBeaconExceptionRecord&, std::string&)> OnPasswordRequest;
    std::function<void(const TBeaconExceptionRecord&, std::string&)> OnCustomDataRequest;
    std::function<void(const TBeaconExceptionRecord&, TStringList&)> OnAttachedFilesRequest;
    std::function<void(const TBeaconExceptionRecord&, TStringList&, TStringList&)> OnCustomFieldsRequest;
};

// The handlers of another module, reached through what it exports. Each
// call changes the arguments as that module's handlers did.
class TModuleEventsLink {
public:
    virtual ~TModuleEventsLink() = default;
    virtual void ExceptionNotify(const TBeaconExceptionRecord& record, bool& handle) = 0;
    virtual void ExceptionActionNotify(const TBeaconExceptionRecord& record, TBeaconActionType action,
                                       bool& execute) = 0;
    virtual void ExceptionErrorNotify(const TBeaconExceptionRecord& record, TBeaconActionType action,
                                      bool& retry) = 0;
    virtual void PasswordRequest(const TBeaconExceptionRecord& record, std::string& password) = 0;
    virtual void CustomDataRequest(const TBeaconExceptionRecord& record, std::string& data) = 0;
    virtual void AttachedFilesRequest(const TBeaconExceptionRecord& record, TStringList& files) = 0;
    virtual void CustomFieldsRequest(const TBeaconExceptionRecord& record, TStringList& names,
                                     TStringList& values) = 0;
};

// --- Delivery ------------------------------------------------------------
// In order: the other module's link (when not null), the components from
// the latest registered, the procedure variable. Whatever one of them
// raises is swallowed and the next is asked with the values as they stand.
// The whole delivery runs through the event dispatcher.

void DeliverExceptionNotify(TModuleEventsLink* other, const TBeaconExceptionRecord& record, bool& handle);
void DeliverExceptionActionNotify(TModuleEventsLink* other, const TBeaconExceptionRecord& record,
                                  TBeaconActionType action, bool& execute);
void DeliverExceptionErrorNotify(TModuleEventsLink* other, const TBeaconExceptionRecord& record,
                                 TBeaconActionType action, bool& retry);
// The password is cut to kMaxBeaconPassword after every handler.
void DeliverPasswordRequest(TModuleEventsLink* other, const TBeaconExceptionRecord& record, std::string& password);
void DeliverCustomDataRequest(TModuleEventsLink* other, const TBeaconExceptionRecord& record, std::string& data);
void DeliverAttachedFilesRequest(TModuleEventsLink* other, const TBeaconExceptionRecord& record,
                                 TStringList& files);
void DeliverCustomFieldsRequest(TModuleEventsLink* other, const TBeaconExceptionRecord& record,
                                TStringList& names, TStringList& values);

// --- Hand-over to the thread that runs the events -------------------------

using TEventCall = std::function<void()>;
// Runs a call where the events belong and returns when it has run. Empty:
// calls run at once in the calling thread.
using TEventDispatcher = std::function<void(const TEventCall&)>;
// The exception flow sets it while a report runs in a thread of its own.
void SetEventDispatcher(TEventDispatcher dispatcher);
// Runs the call through the dispatcher; swallows what the call raises.
void DispatchEventCall(const TEventCall& call);
