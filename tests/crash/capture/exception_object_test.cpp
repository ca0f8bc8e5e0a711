/*
 * Tests the helpers that read a thrown object from only its address and type info. They give the
 * class name, the message from what(), whether the object descends from a named class, and the
 * object viewed as a requested base. Each case builds a local object and wraps it with Of. For
 * polymorphic classes this hands the helpers the dynamic type.
 */
#include "crash/capture/exception_object.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "rt/exception.h"

namespace {

struct TPlain {
    int Value;
};

// A class whose std::exception base is not its first base: the object must
// be adjusted before what() is called.
struct TLabel {
    virtual ~TLabel() = default;
    const char* Label = "label";
};
class EMixed : public TLabel, public std::runtime_error {
public:
    EMixed() : std::runtime_error("mixed message") {}
};

// Pairs the object's address with typeid of the object, which for a polymorphic class is its
// dynamic type.
template <class T>
TExceptionObject Of(const T& object) {
    return {&object, &typeid(object)};
}

}  // namespace

// A class keeps only its unqualified name, so std::runtime_error gives "runtime_error". Non-class
// types are spelled as the cases show, and an empty object gives an empty name.
TEST(ExceptionObject, NamesAClassWithoutItsNamespacesAndOtherTypesAsCxxSpellsThem) {
    const EAccessViolation av("x");
    const std::runtime_error runtime("x");
    const std::bad_alloc badAlloc;
    const int number = 7;
    const char* text = "text";
    const TPlain plain{1};
    EXPECT_EQ(ExceptionClassName(Of(av)), "EAccessViolation");
    EXPECT_EQ(ExceptionClassName(Of(runtime)), "runtime_error");
    EXPECT_EQ(ExceptionClassName(Of(badAlloc)), "bad_alloc");
    EXPECT_EQ(ExceptionClassName(Of(plain)), "TPlain");
    EXPECT_EQ(ExceptionClassName(Of(number)), "int");
    // The address here is that of the pointer variable, and the type is char const*, not the
    // string it points to.
    EXPECT_EQ(ExceptionClassName({&text, &typeid(text)}), "char const*");
    EXPECT_EQ(ExceptionClassName({}), "");
}

TEST(ExceptionObject, TheMessageIsWhatWhereThereIsOne) {
    const Exception e("the message");
    const std::runtime_error runtime("runtime text");
    const std::bad_alloc badAlloc;
    const int number = 7;
    const EMixed mixed;
    EXPECT_EQ(ExceptionMessage(Of(e)), "the message");
    EXPECT_EQ(ExceptionMessage(Of(runtime)), "runtime text");
    // The text of bad_alloc's what() varies by library, so the expected value is taken from the
    // object itself.
    EXPECT_EQ(ExceptionMessage(Of(badAlloc)), badAlloc.what());
    EXPECT_EQ(ExceptionMessage(Of(mixed)), "mixed message");
    // An object with no what(), or no object at all, gives an empty message.
    EXPECT_EQ(ExceptionMessage(Of(number)), "");
    EXPECT_EQ(ExceptionMessage({}), "");
}

TEST(ExceptionObject, DescentAndBasesFollowTheType) {
    const EDivByZero div("x");
    const EMixed mixed;
    EXPECT_TRUE(ExceptionDescendsFrom(Of(div), "EIntError"));
    // The ancestor name is matched regardless of case.
    EXPECT_TRUE(ExceptionDescendsFrom(Of(div), "eexternal"));
    EXPECT_FALSE(ExceptionDescendsFrom(Of(div), "EAbort"));
    // The result is compared with static_cast, so it must be the pointer adjusted to that base.
    EXPECT_EQ(ExceptionObjectAs(Of(div), typeid(Exception)), static_cast<const Exception*>(&div));
    EXPECT_EQ(ExceptionObjectAs(Of(mixed), typeid(std::exception)), static_cast<const std::exception*>(&mixed));
    EXPECT_EQ(ExceptionObjectAs(Of(mixed), typeid(Exception)), nullptr);
}
