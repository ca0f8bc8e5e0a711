/*
 * Converts thread records to and from a fixed-layout struct passed between modules of the process.
 * ToExchange points into the record's own stack copy instead of copying it, so the struct can be
 * used only while that copy is alive. FromExchange copies the bytes into a new shared vector and
 * checks Size first.
 */
#include "crash/capture/threads/thread_exchange.h"

#include <algorithm>
#include <cstring>

TThreadRecordExchange ToExchange(const TThreadRecord& record) {
    // Value-initialised, so unset fields and the unused tail of ClassName are zero.
    TThreadRecordExchange e{};
    // The receiver rejects any struct whose Size differs from its own.
    e.Size = sizeof e;
    e.ThreadId = record.ThreadId;
    e.Handle = record.Handle;
    e.CallingThreadId = record.CallingThreadId;
    e.Priority = record.Priority;
    e.ThreadObject = record.ThreadObject;
    e.StackBase = record.StackBase;
    e.OriginalExecute = record.OriginalExecute;
    e.OriginalRoutine = record.OriginalRoutine;
    e.OriginalStartAddress = record.OriginalStartAddress;
    e.Parameter = record.Parameter;
    if (record.StackCopy && !record.StackCopy->empty()) {
        e.StackCopySize = static_cast<std::uint32_t>(record.StackCopy->size());
        e.StackCopy = record.StackCopy->data();
    }
    // One byte is kept for the terminator, so a name longer than the array loses its tail.
    const std::size_t n = std::min(record.ClassName.size(), sizeof e.ClassName - 1);
    std::memcpy(e.ClassName, record.ClassName.data(), n);
    e.ClassName[n] = '\0';
    return e;
}

bool FromExchange(const TThreadRecordExchange* e, std::size_t maxStackCopy, TThreadRecord& record) {
    if (!e || e->Size != sizeof *e) return false;
    TThreadRecord r;
    r.ThreadId = e->ThreadId;
    r.Handle = e->Handle;
    r.CallingThreadId = e->CallingThreadId;
    r.Priority = e->Priority;
    r.ThreadObject = e->ThreadObject;
    r.StackBase = e->StackBase;
    // Never called here: kept as what the sender told.
    r.OriginalExecute = const_cast<void*>(e->OriginalExecute);
    r.OriginalRoutine = const_cast<void*>(e->OriginalRoutine);
    r.OriginalStartAddress = const_cast<void*>(e->OriginalStartAddress);
    r.Parameter = e->Parameter;
    if (e->StackCopy && e->StackCopySize) {
        // A copy longer than maxStackCopy is cut to that many bytes.
        const std::size_t n = std::min<std::size_t>(e->StackCopySize, maxStackCopy);
        r.StackCopy = std::make_shared<const std::vector<std::uint8_t>>(e->StackCopy, e->StackCopy + n);
    }
    // The search stops at the end of the array, so a name with no terminator is read up to the
    // array's length.
    r.ClassName.assign(e->ClassName, std::find(e->ClassName, e->ClassName + sizeof e->ClassName, '\0'));
    r.Shared = true;
    // `record` is written only here, so on false it is left as it was.
    record = std::move(r);
    return true;
}
