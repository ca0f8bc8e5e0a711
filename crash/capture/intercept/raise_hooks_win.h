#pragma once
// The C++ runtime's raise entries, hooked: __cxa_throw, __cxa_rethrow and
// std::rethrow_exception note their caller's registers; at
// _Unwind_RaiseException, which every raise passes (throws, rethrows, and
// the faults the vectored handler turns into throws), the raise is analysed
// and its capture begins; the C++ personality routine tells the capture
// which handler the unwinder's search found (or the search returns with
// none), and the capture finishes; __cxa_free_exception forgets the raises
// of a freed object.
#include <windows.h>

#include <cstdint>

#include "crash/capture/intercept/thread_state_win.h"

// The exception code under which a language raise is described to another
// module (Bugbeacon_CallGeneralRaise): flags 1 and 8 arguments, the raise's
// return address, the object, EBX, ESI, EDI, EBP, ESP and the object's type.
inline constexpr DWORD kLanguageExceptionCode = 0x0EEDFADE;
inline constexpr DWORD kLanguageRaiseArguments = 8;

// Start-up: hooks the four entries with the kit. Raises an EHookingError
// when one cannot be hooked.
void InstallRaiseHooks();

// Raise analysis for a language raise described by code, flags and
// arguments: synthesises the thread's context, records the last exception
// and the pending object, builds the first-raise stack in the main thread.
// Other codes are left alone.
void AnalyzeRaise(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments);

// Fills a context as the raising call left it: EIP the call, ESP the
// caller's stack, EAX the object, EDX the return address, ECX the raise
// register.
void SynthesizeRaiseContext(CONTEXT& context, const TRaiseSite& site, std::uint32_t raiseRegister);

// Another module's raise, forwarded to the main module (exported by name).
extern "C" __declspec(dllexport) void Bugbeacon_CallGeneralRaise(DWORD code, DWORD flags, DWORD argumentCount,
                                                                 std::uintptr_t raiseFrame,
                                                                 const ULONG_PTR* arguments);
