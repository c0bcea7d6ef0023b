// The game program crashes: the service library, loaded with it, appends a
// report beside the program and the program still dies by its signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

TEST(ProgramCrash, SegfaultOfTheGameAppendsAReportBesideTheProgram)
{
    TempDir dir;
    std::filesystem::copy(std::filesystem::path(HM_TEST_DATA_DIR) / "data", dir.path() / "data",
                          std::filesystem::copy_options::recursive);
    // A copy of the program, so that its report lands in the test's folder.
    const std::filesystem::path program = dir.path() / "hearthmoor";
    std::filesystem::copy_file(HM_PROGRAM, program);
    // The program imports the service library from its own folder.
    std::filesystem::copy_file(std::filesystem::path(HM_PROGRAM).parent_path() / "libtavo.so",
                               dir.path() / "libtavo.so");
    const std::string folder = dir.path().string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (chdir(folder.c_str()) != 0) _exit(120);
        setenv("HEARTHMOOR_BACKEND", "headless", 1);
        // The sanitizer's own handler would end the program by its own exit code.
        setenv("ASAN_OPTIONS", "handle_segv=0:detect_leaks=0", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    // Give the program time to start its systems, then crash it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(child, SIGSEGV);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the crashed program did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string report = ReadFileBytes(dir.path() / "hearthmoor.RPT");
    EXPECT_EQ(report.rfind("//=====================================================\n", 0), 0u) << report;
    EXPECT_NE(report.find("// Application : " + program.string() + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Exception code: C0000005 ACCESS_VIOLATION\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nCall stack:\n"), std::string::npos) << report;
}

} // namespace
