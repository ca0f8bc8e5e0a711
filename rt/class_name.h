#pragma once
// Class names of polymorphic objects, read from their RTTI without allocating,
// so that they can also be asked for while a crash is being reported.
#include <cstddef>
#include <string>
#include <string_view>
#include <typeinfo>

// The unqualified class name of a type ("EAbort" for ::EAbort or rt::EAbort).
// Returns an empty view when the mangled name has an unexpected form.
std::string_view ClassNameOf(const std::type_info& type);

// True when the type or one of its first bases up the chain carries the class
// name, compared without regard to ASCII letter case.
bool InheritsFromName(const std::type_info& type, std::string_view className);

// The chain of class names from the type up to its root, most derived first.
std::string ClassChainOf(const std::type_info& type, std::string_view separator = " <- ");
