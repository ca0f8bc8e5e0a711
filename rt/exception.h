#pragma once
// The runtime's exception classes. Every error the program raises is an
// Exception; a class "descends from" another by class name up its chain.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

class Exception : public std::exception {
public:
    explicit Exception(std::string message = {}) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    const char* what() const noexcept override { return message_.c_str(); }

    std::string_view ClassName() const;
    bool InheritsFrom(std::string_view className) const;

private:
    std::string message_;
};

#define RT_EXCEPTION_CLASS(Name, Base) \
    class Name : public Base {         \
    public:                            \
        using Base::Base;              \
    }

// Silent exception: ends the current operation without an error display.
RT_EXCEPTION_CLASS(EAbort, Exception);
RT_EXCEPTION_CLASS(EConvertError, Exception);
// The crash reporter's own: a main thread that stopped answering, and an
// error the program reports through the reporter without raising it.
RT_EXCEPTION_CLASS(EFrozenApplication, Exception);
RT_EXCEPTION_CLASS(EBugbeaconGeneralError, Exception);
RT_EXCEPTION_CLASS(EAssertionFailed, Exception);
RT_EXCEPTION_CLASS(EStringListError, Exception);
RT_EXCEPTION_CLASS(EListError, Exception);
RT_EXCEPTION_CLASS(EInOutError, Exception);
RT_EXCEPTION_CLASS(EStreamError, Exception);
RT_EXCEPTION_CLASS(EFCreateError, EStreamError);
RT_EXCEPTION_CLASS(EFOpenError, EStreamError);
RT_EXCEPTION_CLASS(EReadError, EStreamError);
RT_EXCEPTION_CLASS(EWriteError, EStreamError);

class EOSError : public Exception {
public:
    EOSError(std::string message, std::uint32_t errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    std::uint32_t ErrorCode;
};

// What the operating system reported for a processor or system exception.
struct TOsExceptionRecord {
    std::uint32_t Code = 0;
    std::uint32_t Flags = 0;
    std::uintptr_t Address = 0;
    std::uint32_t NumberParameters = 0;
    std::uintptr_t Information[15] = {};
};

// Base of the exceptions made from operating-system exceptions.
class EExternal : public Exception {
public:
    using Exception::Exception;
    EExternal(std::string message, const TOsExceptionRecord& record) : Exception(std::move(message)), Record(record) {}
    TOsExceptionRecord Record;
};

RT_EXCEPTION_CLASS(EExternalException, EExternal);
RT_EXCEPTION_CLASS(EAccessViolation, EExternal);
RT_EXCEPTION_CLASS(EStackOverflow, EExternal);
RT_EXCEPTION_CLASS(EPrivilege, EExternal);
RT_EXCEPTION_CLASS(EControlC, EExternal);
RT_EXCEPTION_CLASS(EIntError, EExternal);
RT_EXCEPTION_CLASS(EDivByZero, EIntError);
RT_EXCEPTION_CLASS(ERangeError, EIntError);
RT_EXCEPTION_CLASS(EIntOverflow, EIntError);
RT_EXCEPTION_CLASS(EMathError, EExternal);
RT_EXCEPTION_CLASS(EInvalidOp, EMathError);
RT_EXCEPTION_CLASS(EZeroDivide, EMathError);
RT_EXCEPTION_CLASS(EOverflow, EMathError);
RT_EXCEPTION_CLASS(EUnderflow, EMathError);

// Raises the silent EAbort.
[[noreturn]] void Abort();
