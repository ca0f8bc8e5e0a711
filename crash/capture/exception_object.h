#pragma once
// A thrown object as the reporter sees it: its address and its type. What
// the report says about it (class name, message, descent) comes from the
// type's RTTI, so objects of any type can be described, not only the
// runtime's Exception classes.
#include <string>
#include <string_view>
#include <typeinfo>

// A thrown object and its type (null for an exception without one).
struct TExceptionObject {
    const void* Object = nullptr;
    const std::type_info* Type = nullptr;
};

// The class name the report shows: the unqualified class name of a class
// ("EAccessViolation", "runtime_error"), the C++ spelling of other types
// ("int", "char const*"); empty without a type.
std::string ExceptionClassName(const TExceptionObject& e);

// The object's what() when its type is or derives from std::exception;
// empty otherwise.
std::string ExceptionMessage(const TExceptionObject& e);

// True when the type, or one of its first bases up the chain, has the class
// name (compared without regard to ASCII case).
bool ExceptionDescendsFrom(const TExceptionObject& e, std::string_view className);

// The object as the given base type (adjusted for multiple inheritance), or
// null when its type does not derive from it.
const void* ExceptionObjectAs(const TExceptionObject& e, const std::type_info& base);
