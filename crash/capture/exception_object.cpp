/*
 * Describes a thrown object from its std::type_info through the Itanium C++ ABI. Class types are
 * recognised by a __class_type_info, names come from ClassNameOf or the demangler, and conversion
 * to a base uses the type_info's __do_catch.
 */
#include "crash/capture/exception_object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>

#include "rt/class_name.h"

namespace {
// Only class types have a type_info derived from __class_type_info; fundamental and pointer types
// do not.
bool IsClassType(const std::type_info& t) { return dynamic_cast<const abi::__class_type_info*>(&t) != nullptr; }
}  // namespace

std::string ExceptionClassName(const TExceptionObject& e) {
    if (!e.Type) return {};
    if (IsClassType(*e.Type)) {
        std::string_view name = ClassNameOf(*e.Type);
        if (!name.empty()) return std::string(name);
    }
    const char* mangled = e.Type->name();
    if (*mangled == '*') ++mangled;  // local-linkage marker
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    // When demangling fails, the raw mangled name is returned.
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

const void* ExceptionObjectAs(const TExceptionObject& e, const std::type_info& base) {
    if (!e.Type || !e.Object) return nullptr;
    // A thrown pointer is caught through the object it points to, so the
    // object itself is what __do_catch adjusts.
    void* adjusted = const_cast<void*>(e.Object);
    // With an outer level of 1, __do_catch moves the pointer to the base subobject and returns
    // false for an unrelated type.
    if (base.__do_catch(e.Type, &adjusted, 1)) return adjusted;
    return nullptr;
}

std::string ExceptionMessage(const TExceptionObject& e) {
    // Non-class types cannot derive from std::exception, so they are rejected before the
    // conversion.
    if (!e.Type || !IsClassType(*e.Type)) return {};
    if (auto* x = static_cast<const std::exception*>(ExceptionObjectAs(e, typeid(std::exception)))) return x->what();
    return {};
}

bool ExceptionDescendsFrom(const TExceptionObject& e, std::string_view className) {
    return e.Type && InheritsFromName(*e.Type, className);
}
