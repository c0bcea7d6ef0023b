/*
 * Checks SYS_FILE on real files in a temporary folder. Opening creates a missing file, closing
 * deletes one that is empty, and Recreate empties a file for writing. The reading calls and CopyTo
 * all carry on from one shared position. Many tests put the SYS_FILE in a block of its own,
 * because what closing does to the disk can be checked only once the object is gone. Sharing
 * between open files, failed opens and a tree without write access are covered too, the last in a
 * child process.
 */
#include "sys/sys_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/path.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class SysFile : public ::testing::Test {
protected:
    // Path lookups are cached outside the fixture, so each test starts without the results of
    // earlier ones.
    void SetUp() override { os::ClearPathCache(); }
    // Returns a string by value, so callers keep it in a local before they pass its c_str() on.
    std::string Path(const char* name) const { return dir.File(name); }
    TempDir dir;
};

TEST_F(SysFile, MissingFileReadsEmptyAndIsGoneAfterClose)
{
    const std::string path = Path("missing.dat");
    {
        SYS_FILE file(path.c_str());
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(file.Size(), 0u);
        EXPECT_TRUE(fs::exists(path));  // created while open
        char byte = 'x';
        // Reading at the end of the file counts as a success with nothing read. The buffer is
        // still zeroed, which is why `byte` starts as 'x'.
        EXPECT_NE(file.Read(&byte, 1), 0);
        EXPECT_EQ(file.LastReadCount(), 0u);
        EXPECT_EQ(byte, 0);
    }
    EXPECT_FALSE(fs::exists(path));
}

// Deletion goes by the size at close, not by who made the file: this one was there before it was
// opened.
TEST_F(SysFile, EmptyFileIsDeletedOnClose)
{
    const std::string path = Path("empty.dat");
    WriteFileBytes(path, "");
    ASSERT_TRUE(fs::exists(path));
    { SYS_FILE file(path.c_str()); }
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(SysFile, RecreateEmptiesTheFileBeforeItIsWritten)
{
    const std::string path = Path("ten.dat");
    WriteFileBytes(path, "0123456789");
    {
        SYS_FILE file(path.c_str());
        EXPECT_EQ(file.Size(), 10u);
        file.Recreate();
        // The size drops at once, before the first write.
        EXPECT_EQ(file.Size(), 0u);
        EXPECT_EQ(file.Write("abc", 3), 1);
    }
    // Read only after the block has closed the file. None of the ten old bytes may follow the
    // three new ones.
    EXPECT_EQ(ReadFileBytes(path), "abc");

    // Recreated and left unwritten: deleted at close.
    {
        SYS_FILE file(path.c_str());
        file.Recreate();
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(SysFile, BlocksWrittenInOrderReadBackInOrder)
{
    const std::string path = Path("blocks.dat");
    {
        SYS_FILE file(path.c_str());
        file.Recreate();
        // Stored as the four bytes in memory, so it reads back equal on whatever byte order the
        // test runs.
        const uint32_t a = 0x11223344;
        EXPECT_EQ(file.Write(&a, 4), 1);
        EXPECT_EQ(file.WriteString("hearth"), 1);
        // Writing no bytes succeeds even from a null pointer and adds nothing to the size.
        EXPECT_EQ(file.Write(nullptr, 0), 1);
    }
    SYS_FILE file(path.c_str());
    // Four bytes for the number, six letters and the terminator that WriteString adds make 11.
    EXPECT_EQ(file.Size(), 11u);
    uint32_t a = 0;
    char text[20];
    // The file holds no marks between blocks, so the reads must follow the order and sizes of the
    // writes.
    EXPECT_EQ(file.ReadExact(&a, 4), 1);
    EXPECT_EQ(a, 0x11223344u);
    EXPECT_EQ(file.ReadString(text, sizeof text), 1u);
    EXPECT_STREQ(text, "hearth");
}

TEST_F(SysFile, ShortReadSucceedsZeroFilledWithTheCountRead)
{
    const std::string path = Path("forty.dat");
    WriteFileBytes(path, std::string(40, 'q'));
    SYS_FILE file(path.c_str());
    char buffer[100];
    // A pattern other than zero, so the 60 zeros after the data must have been written by Read.
    std::memset(buffer, 0x55, sizeof buffer);
    EXPECT_NE(file.Read(buffer, 100), 0);
    EXPECT_EQ(file.LastReadCount(), 40u);
    EXPECT_EQ(std::string(buffer, 40), std::string(40, 'q'));
    EXPECT_EQ(std::string(buffer + 40, 60), std::string(60, '\0'));
    // Read would succeed here with a count of 0. ReadExact fails unless it gets all the bytes
    // asked for.
    EXPECT_EQ(file.ReadExact(buffer, 1), 0);  // at the end now
}

TEST_F(SysFile, ReadString)
{
    const struct {
        const char* name;
        // Built with explicit lengths where there are zeros inside, since a plain literal would
        // end at the first one.
        std::string bytes;
        // At most capacity - 3 characters are kept, plus a terminator. With 10, the 20 letters are
        // cut to "abcdefg", and the rest is skipped up to its terminator, so the next read starts
        // at "z".
        uint16_t capacity;
        std::vector<std::string> texts;  // each read that succeeds
        bool ends_in_failure;            // the read after them gives 0
        // In each case this is also the length of the file: 20 letters, a terminator, "z" and
        // another terminator give 23.
        uint32_t position;               // where the file stands afterwards
    } cases[] = {
        {"two texts", std::string("abc\0def\0", 8), 10, {"abc", "def"}, true, 8},
        {"longest that fits", std::string("1234567\0", 8), 10, {"1234567"}, true, 8},
        {"truncated keeps capacity-3",
         std::string("abcdefghijklmnopqrst\0z\0", 23), 10, {"abcdefg", "z"}, true, 23},
        {"no terminator", "abc", 10, {}, true, 3},
        {"empty text", std::string("\0", 1), 10, {""}, true, 1},
        {"capacity 3 keeps nothing", std::string("ab\0", 3), 3, {""}, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("strings.dat");
        WriteFileBytes(path, c.bytes);
        SYS_FILE file(path.c_str());
        char buffer[64];
        for (const auto& expected : c.texts) {
            // Filled anew for each read, so that a byte written too far cannot be hidden by an
            // earlier read.
            std::memset(buffer, 0x7F, sizeof buffer);
            ASSERT_EQ(file.ReadString(buffer, c.capacity), 1u);
            EXPECT_EQ(std::string(buffer), expected);
            // With capacity 10 the last index that may be written is 7, so checking starts at 8.
            // With capacity 3 only index 0 may change.
            for (size_t i = c.capacity - 2; i < sizeof buffer; ++i) {
                ASSERT_EQ(buffer[i], 0x7F) << "wrote past capacity - 2 at " << i;
            }
        }
        if (c.ends_in_failure) {
            // Text that runs into the end of the file without a terminator fails too, and its
            // bytes are used up.
            EXPECT_EQ(file.ReadString(buffer, c.capacity), 0u);
        }
        std::vector<uint8_t> rest;
        // The position is not read directly: nothing being left means it stands at the end, which
        // is then compared through Size.
        EXPECT_TRUE(file.ReadRest(rest));
        EXPECT_TRUE(rest.empty());
        EXPECT_EQ(file.Size(), c.position);
    }
}

TEST_F(SysFile, ReadStringRefusesCapacityBelowThree)
{
    const std::string path = Path("short.dat");
    WriteFileBytes(path, std::string("a\0", 2));
    SYS_FILE file(path.c_str());
    char buffer[4] = {9, 9, 9, 9};
    // A refused read touches neither the buffer nor the position, so the next call still finds
    // "a". Its capacity of 4 leaves room for just that one character.
    for (uint16_t capacity : {0, 1, 2}) EXPECT_EQ(file.ReadString(buffer, capacity), 0u);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(file.ReadString(buffer, 4), 1u);
    EXPECT_STREQ(buffer, "a");
}

TEST_F(SysFile, ReadRestTakesWhatFollowsThePosition)
{
    const std::string path = Path("rest.dat");
    WriteFileBytes(path, "headbody");
    SYS_FILE file(path.c_str());
    char head[4];
    ASSERT_EQ(file.ReadExact(head, 4), 1);
    std::vector<uint8_t> rest;
    ASSERT_TRUE(file.ReadRest(rest));
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "body");
}

TEST_F(SysFile, PathsResolveIgnoringCase)
{
    WriteFileBytes(dir.path() / "Data" / "Misc" / "Setup.LIB", "texts");
    // Mixes the real folder path with backslashes and lower case names, none of which match the
    // disk as written.
    const std::string game_path = dir.path().string() + "\\data\\misc\\setup.lib";
    SYS_FILE file(game_path.c_str());
    EXPECT_EQ(file.Size(), 5u);
    // DiskPath gives the names as they are spelled on disk, not as they were asked for.
    EXPECT_EQ(file.DiskPath(), (dir.path() / "Data" / "Misc" / "Setup.LIB").string());
}

TEST_F(SysFile, FailedOpenReadsAndWritesNothing)
{
    // A folder, and a file below a folder that does not exist.
    fs::create_directories(dir.path() / "folder");
    for (const std::string& path : {Path("folder"), Path("nowhere/file.dat")}) {
        SCOPED_TRACE(path);
        SYS_FILE file(path.c_str());
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Size(), 0u);
        char byte = 1;
        // Unlike a read at the end of an open file this one reports failure, but the buffer is
        // zeroed all the same.
        EXPECT_EQ(file.Read(&byte, 1), 0);
        EXPECT_EQ(byte, 0);
        EXPECT_EQ(file.Write("x", 1), 0);
    }
    // Closing must not delete the folder, and opening must not create the missing one.
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

TEST_F(SysFile, ReadersShareAFileAWriterNeedsItAlone)
{
    const std::string path = Path("held.dat");
    WriteFileBytes(path, "keep me");
    {
        SYS_FILE reader(path.c_str());
        SYS_FILE other(path.c_str());
        ASSERT_TRUE(reader.IsOpen());
        ASSERT_TRUE(other.IsOpen());
        other.Recreate();  // must not empty the file under its reader
        // A refused Recreate leaves the object closed. It does not fall back to being a reader.
        EXPECT_FALSE(other.IsOpen());
        EXPECT_EQ(other.Write("x", 1), 0);
        char text[8] = {};
        EXPECT_EQ(reader.ReadExact(text, 7), 1);
        EXPECT_STREQ(text, "keep me");
    }
    EXPECT_EQ(ReadFileBytes(path), "keep me");

    SYS_FILE writer(path.c_str());
    writer.Recreate();
    ASSERT_EQ(writer.Write("new", 3), 1);
    {
        SYS_FILE reader(path.c_str());
        EXPECT_FALSE(reader.IsOpen());  // not while half-written
    }
    // Closing ends the writer's sole hold, so the reader opened next succeeds.
    writer.Close();
    EXPECT_EQ(ReadFileBytes(path), "new");
    SYS_FILE reader(path.c_str());
    EXPECT_TRUE(reader.IsOpen());
}

TEST_F(SysFile, ReopeningClosesTheFirstFile)
{
    const std::string a = Path("a.dat");
    const std::string b = Path("b.dat");
    WriteFileBytes(b, "b");
    SYS_FILE file(a.c_str());
    // Opening on an object already in use closes its current file first, with the usual deletion
    // if that file is empty.
    file.Open(b.c_str());
    EXPECT_FALSE(fs::exists(a));  // closed, and removed as empty
    EXPECT_EQ(file.Size(), 1u);
}

TEST_F(SysFile, CopyToCopiesFromThePosition)
{
    const std::string source = Path("source.dat");
    const std::string target = Path("target.dat");
    WriteFileBytes(source, "0123456789");
    // Longer than what is copied, so leftovers would show if the target were not emptied first.
    WriteFileBytes(target, "old contents that are longer");
    SYS_FILE file(source.c_str());
    char skip[3];
    ASSERT_EQ(file.ReadExact(skip, 3), 1);
    // Three bytes were read before, so the copy starts at '3' and takes seven.
    EXPECT_EQ(file.CopyTo(target.c_str()), 1u);
    EXPECT_EQ(ReadFileBytes(target), "3456789");

    const std::string empty = Path("empty.dat");
    SYS_FILE none(empty.c_str());
    // With nothing to copy, the call gives 0 and leaves the target as it was.
    EXPECT_EQ(none.CopyTo(target.c_str()), 0u);
    EXPECT_EQ(ReadFileBytes(target), "3456789");

    // Onto itself: the file being read cannot be recreated and stays whole.
    EXPECT_EQ(file.CopyTo(source.c_str()), 0u);
    EXPECT_EQ(ReadFileBytes(source), "0123456789");
}

// Runs `check` where the tree cannot be written: as an unprivileged user when
// this test runs as root (root writes through any permission bits).
int RunWithoutWriteAccess(const fs::path& root, int (*check)(const fs::path&))
{
    // Giving up root cannot be undone, so it happens in a child. A result of -1 means the child
    // could not be started or did not exit normally.
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The group goes first, because changing it needs the root rights that setuid gives away.
        // Exit code 77 says they could not be dropped, so checks must not return it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // process.
        _exit(check(root));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Gives the number of the first step that failed, or 0. A failed expectation in the child would
// not reach the parent, but an exit code does.
int CheckReadOnlyTree(const fs::path& root)
{
    const std::string existing = (root / "data" / "defs.dat").string();
    const std::string missing = (root / "data" / "none.dat").string();
    {
        SYS_FILE file(existing.c_str());
        if (!file.IsOpen() || !file.IsReadOnly()) return 1;
        char text[6] = {};
        if (!file.ReadExact(text, 5) || std::string(text) != "defs!") return 2;
        if (file.Write("x", 1) != 0) return 3;
        // Without write access Recreate fails and closes a file that could still be read a moment
        // before.
        file.Recreate();
        if (file.IsOpen() || file.Write("x", 1) != 0) return 4;
    }
    {
        // A missing file is normally created on opening. Here it cannot be, so the open itself
        // fails.
        SYS_FILE file(missing.c_str());
        if (file.IsOpen() || file.Size() != 0) return 5;
    }
    if (fs::exists(missing)) return 6;
    return 0;
}

TEST_F(SysFile, ReadOnlyTreeStillLoads)
{
    const fs::path data = dir.path() / "data";
    WriteFileBytes(data / "defs.dat", "defs!");
    // Others need execute permission on the outer folder, or the unprivileged child could not get
    // through it to the data.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(data / "defs.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const int result = RunWithoutWriteAccess(dir.path(), CheckReadOnlyTree);
    // Write access returns before the result is looked at, since the skip leaves the test early
    // and the temporary folder still has to be cleared.
    fs::permissions(data, fs::perms::owner_all);
    if (result == 77) GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileBytes(data / "defs.dat"), "defs!");
}

}  // namespace
