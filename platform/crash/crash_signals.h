#pragma once
// The process's handler of fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGTRAP): what an unhandled-exception filter is on Windows. It runs on an
// alternate stack, hands the crash to one callback, then passes the signal on
// to the handler that was installed before.

#include <cstdint>

namespace crash {

// The exception codes that crash reports name.
enum ExceptionCode : uint32_t {
    kDatatypeMisalignment = 0x80000002,
    kBreakpoint = 0x80000003,
    kSingleStep = 0x80000004,
    kAccessViolation = 0xC0000005,
    kInPageError = 0xC0000006,
    kIllegalInstruction = 0xC000001D,
    kArrayBoundsExceeded = 0xC000008C,
    kFltDenormalOperand = 0xC000008D,
    kFltDivideByZero = 0xC000008E,
    kFltInexactResult = 0xC000008F,
    kFltInvalidOperation = 0xC0000090,
    kFltOverflow = 0xC0000091,
    kFltUnderflow = 0xC0000093,
    kIntDivideByZero = 0xC0000094,
    kIntOverflow = 0xC0000095,
    kPrivInstruction = 0xC0000096,
    kStackOverflow = 0xC00000FD,
};

struct CrashInfo {
    int signal = 0;
    int signalCode = 0;          // si_code
    uintptr_t dataAddress = 0;   // si_addr: the address that faulted
    uintptr_t instruction = 0;   // where the thread was interrupted
    uintptr_t stackPointer = 0;
    uintptr_t framePointer = 0;
    uint32_t exceptionCode = 0;
    const void* context = nullptr;  // the ucontext_t the kernel saved
};

// Runs inside the signal handler: it may use only async-signal-safe calls.
using CrashCallback = void (*)(const CrashInfo& info);

// Remembers the handlers installed before and puts ours in their place; the
// calling thread gets an alternate stack when it has none big enough. Loads
// the unwinder first. Installing again replaces the callback only.
bool InstallCrashHandlers(CrashCallback callback);
// Puts the previous handlers back.
void RemoveCrashHandlers();
bool CrashHandlersInstalled();

// The exception code of a signal, its si_code and, for SIGSEGV, whether the
// fault lies next to the stack pointer (a stack overflow).
uint32_t ExceptionCodeFor(int signal, int signalCode, uintptr_t dataAddress, uintptr_t stackPointer);

}  // namespace crash
