/*
 * Looks up the exception being handled through the C++ ABI, finds its thrown object, and converts
 * it to Exception or std::exception when it derives from one. Outside a handler the lookups give
 * null or an empty message.
 */
#include "rt/current_exception.h"

#include <cxxabi.h>

#include <cstring>
#include <exception>

#include "rt/exception.h"

namespace {
// Adjusts a pointer to a thrown object of type `thrown` to the base `wanted`.
void* CastThrown(const std::type_info& thrown, void* object, const std::type_info& wanted) {
    void* adjusted = object;
    // Asks the target's type info whether a handler for it would catch the thrown type; on success
    // the pointer is adjusted to the base subobject.
    if (wanted.__do_catch(&thrown, &adjusted, 1)) return adjusted;
    return nullptr;
}
}  // namespace

const std::type_info* CurrentExceptionType() { return abi::__cxa_current_exception_type(); }

void* CurrentExceptionObject() {
    // With no exception in flight there is no object to read.
    if (!abi::__cxa_current_exception_type()) return nullptr;
    std::exception_ptr p = std::current_exception();
    // libstdc++'s exception_ptr is a single pointer to the thrown object.
    static_assert(sizeof(p) == sizeof(void*));
    void* object = nullptr;
    std::memcpy(&object, static_cast<const void*>(&p), sizeof object);
    return object;
}

const Exception* CurrentException() {
    const std::type_info* type = CurrentExceptionType();
    void* object = CurrentExceptionObject();
    if (!type || !object) return nullptr;
    return static_cast<const Exception*>(CastThrown(*type, object, typeid(Exception)));
}

std::string CurrentExceptionMessage() {
    const std::type_info* type = CurrentExceptionType();
    void* object = CurrentExceptionObject();
    if (!type || !object) return {};
    if (auto e = static_cast<const std::exception*>(CastThrown(*type, object, typeid(std::exception)))) return e->what();
    return {};
}
