/*
 * Delivers each event first to the exported handlers of the module holding the exception address,
 * then to this module's own handlers. It also exports this module's handlers so that other modules
 * can reach them. Outgoing, TExportedEventsLink turns each argument into the plain exchange forms,
 * calls the export it finds by name and turns the result back. Incoming, the extern "C" functions
 * rebuild a record of this module's own and deliver with no further link. They leave their results
 * in thread-local buffers, which hold until that thread's next call.
 */
#include "crash/report/events/events_win.h"

#include <type_traits>

#include "crash/capture/callstack/call_stack.h"
#include "crash/capture/callstack/module_info_win.h"
#include "crash/report/options_win.h"

// Each assertion ties an exported definition to the pointer form that callers cast GetProcAddress
// results to, so a signature that drifts from that form fails to compile.
static_assert(std::is_same_v<decltype(&Bugbeacon_ExceptionNotifyEvent), TBeaconExceptionNotifyExport>);
static_assert(std::is_same_v<decltype(&Bugbeacon_ExceptionActionNotifyEvent), TBeaconExceptionActionNotifyExport>);
static_assert(std::is_same_v<decltype(&Bugbeacon_ExceptionErrorNotifyEvent), TBeaconExceptionErrorNotifyExport>);
static_assert(std::is_same_v<decltype(&Bugbeacon_CustomDataRequestEvent), TBeaconCustomDataRequestExport>);
static_assert(std::is_same_v<decltype(&Bugbeacon_AttachedFilesRequestEvent), TBeaconAttachedFilesRequestExport>);
static_assert(std::is_same_v<decltype(&Bugbeacon_CustomFieldsRequestEvent), TBeaconCustomFieldsRequestExport>);
static_assert(std::is_same_v<decltype(&Bugbeacon_PasswordRequestEventEx), TBeaconPasswordRequestExExport>);
static_assert(std::is_same_v<decltype(&Bugbeacon_PasswordRequestEvent), TBeaconPasswordRequestExport>);

namespace {

// A password buffer as long as the longest password.
constexpr std::uint32_t kPasswordBufferSize = kMaxBeaconPassword + 1;

// Each call looks its export up again by name; when a module lacks the export, the arguments are
// left exactly as they were.
class TExportedEventsLink final : public TModuleEventsLink {
public:
    // Takes over one reference of the module.
    explicit TExportedEventsLink(HMODULE module) : module_(module) {}
    // Releases the reference taken in EventsLinkOfAddress; the Fire functions hold the link only
    // for the length of one delivery.
    ~TExportedEventsLink() override { FreeLibrary(module_); }
    TExportedEventsLink(const TExportedEventsLink&) = delete;
    TExportedEventsLink& operator=(const TExportedEventsLink&) = delete;

    void ExceptionNotify(const TBeaconExceptionRecord& record, bool& handle) override {
        if (auto f = Find<TBeaconExceptionNotifyExport>(kExceptionNotifyExport)) {
            TBeaconRecordExchange x = ToExchange(record);
            // The flag crosses as a byte, 0 or 1, and any nonzero byte that comes back counts as
            // true.
            std::uint8_t flag = handle;
            f(&x, &flag);
            handle = flag != 0;
        }
    }
    void ExceptionActionNotify(const TBeaconExceptionRecord& record, TBeaconActionType action,
                               bool& execute) override {
        if (auto f = Find<TBeaconExceptionActionNotifyExport>(kExceptionActionNotifyExport)) {
            TBeaconRecordExchange x = ToExchange(record);
            std::uint8_t flag = execute;
            f(&x, action, &flag);
            execute = flag != 0;
        }
    }
    void ExceptionErrorNotify(const TBeaconExceptionRecord& record, TBeaconActionType action, bool& retry) override {
        if (auto f = Find<TBeaconExceptionErrorNotifyExport>(kExceptionErrorNotifyExport)) {
            TBeaconRecordExchange x = ToExchange(record);
            std::uint8_t flag = retry;
            f(&x, action, &flag);
            retry = flag != 0;
        }
    }
    void PasswordRequest(const TBeaconExceptionRecord& record, std::string& password) override {
        auto ex = Find<TBeaconPasswordRequestExExport>(kPasswordRequestExExport);
        // The form that takes a record wins; the plain form is looked up only when the module
        // lacks it.
        auto plain = ex ? nullptr : Find<TBeaconPasswordRequestExport>(kPasswordRequestExport);
        if (!ex && !plain) return;
        // 256 bytes hold a length byte and up to 255 characters. A password already cut to
        // kMaxBeaconPassword by DeliverPasswordRequest therefore fits whole.
        unsigned char buffer[kPasswordBufferSize];
        WritePasswordBuffer(password, buffer, sizeof buffer);
        if (ex) {
            TBeaconRecordExchange x = ToExchange(record);
            ex(&x, buffer, sizeof buffer);
        } else {
            plain(buffer, sizeof buffer);
        }
        // Read back within the same buffer, whatever length byte the callee left.
        password = ReadPasswordBuffer(buffer, sizeof buffer);
    }
    void CustomDataRequest(const TBeaconExceptionRecord& record, std::string& data) override {
        if (auto f = Find<TBeaconCustomDataRequestExport>(kCustomDataRequestExport)) {
            TBeaconRecordExchange x = ToExchange(record);
            // The callee may hand back this pointer or its own text. Its own text lives in its
            // buffers only until this thread's next call into it, so it is copied at once.
            const char* text = data.c_str();
            f(&x, &text);
            data = text ? text : "";
        }
    }
    void AttachedFilesRequest(const TBeaconExceptionRecord& record, TStringList& files) override {
        if (auto f = Find<TBeaconAttachedFilesRequestExport>(kAttachedFilesRequestExport)) {
            TBeaconRecordExchange x = ToExchange(record);
            // The lent list points into files, so files stays untouched until f returns. The copy
            // afterwards reads whichever arrays the callee left in the exchange.
            TLentStrings lent(files);
            f(&x, lent.Exchange());
            files = FromExchange(*lent.Exchange());
        }
    }
    void CustomFieldsRequest(const TBeaconExceptionRecord& record, TStringList& names,
                             TStringList& values) override {
        if (auto f = Find<TBeaconCustomFieldsRequestExport>(kCustomFieldsRequestExport)) {
            TBeaconRecordExchange x = ToExchange(record);
            TLentStrings lentNames(names), lentValues(values);
            f(&x, lentNames.Exchange(), lentValues.Exchange());
            // Both results are copied before anything else calls into the module, because its
            // handed-back arrays last only until this thread's next call.
            names = FromExchange(*lentNames.Exchange());
            values = FromExchange(*lentValues.Exchange());
        }
    }

private:
    template <typename F>
    F Find(const char* name) const {
        // A missing export gives null, which every caller tests before calling.
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    HMODULE module_;
};

// What this module hands back to a caller, per calling thread (the form of
// event_exchange.h): valid until the thread's next call.
struct THandedBack {
    std::string Text;
    THandedStrings Files, Names, Values;
};
// One per thread: a second thread calling in cannot overwrite what the first is still copying.
thread_local THandedBack handedBack;

// A caller's record as this module's own, for one exported call. The
// caller's lists and options belong to its runtime: the record names this
// module's modules list and options instead, and an empty call stack.
struct TReceivedRecord {
    // FromExchange fills the plain fields; the pointers to the lists, stack and options are then
    // pointed at this module's own. Stack lives exactly as long as the record that names it.
    explicit TReceivedRecord(const TBeaconRecordExchange* exchanged) : Record(FromExchange(exchanged)) {
        Record.ModulesList = &BeaconModulesList();
        Record.CallStack = &Stack;
        Record.ModuleOptions = RunningBeaconOptions();
    }
    TBeaconStackList Stack;
    TBeaconExceptionRecord Record;
};

// Nothing may escape an exported call into a module of another runtime.
template <typename F>
void Exported(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

}  // namespace

std::unique_ptr<TModuleEventsLink> EventsLinkOfAddress(std::uintptr_t address) {
    HMODULE module = nullptr;
    // Takes a reference: the module stays while its functions run.
    if (!address || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(address),
                                        &module))
        return nullptr;
    // The exception lies in this very module, whose handlers come later in the same delivery
    // anyway. The reference just taken is dropped and no link is made, so a null is returned as it
    // is for a zero address or one outside any module.
    if (module == BeaconRunningModule()) {
        FreeLibrary(module);
        return nullptr;
    }
    return std::make_unique<TExportedEventsLink>(module);
}

void FireExceptionNotify(const TBeaconExceptionRecord& record, bool& handle) {
    // The link is a temporary that lasts until the delivery returns, keeping the module loaded
    // while its functions run.
    DeliverExceptionNotify(EventsLinkOfAddress(record.ExceptionAddress).get(), record, handle);
}

void FireExceptionActionNotify(const TBeaconExceptionRecord& record, TBeaconActionType action, bool& execute) {
    DeliverExceptionActionNotify(EventsLinkOfAddress(record.ExceptionAddress).get(), record, action, execute);
}

void FireExceptionErrorNotify(const TBeaconExceptionRecord& record, TBeaconActionType action, bool& retry) {
    DeliverExceptionErrorNotify(EventsLinkOfAddress(record.ExceptionAddress).get(), record, action, retry);
}

void FirePasswordRequest(const TBeaconExceptionRecord& record, std::string& password) {
    DeliverPasswordRequest(EventsLinkOfAddress(record.ExceptionAddress).get(), record, password);
}

void FireCustomDataRequest(const TBeaconExceptionRecord& record, std::string& data) {
    DeliverCustomDataRequest(EventsLinkOfAddress(record.ExceptionAddress).get(), record, data);
}

void FireAttachedFilesRequest(const TBeaconExceptionRecord& record, TStringList& files) {
    DeliverAttachedFilesRequest(EventsLinkOfAddress(record.ExceptionAddress).get(), record, files);
}

void FireCustomFieldsRequest(const TBeaconExceptionRecord& record, TStringList& names, TStringList& values) {
    DeliverCustomFieldsRequest(EventsLinkOfAddress(record.ExceptionAddress).get(), record, names, values);
}

extern "C" {

void Bugbeacon_ExceptionNotifyEvent(const TBeaconRecordExchange* record, std::uint8_t* handle) {
    // A null out-pointer gives the caller nothing to read back, so nothing is delivered.
    if (!handle) return;
    Exported([&] {
        TReceivedRecord received(record);
        TPublishedExceptionRecord published(received.Record);
        bool flag = *handle != 0;
        // A null link stops the delivery at this module's components and procedure variable.
        DeliverExceptionNotify(nullptr, received.Record, flag);
        *handle = flag;
    });
}

void Bugbeacon_ExceptionActionNotifyEvent(const TBeaconRecordExchange* record, std::uint32_t action,
                                          std::uint8_t* execute) {
    // An action number past atTerminating is refused before it is cast to TBeaconActionType.
    if (!execute || action > atTerminating) return;
    Exported([&] {
        TReceivedRecord received(record);
        TPublishedExceptionRecord published(received.Record);
        bool flag = *execute != 0;
        DeliverExceptionActionNotify(nullptr, received.Record, static_cast<TBeaconActionType>(action), flag);
        *execute = flag;
    });
}

void Bugbeacon_ExceptionErrorNotifyEvent(const TBeaconRecordExchange* record, std::uint32_t action,
                                         std::uint8_t* retry) {
    if (!retry || action > atTerminating) return;
    Exported([&] {
        TReceivedRecord received(record);
        TPublishedExceptionRecord published(received.Record);
        bool flag = *retry != 0;
        DeliverExceptionErrorNotify(nullptr, received.Record, static_cast<TBeaconActionType>(action), flag);
        *retry = flag;
    });
}

void Bugbeacon_CustomDataRequestEvent(const TBeaconRecordExchange* record, const char** text) {
    if (!text) return;
    Exported([&] {
        TReceivedRecord received(record);
        TPublishedExceptionRecord published(received.Record);
        // A null text counts as empty.
        std::string data = *text ? *text : "";
        DeliverCustomDataRequest(nullptr, received.Record, data);
        // The result moves into the thread's buffer, and the caller gets a pointer into it that
        // stays valid until this thread next calls one of these exports.
        handedBack.Text = std::move(data);
        *text = handedBack.Text.c_str();
    });
}

void Bugbeacon_AttachedFilesRequestEvent(const TBeaconRecordExchange* record, TBeaconStringsExchange* files) {
    if (!files) return;
    Exported([&] {
        TReceivedRecord received(record);
        TPublishedExceptionRecord published(received.Record);
        // The caller's arrays are copied in first. Hand then points *files at this thread's
        // copies, replacing the caller's arrays in the out structure.
        TStringList list = FromExchange(*files);
        DeliverAttachedFilesRequest(nullptr, received.Record, list);
        handedBack.Files.Hand(list, *files);
    });
}

void Bugbeacon_CustomFieldsRequestEvent(const TBeaconRecordExchange* record, TBeaconStringsExchange* names,
                                        TBeaconStringsExchange* values) {
    if (!names || !values) return;
    Exported([&] {
        TReceivedRecord received(record);
        TPublishedExceptionRecord published(received.Record);
        TStringList nameList = FromExchange(*names), valueList = FromExchange(*values);
        DeliverCustomFieldsRequest(nullptr, received.Record, nameList, valueList);
        handedBack.Names.Hand(nameList, *names);
        handedBack.Values.Hand(valueList, *values);
    });
}

void Bugbeacon_PasswordRequestEventEx(const TBeaconRecordExchange* record, unsigned char* buffer,
                                      std::uint32_t size) {
    // A zero size leaves no room even for the length byte.
    if (!buffer || size == 0) return;
    Exported([&] {
        TReceivedRecord received(record);
        TPublishedExceptionRecord published(received.Record);
        std::string password = ReadPasswordBuffer(buffer, size);
        DeliverPasswordRequest(nullptr, received.Record, password);
        WritePasswordBuffer(password, buffer, size);
    });
}

void Bugbeacon_PasswordRequestEvent(unsigned char* buffer, std::uint32_t size) {
    if (!buffer || size == 0) return;
    Exported([&] {
        std::string password = ReadPasswordBuffer(buffer, size);
        // The plain form carries no record, so the delivery uses CurrentOrEmptyExceptionRecord
        // instead.
        DeliverPasswordRequest(nullptr, CurrentOrEmptyExceptionRecord(), password);
        WritePasswordBuffer(password, buffer, size);
    });
}

}  // extern "C"
