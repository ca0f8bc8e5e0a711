// Processor faults and RaiseException of the program become exceptions a
// handler catches, captured where they happened.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crash/capture/intercept/capture_fields_win.h"
#include "rt/exception.h"
#include "rt/strings.h"
#include "tests/crash/capture/intercept/intercept_fixtures_win.h"

using namespace fixtures;

// The faulting instructions, each at a label of its own.
extern "C" char tarnixTestReadFault[], tarnixTestWriteFault[], tarnixTestDivideFault[];

namespace {

// Zeroes EAX and then loads through it, so the fault happens at the exported label and EAX is 0 in
// the fault's context. noinline keeps a single copy of the label.
__attribute__((noinline)) void ReadNull() {
    __asm__ volatile(
        "xorl %%eax, %%eax\n"
        ".globl _tarnixTestReadFault\n_tarnixTestReadFault:\n"
        "\tmovl (%%eax), %%eax" ::: "eax", "memory");
}

__attribute__((noinline)) void WriteNull() {
    __asm__ volatile(
        "xorl %%eax, %%eax\n"
        ".globl _tarnixTestWriteFault\n_tarnixTestWriteFault:\n"
        "\tmovl $1, (%%eax)" ::: "eax", "memory");
}

// Divides 7 by a zero ECX with EDX cleared, so the fault's context holds EAX 7, which the test
// below checks.
__attribute__((noinline)) void DivideByZero() {
    __asm__ volatile(
        "movl $7, %%eax\n\txorl %%edx, %%edx\n\txorl %%ecx, %%ecx\n"
        ".globl _tarnixTestDivideFault\n_tarnixTestDivideFault:\n"
        "\tidivl %%ecx" ::: "eax", "ecx", "edx");
}

// The volatile pointer keeps the compiler from knowing the target, so the call really jumps to
// address 0 and the fault address is 0 itself, as the case with a null At expects.
__attribute__((noinline)) void CallNull() {
    void (*volatile nowhere)() = nullptr;
    nowhere();
}

// Raises code 0xE0001234 with the two parameters 11 and 22 through the RaiseException import; the
// next test finds them again on the caught object.
__attribute__((noinline)) void RaiseCustom() {
    const ULONG_PTR arguments[2] = {11, 22};
    RaiseException(0xE0001234, 0, 2, arguments);
}

// Eight hex digits, the width the expected messages use for an address.
std::string Hex(std::uintptr_t v) { return IntToHex(v, 8); }

class FaultConversion : public TRecordingTest {};

}  // namespace

TEST_F(FaultConversion, AFaultBecomesItsExceptionWhereItHappened) {
    struct TCase {
        void (*Fault)();
        const void* At;
        const char* Class;
        std::string Message;
    };
    const TCase cases[] = {
        {&ReadNull, tarnixTestReadFault, "EAccessViolation",
         "Access violation at address " + Hex(Address(tarnixTestReadFault)) + ". Read of address 00000000"},
        {&WriteNull, tarnixTestWriteFault, "EAccessViolation",
         "Access violation at address " + Hex(Address(tarnixTestWriteFault)) + ". Write of address 00000000"},
        {&DivideByZero, tarnixTestDivideFault, "EDivByZero", "Division by zero"},
        {&CallNull, nullptr, "EAccessViolation", "Access violation at address 00000000. Execute of address 00000000"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Class + (" at " + Hex(Address(c.At))));
        // An application handler catches it by its class.
        try {
            c.Fault();
            ADD_FAILURE() << "no exception";
        } catch (const EExternal& e) {
            EXPECT_EQ(e.ClassName(), c.Class);
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_EQ(e.Record.Address, Address(c.At));
        }
        // A handler inside the application took it, so nothing is handed on, yet the capture still
        // records it as the newest exception.
        EXPECT_TRUE(Handoffs().empty());
        EXPECT_EQ(NewestException().Address, Address(c.At));

        // Only the outermost loop catches it: handed on once, with the
        // fault's own context.
        ASSERT_TRUE(LoopCatch(c.Fault));
        const auto handoffs = Handoffs();
        ASSERT_EQ(handoffs.size(), 1u);
        const THandoff& h = handoffs[0];
        EXPECT_EQ(h.ClassName, c.Class);
        EXPECT_EQ(h.Address, Address(c.At));
        // A fault is described at its own instruction, not by a return address after a call.
        EXPECT_FALSE(h.ReturnAddress);
        ASSERT_TRUE(h.HasContext);
        EXPECT_EQ(h.Context.Eip, Address(c.At));
        // Only the labelled faults set EAX themselves: DivideByZero to 7, the null read and write
        // to 0. CallNull's EAX is not checked.
        if (c.At) {
            EXPECT_EQ(h.Context.Eax, c.Fault == &DivideByZero ? 7u : 0u);
        }
        EXPECT_GT(h.SnapshotSize, 0u);
        // Clears the recorded hand-offs and processed exceptions so the next case counts from
        // zero.
        SetUp();  // a fresh record for the next case
    }
}

TEST_F(FaultConversion, ARaiseExceptionOfTheProgramBecomesAnEExternalException) {
    try {
        RaiseCustom();
        ADD_FAILURE() << "no exception";
    } catch (const EExternalException& e) {
        EXPECT_EQ(e.Record.Code, 0xE0001234u);
        EXPECT_EQ(e.Message(), "External exception E0001234");
        ASSERT_EQ(e.Record.NumberParameters, 2u);
        EXPECT_EQ(e.Record.Information[0], 11u);
        EXPECT_EQ(e.Record.Information[1], 22u);
        // The address follows the call through the import of RaiseException.
        const auto* call = reinterpret_cast<const std::uint8_t*>(e.Record.Address - 6);
        // These bytes open the call through the import that the comment above names; the record's
        // address is the point just after that six-byte call.
        EXPECT_EQ(call[0], 0xFF);
        EXPECT_EQ(call[1], 0x15);
    }
    ASSERT_TRUE(LoopCatch(&RaiseCustom));
    const auto handoffs = Handoffs();
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].ClassName, "EExternalException");
    EXPECT_TRUE(handoffs[0].ReturnAddress);
    // Unlike a fault, a raise is described by a return address, with the context's EIP five bytes
    // before it.
    EXPECT_EQ(handoffs[0].Context.Eip, handoffs[0].Address - 5);
}

TEST_F(FaultConversion, TheSystemsOwnSignallingExceptionsStayTheSystems) {
    // Debugger output is an exception the system raises and catches itself.
    OutputDebugStringA("interception test: debugger output passes");
    // An empty list shows that the interception left this code to the system's own handler.
    EXPECT_TRUE(Handoffs().empty());
}

TEST_F(FaultConversion, TheApplicationsHandlerSeesTheLastErrorFromBeforeTheCapture) {
    struct TCase {
        const char* Name;
        void (*Raise)();
    };
    const TCase cases[] = {
        {"throw", [] {
             // Each case sets the last error just before raising. Any system call the capture
             // makes afterwards would then show a different value in the handler.
             SetLastError(0x1234ABCD);
             throw EConvertError("x");
         }},
        {"fault", [] {
             SetLastError(0x1234ABCD);
             ReadNull();
         }},
        {"raise", [] {
             SetLastError(0x1234ABCD);
             RaiseCustom();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Handed on through the loop's handler...
        SetLastError(0);
        ASSERT_TRUE(LoopCatch(c.Raise));
        // LoopCatch stored GetLastError on entering its catch-all.
        EXPECT_EQ(LastErrorInLoopHandler(), 0x1234ABCDu);
        // ...or caught by the application's own.
        SetLastError(0);
        try {
            c.Raise();
        } catch (...) {
            EXPECT_EQ(GetLastError(), 0x1234ABCDu);
        }
    }
    // One hand-off per case, all through LoopCatch. The direct try in each case is an application
    // handler, so nothing is handed on from it.
    EXPECT_EQ(Handoffs().size(), 3u);
}
