/*
 * Tests the debug log from single lines up to the log shared by the whole library.
 * MakeDebugLogLine builds a finished line, and CDebugLog writes it to sdkdebug.log in the opened
 * folder after moving older logs one number up. The LibraryLog tests go through the global
 * functions, whose level and folder come from the registry settings or from ConfigureDebugLog, so
 * that state is reset around each test. The last test reads a stack dump from the captured error
 * output.
 */
#include "sdk/src/base/debug_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/message.h"
#include "platform/registry/registry_store.h"
#include "sdk/src/base/tavo_settings.h"
#include "tests/support/temp_dir.h"

namespace {

// Number 0 is the current log; 3 gives "sdkdebug.log.3".
std::string Generation(int n)
{
    return n == 0 ? "sdkdebug.log" : "sdkdebug.log." + std::to_string(n);
}

void WriteText(CDebugLog& log, const std::string& text)
{
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    log.Write(MakeDebugLogLine("%s", text.c_str()));
}

TEST(DebugLog, RotatesThroughEightFilesAndKeepsTheNewest)
{
    TempDir dir;
    CDebugLog log;
    for (int run = 0; run < 12; ++run) {
        // Each Open rotates, even though the log is still open from the run before.
        ASSERT_EQ(log.Open(dir.path().string()), 0);
        WriteText(log, "run " + std::to_string(run));
    }
    log.Close();
    // The current log and eight before it; runs 0 to 2 are gone.
    for (int n = 0; n <= CDebugLog::kKeptLogs; ++n) {
        const std::string text = ReadFileBytes(dir.path() / Generation(n));
        // After twelve runs file n holds run 11 - n: file 0 has run 11 and file 8 has run 3. The
        // newline in the search keeps "run 1" from matching "run 11".
        EXPECT_NE(text.find("run " + std::to_string(11 - n) + "\n"), std::string::npos) << Generation(n);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / Generation(9)));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 9u);
}

TEST(DebugLog, LinesCarryTimeAndThreadAreCutAndNeverMix)
{
    const auto plain = MakeDebugLogLine("hello %d", 7);
    const std::string text(plain->text, plain->length);
    // Guards the fixed positions read below. A colon at 2 and a point at 8 fit a clock time such
    // as 12:34:56.789.
    ASSERT_GE(text.size(), 13u);
    EXPECT_EQ(text[2], ':');
    EXPECT_EQ(text[8], '.');
    EXPECT_EQ(text.substr(text.size() - 8), "hello 7\n");

    const auto long_line = MakeDebugLogLine("%s", std::string(2000, 'x').c_str());
    // The closing newline counts towards the maximum, so a line that is cut still ends as a line.
    EXPECT_EQ(long_line->length, CDebugLogLine::kMaxLength);
    EXPECT_EQ(long_line->text[long_line->length - 1], '\n');

    TempDir dir;
    CDebugLog log;
    WriteText(log, "before open");  // a closed log drops the line
    ASSERT_EQ(log.Open(dir.path().string()), 0);
    // Neither a null pointer nor a line without text may leave anything in the file; the loop
    // below fails on a line that lacks "writer ".
    log.Write(nullptr);
    auto empty = std::make_unique<CDebugLogLine>();
    log.Write(std::move(empty));
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&log, t] {
            // Each thread fills its lines with a letter of its own, so a piece of another thread's
            // line would show up.
            for (int i = 0; i < 200; ++i) log.Write(MakeDebugLogLine("writer %d %s", t, std::string(300, 'a' + t).c_str()));
        });
    for (auto& w : writers) w.join();
    log.Close();
    const std::string all = ReadFileBytes(dir.path() / "sdkdebug.log");
    EXPECT_EQ(all.find("before open"), std::string::npos);
    size_t lines = 0;
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = all.substr(start, end - start);
        const size_t at = line.find("writer ");
        ASSERT_NE(at, std::string::npos) << line;
        // The digit after "writer " selects the expected letter: "writer 2 " must be followed by
        // 300 times 'c' and nothing else.
        const char mark = static_cast<char>('a' + (line[at + 7] - '0'));
        EXPECT_EQ(line.substr(at + 9), std::string(300, mark));
        ++lines;
        start = end + 1;
    }
    // Four writers with 200 lines each, none lost.
    EXPECT_EQ(lines, 800u);
}

TEST(DebugLog, OpenInAMissingFolderReportsTheErrorAndWritesNothing)
{
    TempDir dir;
    CDebugLog log;
    // Open returns 0 or an errno value, and it does not create the folder.
    EXPECT_EQ(log.Open(dir.File("missing")), ENOENT);
    EXPECT_FALSE(log.IsOpen());
    WriteText(log, "lost");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

class LibraryLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry::SetFolder(registry::Root::CurrentUser, dir.File("user"));
        registry::SetFolder(registry::Root::LocalMachine, dir.File("machine"));
        // Drops what an earlier test left in the global log. The settings are read only on use
        // after this, so a test can still store them once SetUp is done.
        ResetDebugLog();
    }
    void TearDown() override
    {
        // The log is reset while its temporary folder still exists, since the member dir is
        // destroyed only after TearDown.
        ResetDebugLog();
        registry::ResetFolders();
        os::ClearDebugOutputSetting();
    }
    void StoreSetting(const char* name, const registry::Value& value)
    {
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(registry::Write(registry::Root::CurrentUser, kTavoSettingsKey, name, value));
    }
    std::string Log() { return ReadFileBytes(dir.path() / "logs" / "sdkdebug.log"); }

    TempDir dir;
};

TEST_F(LibraryLog, StaysClosedUnlessTheSettingAsks)
{
    EXPECT_EQ(DebugLogLevel(), TraceLevel::Off);
    ConfigureDebugLog(TraceLevel::Off, dir.File("logs"));
    DebugLogPrintf(TraceLevel::Diagnosis, "nothing");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()) || !std::filesystem::exists(dir.path() / "logs"));
}

TEST_F(LibraryLog, LevelAndFolderComeFromTheSettings)
{
    // The folder has to be there beforehand, because opening the log does not create it.
    std::filesystem::create_directories(dir.path() / "logs");
    registry::Value level;
    level.type = registry::kDword;
    // The number 1 with its lowest byte first, read back below as TraceLevel::Diagnosis.
    level.data = {1, 0, 0, 0};
    StoreSetting("Debug", level);
    registry::Value folder;
    folder.type = registry::kString;
    const std::string path = dir.File("logs");
    folder.data.assign(path.begin(), path.end());
    // The text is stored with its terminating zero.
    folder.data.push_back(0);
    StoreSetting("DebugLogFolder", folder);

    EXPECT_EQ(DebugLogLevel(), TraceLevel::Diagnosis);
    DebugLogPrintf(TraceLevel::Diagnosis, "Dispatched Function took %d ticks\n", 3);
    // Calls is a more detailed level than the stored Diagnosis, so this line must be dropped.
    DebugLogPrintf(TraceLevel::Calls, "ENTER too deep");
    const std::string text = Log();
    EXPECT_NE(text.find("Dispatched Function took 3 ticks\n"), std::string::npos);
    EXPECT_EQ(text.find("too deep"), std::string::npos);
}

TEST_F(LibraryLog, TracedCallsWriteEnterAndLeave)
{
    std::filesystem::create_directories(dir.path() / "logs");
    ConfigureDebugLog(TraceLevel::Calls, dir.File("logs"));
    os::SetDebugOutput(true);
    testing::internal::CaptureStderr();
    {
        // The constructor writes ENTER and the destructor LEAVE, so the blocks set the order of
        // the lines. The outer block must close before the captured output is fetched, or LEAVE
        // Login would be missing from it.
        CCallTrace outer("Login");
        EXPECT_EQ(CCallTrace::Depth(), 1);
        {
            // Nested: said on the debug output, and the process goes on.
            CCallTrace inner("Inner");
            EXPECT_EQ(CCallTrace::Depth(), 2);
        }
    }
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CCallTrace::Depth(), 0);
    EXPECT_NE(output.find("ENTER Login\n"), std::string::npos);
    EXPECT_NE(output.find("ENTER Inner while inside a traced call\n"), std::string::npos);
    EXPECT_NE(output.find("LEAVE Login\n"), std::string::npos);
    const std::string text = Log();
    const size_t enter = text.find("ENTER Login\n");
    const size_t leave = text.find("LEAVE Login\n");
    ASSERT_NE(enter, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(enter, text.find("LEAVE Inner\n"));
    // If LEAVE Inner were missing, find would return npos, the largest size_t. The comparison
    // above would then still hold, but this one fails.
    EXPECT_LT(text.find("LEAVE Inner\n"), leave);
}

} // namespace

namespace {

TEST(DebugStack, DumpNamesModulesAndFunctionsOfTheCallingThread)
{
    os::SetDebugOutput(true);
    testing::internal::CaptureStderr();
    DumpStack();
    const std::string output = testing::internal::GetCapturedStderr();
    os::ClearDebugOutputSetting();
    EXPECT_EQ(output.rfind("Stack:\n", 0), 0u) << output;
    EXPECT_NE(output.find("test_sdk! "), std::string::npos) << output;
    EXPECT_NE(output.find("DumpNamesModulesAndFunctions"), std::string::npos) << output;
    EXPECT_NE(output.find(" bytes\r\n"), std::string::npos) << output;
    // "Stack end.\n" is 11 characters long, so nothing may follow it.
    EXPECT_EQ(output.substr(output.size() - 11), "Stack end.\n") << output;
}

} // namespace
