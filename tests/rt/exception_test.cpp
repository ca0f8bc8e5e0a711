/*
 * Checks the run-time naming of the exception hierarchy: ClassName and ClassChainOf come from the
 * C++ type, InheritsFrom matches names up that chain, and CurrentException reads the exception
 * being handled.
 */
#include "rt/exception.h"

#include <gtest/gtest.h>

#include "rt/class_name.h"
#include "rt/current_exception.h"

namespace inner {
// A derived class inside a namespace shows that names lose their namespace.
class ECustom : public EAccessViolation {
public:
    using EAccessViolation::EAccessViolation;
};
}  // namespace inner

TEST(Exception, ClassNamesComeFromTheTypeWithoutNamespaces) {
    EXPECT_EQ(EAbort("x").ClassName(), "EAbort");
    EXPECT_EQ(inner::ECustom("x").ClassName(), "ECustom");
    EXPECT_EQ(ClassNameOf(typeid(std::exception)), "exception");
    EXPECT_EQ(ClassChainOf(typeid(inner::ECustom)), "ECustom <- EAccessViolation <- EExternal <- Exception <- exception");
}

TEST(Exception, DescentIsDecidedByClassNameUpTheChain) {
    inner::ECustom e("boom");
    EXPECT_TRUE(e.InheritsFrom("ECustom"));
    // Names compare without regard to case and only as whole names, so "EExternalException" below
    // does not match.
    EXPECT_TRUE(e.InheritsFrom("eexternal"));
    EXPECT_TRUE(e.InheritsFrom("Exception"));
    EXPECT_FALSE(e.InheritsFrom("EAbort"));
    EXPECT_FALSE(e.InheritsFrom("EExternalException"));
    EXPECT_TRUE(EWriteError("x").InheritsFrom("EStreamError"));
}

TEST(Exception, TheCurrentExceptionIsReadInsideItsHandlerWithoutARethrow) {
    EXPECT_EQ(CurrentException(), nullptr);
    try {
        throw inner::ECustom("inside");
    } catch (...) {
        const Exception* e = CurrentException();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Message(), "inside");
        EXPECT_EQ(e->ClassName(), "ECustom");
        EXPECT_EQ(CurrentExceptionMessage(), "inside");
        try {
            throw 42;
        } catch (...) {
            // An int is not an Exception, so only the raw object is reachable. After the inner
            // handler ends, the outer exception is current again.
            EXPECT_EQ(CurrentException(), nullptr);
            EXPECT_EQ(*static_cast<int*>(CurrentExceptionObject()), 42);
        }
        EXPECT_EQ(CurrentException(), e);  // back to the outer one
    }
    try {
        throw std::runtime_error("plain");
    } catch (...) {
        // A standard exception is not an Exception, yet it still gives its message.
        EXPECT_EQ(CurrentException(), nullptr);
        EXPECT_EQ(CurrentExceptionMessage(), "plain");
    }
}
