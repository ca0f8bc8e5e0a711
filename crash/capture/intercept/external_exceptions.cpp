/*
 * Maps an operating-system exception code to its class and its message. WithClassOf is the single
 * switch from code to class. MakeExternalException and ThrowExternalException both pass it a
 * templated lambda, so creating and throwing build the same class with the text from
 * ExternalExceptionMessage. Codes without a case of their own fall to EExternalException and the
 * message "External exception" followed by the code in hex.
 */
#include "crash/capture/intercept/external_exceptions.h"

#include "rt/strings.h"

namespace {

// Calls f.operator()<E>() with E the class that stands for the code: the
// one table of codes and classes.
template <class F>
decltype(auto) WithClassOf(std::uint32_t code, F&& f) {
    using namespace os_code;
    switch (code) {
    case kAccessViolation: return f.template operator()<EAccessViolation>();
    case kIntDivideByZero: return f.template operator()<EDivByZero>();
    case kIntOverflow: return f.template operator()<EIntOverflow>();
    case kArrayBoundsExceeded: return f.template operator()<ERangeError>();
    case kPrivilegedInstruction: return f.template operator()<EPrivilege>();
    case kStackOverflow: return f.template operator()<EStackOverflow>();
    case kControlCExit: return f.template operator()<EControlC>();
    case kFltDivideByZero: return f.template operator()<EZeroDivide>();
    case kFltOverflow: return f.template operator()<EOverflow>();
    case kFltUnderflow: return f.template operator()<EUnderflow>();
    case kFltDenormalOperand:
    case kFltInexactResult:
    case kFltInvalidOperation:
    // The four floating-point codes share EInvalidOp, matching the one message they share in
    // ExternalExceptionMessage.
    case kFltStackCheck: return f.template operator()<EInvalidOp>();
    default: return f.template operator()<EExternalException>();
    }
}

// Eight hex digits, as in "00401234".
std::string Hex8(std::uintptr_t value) { return IntToHex(value, 8); }

std::string AccessViolationMessage(const TOsExceptionRecord& r) {
    std::string text = "Access violation at address " + Hex8(r.Address) + ".";
    if (r.NumberParameters >= 2) {
        // The first parameter selects the verb: 1 gives Write, 8 gives Execute, and any other
        // value gives Read; the second is the address touched. For example, Information {1, 0}
        // adds " Write of address 00000000".
        text += r.Information[0] == 1 ? " Write" : r.Information[0] == 8 ? " Execute" : " Read";
        text += " of address " + Hex8(r.Information[1]);
    }
    return text;
}

}  // namespace

bool IsProcessorFault(std::uint32_t code) {
    using namespace os_code;
    // The range test covers every code from kArrayBoundsExceeded to kPrivilegedInstruction, which
    // includes the floating-point and integer codes that lie between them.
    return code == kAccessViolation || code == kInPageError || code == kIllegalInstruction ||
           (code >= kArrayBoundsExceeded && code <= kPrivilegedInstruction) || code == kStackOverflow;
}

std::string ExternalExceptionMessage(const TOsExceptionRecord& r) {
    using namespace os_code;
    switch (r.Code) {
    case kAccessViolation: return AccessViolationMessage(r);
    case kIntDivideByZero: return "Division by zero";
    case kIntOverflow: return "Integer overflow";
    case kArrayBoundsExceeded: return "Range check error";
    case kPrivilegedInstruction: return "Privileged instruction";
    case kStackOverflow: return "Stack overflow";
    case kControlCExit: return "Control-C hit";
    case kFltDivideByZero: return "Floating point division by zero";
    case kFltOverflow: return "Floating point overflow";
    case kFltUnderflow: return "Floating point underflow";
    case kFltDenormalOperand:
    case kFltInexactResult:
    case kFltInvalidOperation:
    case kFltStackCheck: return "Invalid floating point operation";
    default: return "External exception " + Hex8(r.Code);
    }
}

std::unique_ptr<EExternal> MakeExternalException(const TOsExceptionRecord& r) {
    return WithClassOf(r.Code, [&]<class E>() -> std::unique_ptr<EExternal> {
        return std::make_unique<E>(ExternalExceptionMessage(r), r);
    });
}

void ThrowExternalException(const TOsExceptionRecord& r) {
    WithClassOf(r.Code, [&]<class E>() { throw E(ExternalExceptionMessage(r), r); });
    // Every branch of WithClassOf throws, so control never reaches this point.
    __builtin_unreachable();
}
