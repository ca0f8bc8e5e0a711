/*
 * Checks the conversion of a thread record into a fixed-layout exchange block and back. ToExchange
 * fills the block from a TThreadRecord. FromExchange reads it back with a cap on the stack bytes,
 * marks the result shared and not owning its handle, and gives it its own copies of the name and
 * the stack bytes. An overlong name or stack is cut to fit. A null block, or one whose Size is
 * wrong, is refused and leaves the output as it was.
 */
#include "crash/capture/threads/thread_exchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TThreadRecord Sample() {
    // Static gives ThreadObject an address that outlives this function, so it can be compared
    // after the round trip.
    static int object;
    TThreadRecord r;
    r.ThreadId = 41;
    r.Handle = 0x1234;
    r.CallingThreadId = 7;
    r.Priority = -2;
    r.ThreadObject = &object;
    r.ClassName = "TWorker";
    r.StackBase = 0x500000;
    r.OriginalExecute = reinterpret_cast<void*>(0x401000);
    r.OriginalRoutine = reinterpret_cast<void*>(0x402000);
    r.OriginalStartAddress = reinterpret_cast<void*>(0x403000);
    r.Parameter = 0x9999;
    r.StackCopy = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
    return r;
}

}  // namespace

TEST(ThreadExchange, AReceivedRecordIsTheSentOneMarkedSharedWithItsOwnCopies) {
    const TThreadRecord sent = Sample();
    TThreadRecordExchange e = ToExchange(sent);
    TThreadRecord got;
    // The 1000 is the cap on copied stack bytes; the five sample bytes fit well inside it and stay
    // whole.
    ASSERT_TRUE(FromExchange(&e, 1000, got));
    EXPECT_EQ(got.ThreadId, sent.ThreadId);
    EXPECT_EQ(got.Handle, sent.Handle);
    EXPECT_EQ(got.CallingThreadId, sent.CallingThreadId);
    EXPECT_EQ(got.Priority, sent.Priority);
    EXPECT_EQ(got.ThreadObject, sent.ThreadObject);
    EXPECT_EQ(got.StackBase, sent.StackBase);
    EXPECT_EQ(got.OriginalExecute, sent.OriginalExecute);
    EXPECT_EQ(got.OriginalRoutine, sent.OriginalRoutine);
    EXPECT_EQ(got.OriginalStartAddress, sent.OriginalStartAddress);
    EXPECT_EQ(got.Parameter, sent.Parameter);
    EXPECT_EQ(got.ClassName, "TWorker");
    EXPECT_TRUE(got.Shared);
    EXPECT_FALSE(got.OwnHandle);
    ASSERT_TRUE(got.StackCopy);
    EXPECT_EQ(*got.StackCopy, *sent.StackCopy);
    // Nothing of the sender's is held: its buffers may go with its module.
    EXPECT_NE(got.StackCopy.get(), sent.StackCopy.get());
    // Overwriting the block after reading proves the name was copied out of it, not pointed at.
    std::memset(e.ClassName, 'x', sizeof e.ClassName);
    EXPECT_EQ(got.ClassName, "TWorker");
}

TEST(ThreadExchange, WhatIsTooLongIsCutAndWhatIsNotARecordIsRefused) {
    TThreadRecord sent = Sample();
    sent.ClassName = std::string(100, 'C');
    sent.StackCopy = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(50, 0xAB));
    TThreadRecordExchange e = ToExchange(sent);
    TThreadRecord got;
    ASSERT_TRUE(FromExchange(&e, 20, got));
    // The 100-character name keeps kExchangedClassNameSize - 1 characters, the field's last byte
    // going to the terminator; the 50 stack bytes are cut to the cap of 20.
    EXPECT_EQ(got.ClassName, std::string(kExchangedClassNameSize - 1, 'C'));
    EXPECT_EQ(*got.StackCopy, std::vector<std::uint8_t>(20, 0xAB));

    // A name that fills the field without its terminator stops at its end.
    std::memset(e.ClassName, 'D', sizeof e.ClassName);
    ASSERT_TRUE(FromExchange(&e, 20, got));
    EXPECT_EQ(got.ClassName, std::string(kExchangedClassNameSize, 'D'));

    // No stack copy stays none.
    TThreadRecord bare;
    e = ToExchange(bare);
    ASSERT_TRUE(FromExchange(&e, 20, got));
    EXPECT_FALSE(got.StackCopy);

    const TThreadRecord untouched = got;
    EXPECT_FALSE(FromExchange(nullptr, 20, got));
    // A Size that is not the block's own size marks the block as not a record.
    e.Size = sizeof e + 4;
    EXPECT_FALSE(FromExchange(&e, 20, got));
    // Neither refusal touched the output record.
    EXPECT_EQ(got.ThreadId, untouched.ThreadId);
}
