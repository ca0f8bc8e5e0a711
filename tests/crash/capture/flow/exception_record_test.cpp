/*
 * Tests the published exception records. TPublishedExceptionRecord publishes a record for the life
 * of its scope. The current record is the most recently published one still alive, and a report
 * counts as running while any record is published.
 */
#include "crash/capture/flow/exception_record.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ExceptionRecord, PublicationMarksARunningReportAndTheLatestLiveRecordIsCurrent) {
    // Nothing may be published when the test starts, or every later check would be off.
    ASSERT_EQ(CurrentExceptionRecord(), nullptr);
    EXPECT_FALSE(IsReportRunning());
    // With nothing published, the fallback record has address 0.
    EXPECT_EQ(CurrentOrEmptyExceptionRecord().ExceptionAddress, 0u);

    TBeaconExceptionRecord outer;
    outer.ExceptionAddress = 0x401000;
    {
        TPublishedExceptionRecord report(outer);
        EXPECT_TRUE(IsReportRunning());
        {
            TBeaconExceptionRecord inner;
            inner.ExceptionAddress = 0x10001000;
            TPublishedExceptionRecord call(inner);
            EXPECT_EQ(CurrentExceptionRecord(), &inner);
            EXPECT_EQ(CurrentOrEmptyExceptionRecord().ExceptionAddress, 0x10001000u);
        }
        // Once the inner scope ends, the outer record is current again.
        EXPECT_EQ(CurrentExceptionRecord(), &outer);
    }
    EXPECT_FALSE(IsReportRunning());
}

TEST(ExceptionRecord, ScopesEndingOutOfOrderNeverBringAnEndedRecordBack) {
    // As when a report ends while another thread's exported event call,
    // begun during it, still runs.
    TBeaconExceptionRecord report, call;
    auto reportScope = std::make_unique<TPublishedExceptionRecord>(report);
    auto callScope = std::make_unique<TPublishedExceptionRecord>(call);
    // The older scope ends first, yet the newer record stays current. When that one ends too,
    // nothing is current.
    reportScope.reset();
    EXPECT_EQ(CurrentExceptionRecord(), &call);
    callScope.reset();
    EXPECT_EQ(CurrentExceptionRecord(), nullptr);
}
