/*
 * Checks the conversion of exception records and string lists to and from the plain structures
 * passed between modules, and the length-prefixed password buffer. A record round-trips through
 * ToExchange and FromExchange except for its type pointer. A size mismatch or a null pointer gives
 * a default record. String lists cross through lent and handed helpers in both directions.
 */
#include "crash/report/events/event_exchange.h"

#include <gtest/gtest.h>

TEST(EventExchange, RecordCrossesAsPlainData) {
    TBeaconExceptionRecord record;
    int object = 0;
    record.ExceptionObject = {&object, &typeid(int)};
    record.ExceptionAddress = 0x401234;
    record.ThreadId = 77;
    // The report text holds an embedded NUL, and the round trip must keep all 14 bytes.
    record.ReportText = std::string("Bugbeacon\0tail", 14);
    TBeaconRecordExchange x = ToExchange(record);
    TBeaconExceptionRecord back = FromExchange(&x);
    EXPECT_EQ(back.ExceptionObject.Object, &object);
    EXPECT_EQ(back.ExceptionObject.Type, nullptr);  // another runtime's type is not ours to read
    EXPECT_EQ(back.ExceptionAddress, 0x401234u);
    EXPECT_EQ(back.ThreadId, 77u);
    EXPECT_EQ(back.ReportText, record.ReportText);

    // A sender of another layout, or none, gives nothing.
    x.Size += 4;
    // With Size changed, FromExchange returns a default record instead of reading the fields.
    EXPECT_EQ(FromExchange(&x).ExceptionAddress, 0u);
    EXPECT_EQ(FromExchange(nullptr).ThreadId, 0u);
}

TEST(EventExchange, ListsCrossBothWays) {
    TStringList list({"a.txt", "", "c d.log"});
    TLentStrings lent(list);
    EXPECT_EQ(FromExchange(*lent.Exchange()), list);

    THandedStrings handed;
    TBeaconStringsExchange out{};
    handed.Hand(TStringList({"x", "y"}), out);
    EXPECT_EQ(FromExchange(out).Lines(), (std::vector<std::string>{"x", "y"}));
    handed.Hand(TStringList(), out);
    EXPECT_EQ(FromExchange(out).Count(), 0);
    // A count of 3 with no items gives an empty list instead of a read through null.
    EXPECT_EQ(FromExchange(TBeaconStringsExchange{3, nullptr}).Count(), 0);
}

TEST(EventExchange, PasswordBuffers) {
    struct Case {
        std::size_t Length;
        std::uint32_t Size;
        std::size_t Kept;
    };
    // The length byte counts in the buffer's size; never more than 255.
    const Case cases[] = {{10, 0, 0}, {10, 1, 0}, {10, 6, 5}, {10, 11, 10}, {300, 256, 255}, {300, 1000, 255}};
    for (const Case& c : cases) {
        std::vector<unsigned char> buffer(c.Size + 8, 0xEE);
        const std::string password(c.Length, 'p');
        WritePasswordBuffer(password, buffer.data(), c.Size);
        // Every byte from size onwards must still be 0xEE, so writing stays within the given size.
        for (std::size_t i = c.Size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "written beyond " << c.Size;
        EXPECT_EQ(ReadPasswordBuffer(buffer.data(), c.Size), std::string(c.Kept, 'p')) << c.Size;
    }
    // A length byte larger than the buffer is bounded by the buffer.
    unsigned char buffer[4] = {200, 'a', 'b', 'c'};
    EXPECT_EQ(ReadPasswordBuffer(buffer, sizeof buffer), "abc");
    // A null buffer reads as an empty password.
    EXPECT_EQ(ReadPasswordBuffer(nullptr, 10), "");
}
