#pragma once
// What the C++ runtime (libstdc++) keeps in front of each _Unwind_Exception
// it raises: the header of __cxa_exception, whose layout its ABI fixes. A
// dependent exception (std::rethrow_exception) has the same layout with the
// primary object in place of the type.
#include <unwind.h>

#include <cstddef>
#include <typeinfo>

#include "crash/capture/exception_object.h"

struct TCxaHeader {
    const std::type_info* ExceptionType;  // a dependent exception: its primary object
    void (*ExceptionDestructor)(void*);
    void (*UnexpectedHandler)();
    void (*TerminateHandler)();
    TCxaHeader* NextException;
    int HandlerCount;
    // Left by the search phase: positive for a catch clause, zero or
    // negative for a frame that would end the program.
    int HandlerSwitchValue;
    const unsigned char* ActionRecord;
    const unsigned char* LanguageSpecificData;
    _Unwind_Ptr CatchTemp;
    void* AdjustedPtr;
    _Unwind_Exception UnwindHeader;
};

inline constexpr _Unwind_Exception_Class kGnuCxxException = 0x474e5543432b2b00ull;           // "GNUCC++\0"
inline constexpr _Unwind_Exception_Class kGnuCxxDependentException = 0x474e5543432b2b01ull;  // "GNUCC++\1"

inline bool IsCxxException(const _Unwind_Exception* e) {
    return e->exception_class == kGnuCxxException || e->exception_class == kGnuCxxDependentException;
}

inline TCxaHeader* CxaHeaderOf(_Unwind_Exception* e) {
    return reinterpret_cast<TCxaHeader*>(reinterpret_cast<char*>(e) - offsetof(TCxaHeader, UnwindHeader));
}

// The thrown object and its type; empty for an exception of another language.
inline TExceptionObject ThrownObjectOf(_Unwind_Exception* e) {
    if (e->exception_class == kGnuCxxException) return {e + 1, CxaHeaderOf(e)->ExceptionType};
    if (e->exception_class == kGnuCxxDependentException) {
        const void* primary = CxaHeaderOf(e)->ExceptionType;
        const TCxaHeader* header = static_cast<const TCxaHeader*>(primary) - 1;
        return {primary, header->ExceptionType};
    }
    return {};
}
