// The signal layer under crash reports: handlers, exception codes, address
// descriptions and the formatting a handler may use.
#include "platform/crash/crash_signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/crash/module_info.h"
#include "platform/crash/report_file.h"
#include "platform/crash/safe_format.h"
#include "platform/crash/stack_walk.h"
#include "tests/support/child_process.h"

// C linkage keeps the symbol unmangled, so the lookup below can compare it with the plain name,
// and noinline keeps a separate body with an address of its own.
extern "C" __attribute__((noinline)) int HmCrashLayerKnownFunction(int value)
{
    // The empty asm is a barrier to the optimiser, which may otherwise drop calls to a function
    // without side effects.
    asm volatile("" ::: "memory");
    return value * 3 + 1;
}

namespace {

TEST(SafeFormat, FormatsLikePrintfIntoFixedBuffers)
{
    // The result is held as a std::string because all rows format into the same buffer: each comma
    // expression fills b, and the copy is taken before the next row overwrites it.
    struct Case {
        std::string got;
        const char* want;
    };
    char b[64];
    const Case cases[] = {
        {(crash::SafeFormat(b, sizeof b, "%08X %s", 0xC0000005u, "ACCESS_VIOLATION"), b), "C0000005 ACCESS_VIOLATION"},
        {(crash::SafeFormat(b, sizeof b, "%02X:%08lX", 1u, 0x1234ul), b), "01:00001234"},
        {(crash::SafeFormat(b, sizeof b, "%d %d %u", -42, 0, 7u), b), "-42 0 7"},
        {(crash::SafeFormat(b, sizeof b, "%5d|%%|%c|%3s", 12, 'x', "ab"), b), "   12|%|x| ab"},
        {(crash::SafeFormat(b, sizeof b, "%lu %zu", 18446744073709551615ul, size_t{9}), b), "18446744073709551615 9"},
        {(crash::SafeFormat(b, 6, "%s", "truncated"), b), "trunc"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    // The return value counts the characters written, not those wanted as with snprintf: a size of
    // 6 leaves room for 5 and the terminator.
    EXPECT_EQ(crash::SafeFormat(b, 6, "%s", "truncated"), 5u);
    EXPECT_EQ(crash::SafeCopy(b, 4, "abcdef"), 3u);
    EXPECT_STREQ(b, "abc");
}

TEST(SafeFormat, CtimeTextMatchesTheCLibrary)
{
    // Among these are the epoch itself, 29 February 2000 (951782400) and the last second of 2099
    // (4102444799).
    const time_t times[] = {0, 951782400, 1700000000, 2000000000, 4102444799};
    // The last offset is -19800 seconds, so with time 0 the local time is negative and falls on 31
    // December 1969.
    const long offsets[] = {0, 3600, -5 * 3600 - 1800};
    for (time_t when : times)
        for (long offset : offsets) {
            // The expected text comes from shifting the time and formatting it as UTC, so the time
            // zone of the machine plays no part.
            const time_t shifted = when + offset;
            tm utc{};
            gmtime_r(&shifted, &utc);
            char want[64];
            asctime_r(&utc, want);
            // Exactly the ctime length: 24 characters, a newline and the terminator.
            char got[26];
            crash::FormatCtime(when, offset, got);
            EXPECT_STREQ(got, want) << when << " " << offset;
        }
}

TEST(CrashSignals, SignalsAndCodesGiveTheExceptionCodes)
{
    struct Case {
        int signal, code;
        uintptr_t address, stack;
        uint32_t want;
    };
    // The address and stack columns matter for SIGSEGV: 0x7ffcfff8 lies 8 bytes below the stack
    // pointer 0x7ffd0000 and counts as stack overflow, while address 0 is far from it and stays an
    // access violation.
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, 0x7ffd0000, crash::kAccessViolation},
        {SIGSEGV, SEGV_ACCERR, 0x7ffcfff8, 0x7ffd0000, crash::kStackOverflow},
        {SIGSEGV, SI_USER, 0, 0x7ffd0000, crash::kAccessViolation},
        {SIGFPE, FPE_INTDIV, 0, 0, crash::kIntDivideByZero},
        {SIGFPE, FPE_INTOVF, 0, 0, crash::kIntOverflow},
        {SIGFPE, FPE_FLTDIV, 0, 0, crash::kFltDivideByZero},
        {SIGFPE, FPE_FLTINV, 0, 0, crash::kFltInvalidOperation},
        {SIGILL, ILL_ILLOPC, 0, 0, crash::kIllegalInstruction},
        {SIGILL, ILL_PRVOPC, 0, 0, crash::kPrivInstruction},
        {SIGBUS, BUS_ADRALN, 0, 0, crash::kDatatypeMisalignment},
        {SIGBUS, BUS_ADRERR, 0, 0, crash::kInPageError},
        {SIGTRAP, TRAP_BRKPT, 0, 0, crash::kBreakpoint},
        {SIGTRAP, TRAP_TRACE, 0, 0, crash::kSingleStep},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crash::ExceptionCodeFor(c.signal, c.code, c.address, c.stack), c.want)
            << c.signal << " " << c.code;
}

TEST(CrashSignals, AddressesAreNamedByModuleSectionAndFunction)
{
    crash::NoteProgramPath();
    // Two bytes past the entry, so the lookup has to find the function that contains the address
    // and report a displacement of 2.
    const auto address = reinterpret_cast<uintptr_t>(&HmCrashLayerKnownFunction) + 2;
    crash::AddressInfo info;
    ASSERT_TRUE(crash::DescribeAddress(address, info));
    EXPECT_STREQ(info.module, crash::ProgramPath());
    EXPECT_GT(info.section, 0u);
    EXPECT_STREQ(info.symbol, "HmCrashLayerKnownFunction");
    EXPECT_EQ(info.displacement, 2u);

    crash::AddressInfo nowhere;
    // Address 16 belongs to no module, so the call fails and the section stays 0.
    EXPECT_FALSE(crash::DescribeAddress(16, nowhere));
    EXPECT_EQ(nowhere.section, 0u);
}

TEST(CrashSignals, CurrentStackStartsAtTheCaller)
{
    uintptr_t addresses[8];
    const size_t n = crash::CurrentStack(addresses, 8);
    ASSERT_GT(n, 1u);
    crash::AddressInfo info;
    // A return address points behind its call, possibly into the next function. One byte less lies
    // inside the call instruction.
    ASSERT_TRUE(crash::DescribeAddress(addresses[0] - 1, info));
    // The symbol may be mangled, so only part of it is looked for.
    EXPECT_NE(std::string(info.symbol).find("CurrentStackStartsAtTheCaller"), std::string::npos) << info.symbol;
}

int g_callbackSignal = 0;
void NoteSignal(const crash::CrashInfo& info)
{
    g_callbackSignal = info.signal;
}

// Volatile makes the compiler load the address at run time, so it cannot see a constant bad
// pointer and drop or change the store.
volatile uintptr_t g_unmappedAddress = 16;

void FaultInsideTheHandler(const crash::CrashInfo&)
{
    *reinterpret_cast<volatile int*>(g_unmappedAddress) = 1;
}

void ChildOwnHandler(int)
{
    // _exit may be called in a signal handler and skips the exit handlers. The status 42 differs
    // from the failure codes the child bodies use.
    _exit(42);
}

TEST(CrashSignals, CrashReachesTheCallbackThenThePreviousHandler)
{
    // The child's own handler must be in place before the install, which can then keep it as the
    // previous one. Status 3 means the install failed, 4 that raise returned.
    const int status = RunInChild([] {
        ::signal(SIGSEGV, ChildOwnHandler);
        if (!crash::InstallCrashHandlers(NoteSignal)) _exit(3);
        raise(SIGSEGV);
        _exit(4);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 42);
}

TEST(CrashSignals, RaisedSignalWithDefaultActionStillEndsTheProcess)
{
    const int status = RunInChild([] {
        if (!crash::InstallCrashHandlers(NoteSignal)) _exit(3);
        // A raised signal has no faulting instruction to run again, so merely returning from the
        // handler would carry on to _exit(4).
        raise(SIGILL);
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGILL);
}

TEST(CrashSignals, FaultInsideTheHandlerGoesStraightToThePreviousHandler)
{
    const int status = RunInChild([] {
        if (!crash::InstallCrashHandlers(FaultInsideTheHandler)) _exit(3);
        // SIGBUS starts the handler and its callback faults with SIGSEGV, so the final signal
        // tells which of the two ended the process.
        raise(SIGBUS);
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The nested fault passes on first: the process ends by it.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

TEST(CrashSignals, RemovingPutsThePreviousHandlersBack)
{
    const int status = RunInChild([] {
        ::signal(SIGFPE, ChildOwnHandler);
        if (!crash::InstallCrashHandlers(NoteSignal) || !crash::CrashHandlersInstalled()) _exit(3);
        struct sigaction now {};
        // With a null new action sigaction only reads the current one.
        sigaction(SIGFPE, nullptr, &now);
        // signal() installs a handler without SA_SIGINFO, so the flag shows that the crash layer
        // has replaced it.
        if (!(now.sa_flags & SA_SIGINFO)) _exit(5);
        crash::RemoveCrashHandlers();
        sigaction(SIGFPE, nullptr, &now);
        if (now.sa_handler != ChildOwnHandler || crash::CrashHandlersInstalled()) _exit(6);
        stack_t alternate{};
        // The alternate signal stack is expected to remain enabled after removal.
        if (sigaltstack(nullptr, &alternate) != 0 || (alternate.ss_flags & SS_DISABLE)) _exit(7);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
