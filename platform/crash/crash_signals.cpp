#include "platform/crash/crash_signals.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/crash/machine_state.h"
#include "platform/crash/stack_walk.h"

namespace crash {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
constexpr int kSignalSlots = 32;
constexpr size_t kAlternateStackBytes = 256 * 1024;
// A fault this close to the stack pointer ran off the end of the stack.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;
// How long a second crashing thread waits for the first one's report.
constexpr int kWaitForOtherSteps = 300;
constexpr long kWaitStepNs = 10 * 1000 * 1000;

std::atomic<CrashCallback> g_callback{nullptr};
struct sigaction g_previous[kSignalSlots];
bool g_installed = false;
// The thread that is writing a report, 0 when none.
std::atomic<long> g_reportingThread{0};

// The fault most recently reported, so a previous handler that returns
// without curing it does not make a report per retry.
std::atomic<uintptr_t> g_lastInstruction{0};
std::atomic<int> g_lastSignal{0};

long CurrentThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

bool IsFunction(const struct sigaction& action)
{
    if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// Faults the kernel raised for the instruction itself happen again when the
// handler returns; everything else is raised anew.
bool RepeatsOnReturn(int signal, const siginfo_t* info)
{
    return info && info->si_code > 0 && signal != SIGTRAP;
}

void PassOn(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& previous = g_previous[signal];
    if (IsFunction(previous)) {
        if (previous.sa_flags & SA_SIGINFO)
            previous.sa_sigaction(signal, info, context);
        else
            previous.sa_handler(signal);
        return;
    }
    // The default action ends the process by this very signal, so a core
    // dump or a debugger sees the original fault.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (!RepeatsOnReturn(signal, info)) raise(signal);
}

bool TakeReportTurn(long self)
{
    for (int step = 0; step < kWaitForOtherSteps; ++step) {
        long expected = 0;
        if (g_reportingThread.compare_exchange_strong(expected, self)) return true;
        // A fault inside our own report goes straight on.
        if (expected == self) return false;
        timespec pause{0, kWaitStepNs};
        nanosleep(&pause, nullptr);
    }
    return false;
}

CrashInfo DescribeCrash(int signal, const siginfo_t* info, const void* context)
{
    CrashInfo crash;
    crash.signal = signal;
    crash.signalCode = info ? info->si_code : 0;
    crash.dataAddress = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    crash.context = context;
    const Registers registers = ReadRegisters(context);
    crash.instruction = registers.rip;
    crash.stackPointer = registers.rsp;
    crash.framePointer = registers.rbp;
    crash.exceptionCode = ExceptionCodeFor(signal, crash.signalCode, crash.dataAddress, crash.stackPointer);
    return crash;
}

void OnCrashSignal(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const long self = CurrentThreadId();
    if (TakeReportTurn(self)) {
        const CrashInfo crash = DescribeCrash(signal, info, context);
        const bool repeated = g_lastSignal.load() == signal && g_lastInstruction.load() == crash.instruction &&
                              crash.instruction != 0;
        const CrashCallback callback = g_callback.load();
        if (callback && !repeated) callback(crash);
        g_lastSignal.store(signal);
        g_lastInstruction.store(crash.instruction);
        g_reportingThread.store(0);
    }
    PassOn(signal, info, context);
    errno = savedErrno;
}

void EnsureAlternateStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kAlternateStackBytes)
        return;
    void* memory = mmap(nullptr, kAlternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t ours{};
    ours.ss_sp = memory;
    ours.ss_size = kAlternateStackBytes;
    if (sigaltstack(&ours, nullptr) != 0) munmap(memory, kAlternateStackBytes);
}

bool IsOurs(int signal)
{
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
           current.sa_sigaction == OnCrashSignal;
}

}  // namespace

bool InstallCrashHandlers(CrashCallback callback)
{
    g_callback.store(callback);
    PrepareStackWalk();
    EnsureAlternateStack();
    struct sigaction ours {};
    ours.sa_sigaction = OnCrashSignal;
    // SA_NODEFER: a fault inside the handler comes back in and is passed on.
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&ours.sa_mask);
    for (int signal : kSignals) {
        // Where someone has put another handler over ours since, that one becomes the previous.
        if (IsOurs(signal)) continue;
        if (sigaction(signal, &ours, &g_previous[signal]) != 0) {
            RemoveCrashHandlers();
            return false;
        }
    }
    g_installed = true;
    return true;
}

void RemoveCrashHandlers()
{
    for (int signal : kSignals)
        if (IsOurs(signal)) sigaction(signal, &g_previous[signal], nullptr);
    g_installed = false;
}

bool CrashHandlersInstalled()
{
    return g_installed;
}

uint32_t ExceptionCodeFor(int signal, int signalCode, uintptr_t dataAddress, uintptr_t stackPointer)
{
    switch (signal) {
    case SIGSEGV: {
        const uintptr_t distance = dataAddress > stackPointer ? dataAddress - stackPointer : stackPointer - dataAddress;
        if (signalCode > 0 && stackPointer && distance < kStackOverflowReach) return kStackOverflow;
        return kAccessViolation;
    }
    case SIGBUS: return signalCode == BUS_ADRALN ? kDatatypeMisalignment : kInPageError;
    case SIGILL: return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? kPrivInstruction : kIllegalInstruction;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV: return kIntDivideByZero;
        case FPE_INTOVF: return kIntOverflow;
        case FPE_FLTDIV: return kFltDivideByZero;
        case FPE_FLTOVF: return kFltOverflow;
        case FPE_FLTUND: return kFltUnderflow;
        case FPE_FLTRES: return kFltInexactResult;
        case FPE_FLTSUB: return kArrayBoundsExceeded;
        default: return kFltInvalidOperation;
        }
    case SIGTRAP: return signalCode == TRAP_TRACE ? kSingleStep : kBreakpoint;
    default: return kAccessViolation;
    }
}

}  // namespace crash
