// Crash reports of processes that crash on purpose.
#include "sdk/src/base/crash_report.h"

#include <gtest/gtest.h>

#include <setjmp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/registry/registry_store.h"
#include "sdk/src/lobby/lobby_client.h"
#include "tests/sdk/service/loaded_tavo.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Both values are volatile so that they are read at run time: the compiler sees neither a constant
// bad address nor a zero divisor that it could fold or drop.
volatile uintptr_t g_unmappedAddress = 16;
volatile int g_zero = 0;

// The C name and noinline give the crash a stack frame of its own under a plain symbol; the tests
// search the reports for "HmCrashByBadWrite+".
extern "C" __attribute__((noinline)) void HmCrashByBadWrite()
{
    *reinterpret_cast<volatile int*>(g_unmappedAddress) = 1;
}

extern "C" __attribute__((noinline)) int HmCrashByDivision()
{
    // The dividend. On processors other than x86-64 the block below is left out and 7 is returned
    // without a crash, which is why the tests that divide skip themselves there.
    int quotient = 7;
#if defined(__x86_64__)
    // In machine code: the sanitizer would stop a division written in C++ first.
    const int divisor = g_zero;
    // cltd extends EAX into EDX, and idivl divides that pair by the divisor. With 0 the processor
    // traps, which Linux delivers as SIGFPE. The clobbers tell the compiler that RDX and the flags
    // change.
    asm volatile("cltd\n\tidivl %[d]" : "+a"(quotient) : [d] "r"(divisor) : "rdx", "cc");
#endif
    return quotient;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search resumes one character after the last hit, so overlapping matches count too: "aa"
    // is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class CrashReport : public ::testing::Test {
protected:
    std::string Program() const { return dir.File("game.exe"); }
    std::string Report() const { return ReadFileBytes(dir.path() / "game.RPT"); }
    TempDir dir;
};

TEST(CrashReportPath, ExtensionBecomesRptOrRptIsAppended)
{
    // The endings .exe and .config are replaced, while .so stays and gets .RPT behind it. The dot
    // in the folder v1.2 must not be taken for the start of an extension.
    struct Case {
        const char* program;
        const char* report;
    } cases[] = {
        {"/usr/games/game.exe", "/usr/games/game.RPT"},
        {"/opt/hearthmoor/hearthmoor", "/opt/hearthmoor/hearthmoor.RPT"},
        {"/opt/lib/libtavo.so", "/opt/lib/libtavo.so.RPT"},
        {"/opt/v1.2/game", "/opt/v1.2/game.RPT"},
        {"game.config", "game.RPT"},
    };
    for (const Case& c : cases) EXPECT_EQ(CrashReportPathFor(c.program), c.report) << c.program;
}

TEST(CrashReportPath, UnknownCodesAreNamedAsSuch)
{
    EXPECT_STREQ(ExceptionName(0xC0000005), "ACCESS_VIOLATION");
    EXPECT_STREQ(ExceptionName(0xC00000FD), "STACK_OVERFLOW");
    EXPECT_STREQ(ExceptionName(0x12345678), "UNKNOWN_EXCEPTION");
}

TEST_F(CrashReport, SegfaultIsReportedWithItsFunctionAndStillEndsBySigsegv)
{
    const std::string program = Program();
    // The child's exit codes tell the failures apart: 3 means that the handler could not be
    // installed, 4 that the crashing function returned. Either one makes WIFSIGNALED false, and
    // the assertion below prints the status.
    const int status = RunInChild([&] {
        if (!CrashReportInstall(program.c_str())) _exit(3);
        HmCrashByBadWrite();
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // Death by the original signal shows that writing the report does not swallow the crash or
    // turn it into an ordinary exit.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const std::string report = Report();
    // With start position 0, rfind can match only at the very beginning, so this checks how the
    // report starts.
    EXPECT_EQ(report.rfind("//=====================================================\n// Exception caught on ", 0), 0u);
    EXPECT_NE(report.find("// Application : " + program + "\n"), std::string::npos);
    EXPECT_NE(report.find("// Application Version: unknown\n\n"), std::string::npos);
    EXPECT_NE(report.find("// Memory Used in percent: "), std::string::npos);
    EXPECT_NE(report.find("Exception code: C0000005 ACCESS_VIOLATION\n"), std::string::npos);
    EXPECT_NE(report.find("\nRegisters:\nRAX:"), std::string::npos);
    EXPECT_NE(report.find("CS:RIP:"), std::string::npos);
    // The frame searches start here, so a function name printed earlier in the report cannot pass
    // for a frame.
    const size_t stack = report.find("\nCall stack:\nAddress   Frame\n");
    ASSERT_NE(stack, std::string::npos) << report;
    // The first frame is the faulting function, then its caller.
    const size_t first = report.find("HmCrashByBadWrite+", stack);
    EXPECT_NE(first, std::string::npos) << report;
    // Starting at the first hit also proves the order, the caller after the function it called.
    // The text is part of this test's name, which gtest builds into the symbol of the test body.
    EXPECT_NE(report.find("SegfaultIsReportedWithItsFunction", first), std::string::npos) << report;
    // The fault address names this program's file and a section of it.
    const size_t fault = report.find("Fault address:  ");
    ASSERT_NE(fault, std::string::npos);
    // Cut down to the one line, so that a module name or " 00:" elsewhere in the report does not
    // count.
    const std::string line = report.substr(fault, report.find('\n', fault) - fault);
    EXPECT_EQ(line.find(" 00:"), std::string::npos) << line;
    EXPECT_NE(line.find("test_sdk"), std::string::npos) << line;
}

TEST_F(CrashReport, DivisionByZeroIsNamedAndEndsBySigfpe)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the division is written for x86-64";
#endif
    const std::string program = Program();
    const int status = RunInChild([&] {
        if (!CrashReportInstall(program.c_str())) _exit(3);
        HmCrashByDivision();
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGFPE);
    const std::string report = Report();
    EXPECT_NE(report.find("Exception code: C0000094 INT_DIVIDE_BY_ZERO\n"), std::string::npos) << report;
    EXPECT_NE(report.find("HmCrashByDivision+"), std::string::npos) << report;
}

// The jump target is global because a signal handler receives nothing but the signal number.
sigjmp_buf g_recover;
int g_gameHandlerRuns = 0;

// Returning normally would run the same division again and trap again, so the handler leaves by a
// jump to the sigsetjmp call.
void GameHandlerThatRecovers(int)
{
    ++g_gameHandlerRuns;
    siglongjmp(g_recover, 1);
}

TEST_F(CrashReport, TwoCrashesAppendTwoReportsAndTheGamesHandlerStillRuns)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the division is written for x86-64";
#endif
    const std::string program = Program();
    const int status = RunInChild([&] {
        // The game's own handler was there first and survives the division.
        ::signal(SIGFPE, GameHandlerThatRecovers);
        // The order matters: a later call of signal() would replace the reporter's handler instead
        // of being the one it passes the crash on to.
        if (!CrashReportInstall(program.c_str())) _exit(3);
        // The first return is 0 and leads into the division; the handler's jump returns 1 and
        // skips it. The second argument saves the signal mask, so the jump out of the handler also
        // restores it.
        if (sigsetjmp(g_recover, 1) == 0) HmCrashByDivision();
        if (g_gameHandlerRuns != 1) _exit(5);
        HmCrashByBadWrite();
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The game handles only SIGFPE, so the second crash has no one to recover it and ends the
    // child.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string report = Report();
    // The separator line is counted once per report. Two of them prove that the second crash
    // appended to the file and did not overwrite it.
    EXPECT_EQ(Count(report, "//=====================================================\n"), 2u);
    const size_t division = report.find("INT_DIVIDE_BY_ZERO");
    const size_t access = report.find("ACCESS_VIOLATION");
    ASSERT_NE(division, std::string::npos);
    ASSERT_NE(access, std::string::npos);
    EXPECT_LT(division, access);
}

TEST_F(CrashReport, FromTheFirstLobbyClientOnReportsGoToErrorRpt)
{
    const std::string program = Program();
    const std::string folder = dir.path().string();
    const int status = RunInChild([&] {
        registry::SetFolder(registry::Root::CurrentUser, folder + "/user");
        registry::SetFolder(registry::Root::LocalMachine, folder + "/machine");
        // error.rpt is later looked for in this folder, so the child must enter it before it
        // crashes.
        if (chdir(folder.c_str()) != 0) _exit(2);
        if (!CrashReportInstall(program.c_str())) _exit(3);
        if (CrashReportPath() != folder + "/game.RPT") _exit(5);
        // Creating the client is what moves the report path: the checks before and after it leave
        // with 5 or 6 if the path is not the expected one. The client is never deleted, as the
        // crash ends the process.
        auto* client = new CLobbyClient();
        client->StopThreads();
        if (CrashReportPath() != kLobbyCrashReportPath) _exit(6);
        HmCrashByBadWrite();
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // The whole report has to go to the new path, and installing the handler must not leave a file
    // at the old one.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "game.RPT"));
    const std::string report = ReadFileBytes(dir.path() / "error.rpt");
    EXPECT_NE(report.find("ACCESS_VIOLATION"), std::string::npos);
}

TEST_F(CrashReport, LibraryLoadedByTheGameReportsToErrorRptAfterItsStartup)
{
    const std::string folder = dir.path().string();
    const int status = RunInChild([&] {
        UseSettingsFolder(dir);
        // A free port keeps the library from colliding with another process that uses the
        // configured one.
        WriteGameDataPort(FreeUdpPort());
        if (chdir(folder.c_str()) != 0) _exit(2);
        // The child never calls CrashReportInstall itself; the handling under test comes with the
        // loaded library.
        LoadedTavo tavo;
        if (!tavo.Open()) _exit(3);
        tavo.startup();
        if (!tavo.Service()) _exit(5);
        HmCrashByBadWrite();
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string report = ReadFileBytes(dir.path() / "error.rpt");
    EXPECT_NE(report.find("Exception code: C0000005 ACCESS_VIOLATION\n"), std::string::npos) << report;
    EXPECT_NE(report.find("HmCrashByBadWrite+"), std::string::npos) << report;
    // The base address is the library's own.
    EXPECT_EQ(report.find("// Base Address: 00000000"), std::string::npos) << report;
}

TEST_F(CrashReport, ReportPathThatCannotBeOpenedStillPassesTheCrashOn)
{
    // The folder "missing" is never created, so the report cannot be opened. Installing must
    // succeed all the same, otherwise the child would exit with 3.
    const std::string program = dir.File("missing/game.exe");
    const int status = RunInChild([&] {
        if (!CrashReportInstall(program.c_str())) _exit(3);
        HmCrashByBadWrite();
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

} // namespace
