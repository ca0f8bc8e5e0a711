#pragma once
// Operating-system exceptions as the runtime's exception objects: each
// exception code has its EExternal descendant and its message, so that a
// processor fault can be caught like any other error.
#include <cstdint>
#include <memory>
#include <string>

#include "rt/exception.h"

// The exception codes that have a class of their own.
namespace os_code {
inline constexpr std::uint32_t kAccessViolation = 0xC0000005;
inline constexpr std::uint32_t kInPageError = 0xC0000006;
inline constexpr std::uint32_t kIllegalInstruction = 0xC000001D;
inline constexpr std::uint32_t kArrayBoundsExceeded = 0xC000008C;
inline constexpr std::uint32_t kFltDenormalOperand = 0xC000008D;
inline constexpr std::uint32_t kFltDivideByZero = 0xC000008E;
inline constexpr std::uint32_t kFltInexactResult = 0xC000008F;
inline constexpr std::uint32_t kFltInvalidOperation = 0xC0000090;
inline constexpr std::uint32_t kFltOverflow = 0xC0000091;
inline constexpr std::uint32_t kFltStackCheck = 0xC0000092;
inline constexpr std::uint32_t kFltUnderflow = 0xC0000093;
inline constexpr std::uint32_t kIntDivideByZero = 0xC0000094;
inline constexpr std::uint32_t kIntOverflow = 0xC0000095;
inline constexpr std::uint32_t kPrivilegedInstruction = 0xC0000096;
inline constexpr std::uint32_t kStackOverflow = 0xC00000FD;
inline constexpr std::uint32_t kControlCExit = 0xC000013A;
// Raised and caught by the system itself: never an error of the program.
inline constexpr std::uint32_t kDebugPrint = 0x40010006;
inline constexpr std::uint32_t kDebugPrintWide = 0x4001000A;
inline constexpr std::uint32_t kThreadNaming = 0x406D1388;
}  // namespace os_code

// True for the codes of processor faults: the ones a faulting instruction
// of the program raises, which become exceptions where they happen.
bool IsProcessorFault(std::uint32_t code);

// The message of the object made for a record, e.g. "Access violation at
// address 00401234. Write of address 00000000".
std::string ExternalExceptionMessage(const TOsExceptionRecord& record);

// A new object of the class that stands for the record's code (an
// EExternalException for a code without a class of its own).
std::unique_ptr<EExternal> MakeExternalException(const TOsExceptionRecord& record);

// Throws that object.
[[noreturn]] void ThrowExternalException(const TOsExceptionRecord& record);
