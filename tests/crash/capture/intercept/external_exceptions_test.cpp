/*
 * Checks how an operating-system exception record becomes a runtime exception object: each code
 * picks a class and a message, an access violation's message is built from its two parameters, and
 * a fixed set of codes counts as processor faults. Each case is checked twice, once on the object
 * MakeExternalException returns and once on the one ThrowExternalException throws. The test
 * requires both objects to have the same dynamic type, so the two calls must pick the class the
 * same way.
 */
#include "crash/capture/intercept/external_exceptions.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "rt/class_name.h"

namespace {

// Builds a record with no parameters; the default address is the one every expected message below
// quotes as 00401234.
TOsExceptionRecord Record(std::uint32_t code, std::uintptr_t address = 0x00401234) {
    TOsExceptionRecord r;
    r.Code = code;
    r.Address = address;
    return r;
}

// The two parameters an access violation carries: Information[0] is the kind of access and
// Information[1] the address touched. The tests below read 0 as read, 1 as write and 8 as execute.
TOsExceptionRecord AccessViolation(std::uintptr_t access, std::uintptr_t target) {
    TOsExceptionRecord r = Record(os_code::kAccessViolation);
    r.NumberParameters = 2;
    r.Information[0] = access;
    r.Information[1] = target;
    return r;
}

}  // namespace

TEST(ExternalExceptions, EachCodeHasItsClassAndMessage) {
    struct TCase {
        std::uint32_t Code;
        const char* Class;
        const char* Message;
    };
    const TCase cases[] = {
        {0xC0000094, "EDivByZero", "Division by zero"},
        {0xC0000095, "EIntOverflow", "Integer overflow"},
        {0xC000008C, "ERangeError", "Range check error"},
        {0xC0000096, "EPrivilege", "Privileged instruction"},
        {0xC00000FD, "EStackOverflow", "Stack overflow"},
        {0xC000013A, "EControlC", "Control-C hit"},
        {0xC000008E, "EZeroDivide", "Floating point division by zero"},
        {0xC0000091, "EOverflow", "Floating point overflow"},
        {0xC0000093, "EUnderflow", "Floating point underflow"},
        {0xC0000090, "EInvalidOp", "Invalid floating point operation"},
        {0xC000008D, "EInvalidOp", "Invalid floating point operation"},
        {0xC000001D, "EExternalException", "External exception C000001D"},
        {0xE0001234, "EExternalException", "External exception E0001234"},
    };
    // A code with no class of its own falls back to EExternalException, whose message carries the
    // code in eight hex digits. For example, C000001D gives "External exception C000001D".
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Class);
        const auto made = MakeExternalException(Record(c.Code));
        EXPECT_EQ(made->ClassName(), c.Class);
        EXPECT_EQ(made->Message(), c.Message);
        EXPECT_EQ(made->Record.Code, c.Code);
        EXPECT_EQ(made->Record.Address, 0x00401234u);
        try {
            ThrowExternalException(Record(c.Code));
        } catch (const EExternal& e) {
            // The thrown object must have the same dynamic type as the one made directly, not only
            // the same message.
            EXPECT_EQ(typeid(e), typeid(*made));
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

TEST(ExternalExceptions, AnAccessViolationSaysWhatAccessFailedWhere) {
    EXPECT_EQ(ExternalExceptionMessage(AccessViolation(0, 0)),
              "Access violation at address 00401234. Read of address 00000000");
    EXPECT_EQ(ExternalExceptionMessage(AccessViolation(1, 0x10)),
              "Access violation at address 00401234. Write of address 00000010");
    EXPECT_EQ(ExternalExceptionMessage(AccessViolation(8, 0)),
              "Access violation at address 00401234. Execute of address 00000000");
    // Without its two parameters the record says only where.
    EXPECT_EQ(ExternalExceptionMessage(Record(os_code::kAccessViolation)), "Access violation at address 00401234.");
    // The class follows from the code alone, whatever the parameters say.
    EXPECT_EQ(MakeExternalException(AccessViolation(0, 0))->ClassName(), "EAccessViolation");
}

TEST(ExternalExceptions, ProcessorFaultsAreTheCodesFaultingInstructionsRaise) {
    // Having a class does not make a code a processor fault: 0xC000013A maps to EControlC above
    // but is in the false list below.
    for (std::uint32_t code : {0xC0000005u, 0xC0000006u, 0xC000001Du, 0xC000008Cu, 0xC0000093u, 0xC0000094u,
                               0xC0000096u, 0xC00000FDu})
        EXPECT_TRUE(IsProcessorFault(code)) << std::hex << code;
    for (std::uint32_t code : {0xE0001234u, 0x40010006u, 0x406D1388u, 0x80000003u, 0x80000001u, 0xC000013Au,
                               0xC0000097u, 0x0EEDFADEu})
        EXPECT_FALSE(IsProcessorFault(code)) << std::hex << code;
}
