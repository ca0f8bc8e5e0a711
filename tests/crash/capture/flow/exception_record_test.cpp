#include "crash/capture/flow/exception_record.h"

#include <gtest/gtest.h>

TEST(ExceptionRecord, PublicationMarksARunningReportAndAScopePutsThePreviousBack) {
    ASSERT_EQ(CurrentExceptionRecord(), nullptr);
    EXPECT_FALSE(IsReportRunning());
    EXPECT_EQ(CurrentOrEmptyExceptionRecord().ExceptionAddress, 0u);

    TBeaconExceptionRecord outer;
    outer.ExceptionAddress = 0x401000;
    PublishExceptionRecord(&outer);
    EXPECT_TRUE(IsReportRunning());
    {
        TBeaconExceptionRecord inner;
        inner.ExceptionAddress = 0x10001000;
        TPublishedExceptionRecord published(inner);
        EXPECT_EQ(CurrentExceptionRecord(), &inner);
        EXPECT_EQ(CurrentOrEmptyExceptionRecord().ExceptionAddress, 0x10001000u);
    }
    EXPECT_EQ(CurrentExceptionRecord(), &outer);
    EXPECT_EQ(PublishExceptionRecord(nullptr), &outer);
    EXPECT_FALSE(IsReportRunning());
}
