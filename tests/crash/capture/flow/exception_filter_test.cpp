/*
 * Tests FindFilterEntry, which compares an exception's class and ancestors against a class list
 * and picks the message at the same index in a parallel message list. The search stops at the
 * first listed class that matches.
 */
#include "crash/capture/flow/exception_filter.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "rt/exception.h"

namespace {
// Pairs the exception's address with its dynamic type.
template <class E>
TExceptionObject Of(const E& e) {
    return {&e, &typeid(e)};
}
}  // namespace

TEST(ExceptionFilter, TheFirstListedClassTheExceptionIsOrDescendsFromPicksTheMessage) {
    const EDivByZero divide("x");
    const EConvertError convert("y");
    const std::runtime_error plain("z");
    struct Case {
        TExceptionObject Object;
        std::vector<std::string> Classes, Messages;
        bool Found;
        std::string Message;
    };
    // Matching ignores case and the spaces around a listed name. A matched class with no message
    // at its index still gives Found with an empty message, and an empty class list finds nothing.
    const Case cases[] = {
        {Of(divide), {"EDivByZero"}, {"Not by zero"}, true, "Not by zero"},
        {Of(divide), {"eintERROR"}, {"An ancestor, any case"}, true, "An ancestor, any case"},
        {Of(divide), {"EConvertError", "EExternal", "Exception"}, {"a", "b", "c"}, true, "b"},  // list order
        {Of(divide), {"EAccessViolation"}, {"no"}, false, ""},
        {Of(convert), {"EConvertError"}, {}, true, ""},  // no message: nothing shown, still no report
        {Of(convert), {"  EConvertError "}, {""}, true, ""},
        {Of(plain), {"runtime_error"}, {"std"}, true, "std"},
        {Of(plain), {}, {}, false, ""},
    };
    for (const Case& c : cases) {
        // Both lists are wrapped as TStringList, index for index.
        const TFilterEntry e = FindFilterEntry(c.Object, TStringList(c.Classes), TStringList(c.Messages));
        EXPECT_EQ(e.Found, c.Found) << ExceptionClassName(c.Object) << " " << c.Classes.size();
        EXPECT_EQ(e.Message, c.Message);
    }
}
