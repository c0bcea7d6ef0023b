/*
 * Loads hand-built library files into a TextLibrary, fills others through Resize and SetText, and
 * checks what Get answers and what Write puts on disk. A file is a 16-bit count, a 32-bit blob
 * size, one 16-bit offset per id, then the blob of zero-terminated texts; offset 0xFFFF means that
 * the id has no text. LibBytes builds such a file, the fixture's Load stores it and reads it in,
 * and Text makes the answer comparable. Bytes written by the library are compared with the
 * hand-built form too, so a mistake shared by Read and Write still shows.
 */
#include "game/resources/text_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/path.h"
#include "sys/byte_io.h"
#include "sys/sys_file.h"
#include "tests/support/temp_dir.h"

namespace {

// A ".lib" file put together by hand, independent of TextLibrary::Write.
std::string LibBytes(const std::vector<uint16_t>& offsets, const std::string& blob,
                     uint32_t blob_size)
{
    // blob_size is written as given, not taken from blob, so a test can claim a size that the file
    // does not hold. Offsets {0} with the blob "a\0" give 2 + 4 + 2 + 2 = 10 bytes.
    ByteWriter out;
    out.U16(static_cast<uint16_t>(offsets.size()));
    out.U32(blob_size);
    for (uint16_t offset : offsets) out.U16(offset);
    out.Bytes(blob.data(), blob.size());
    return std::string(out.bytes().begin(), out.bytes().end());
}

std::string LibBytes(const std::vector<uint16_t>& offsets, const std::string& blob)
{
    return LibBytes(offsets, blob, static_cast<uint32_t>(blob.size()));
}

class TextLibraryTest : public ::testing::Test {
protected:
    // Path lookups remembered from an earlier test must not answer for files in this test's own
    // directory.
    void SetUp() override { os::ClearPathCache(); }

    // Loads a library from the given file bytes.
    void Load(const std::string& bytes)
    {
        // Each call overwrites the same file and loads into the same library, so a test that calls
        // Load twice also checks that nothing of the first load stays.
        WriteFileBytes(path_, bytes);
        library.LoadFile(path_.c_str());
    }

    std::string Text(uint16_t id) const
    {
        // A std::string cannot be built from null, and "<null>" keeps a missing text apart from an
        // empty one.
        const char* text = library.Get(id);
        return text ? text : "<null>";
    }

    // Must be declared before path_, whose initializer uses it.
    TempDir dir;
    std::string path_ = dir.File("texts.lib");
    TextLibrary library;
};

TEST_F(TextLibraryTest, SharedAndOutOfOrderOffsets)
{
    // The explicit length keeps the embedded zeros: "first" takes bytes 0 to 5, "second" bytes 6
    // to 12, so offset 12 is the closing zero.
    const std::string blob("first\0second\0", 13);
    Load(LibBytes({6, 0, 0xFFFF, 0, 12}, blob));
    ASSERT_EQ(library.Count(), 5u);
    EXPECT_EQ(Text(0), "second");
    EXPECT_EQ(Text(1), "first");
    EXPECT_EQ(library.Get(1), library.Get(3));  // one text, one pointer
    EXPECT_EQ(Text(2), "<null>");
    EXPECT_EQ(Text(4), "");  // the last zero of the blob: an empty text
    EXPECT_STREQ(library.GetOrEmpty(2), "");
    EXPECT_STREQ(library.GetOrEmpty(0), "second");
}

TEST_F(TextLibraryTest, IdsWithoutText)
{
    // The blob has 4 bytes, so 3 is the last offset inside it and 4 the first outside.
    Load(LibBytes({0, 0xFFFF, 4, 200}, std::string("abc\0", 4)));
    const struct {
        uint16_t id;
        const char* why;
    } cases[] = {
        {1, "offset 65535"},
        {2, "offset equal to the blob size"},
        {3, "offset past the blob"},
        {4, "id equal to the count"},
        {1000, "id past the count"},
        {0xFFFF, "id 65535"},
    };
    EXPECT_EQ(Text(0), "abc");
    for (const auto& c : cases) {
        EXPECT_EQ(library.Get(c.id), nullptr) << c.why;
        EXPECT_STREQ(library.GetOrEmpty(c.id), "") << c.why;
    }
}

TEST_F(TextLibraryTest, LastTextWithoutTerminatorEndsAtTheBlob)
{
    // The second text starts at 3 and the blob ends after 5 bytes with no zero, so the library
    // itself has to end the text there.
    Load(LibBytes({0, 3}, std::string("ab\0cd", 5)));
    EXPECT_EQ(Text(0), "ab");
    EXPECT_EQ(Text(1), "cd");
}

TEST_F(TextLibraryTest, TruncatedFileGivesAnEmptyLibrary)
{
    // The file has 2 + 4 + 4 + 6 = 16 bytes, so the cuts fall in the header, the offsets and the
    // blob. Losing just the final zero is refused as well, because the stored size still says 6.
    const std::string whole = LibBytes({0, 3}, std::string("ab\0cd\0", 6));
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        Load(whole.substr(0, cut));
        EXPECT_EQ(library.Count(), 0u);
        EXPECT_EQ(library.Get(0), nullptr);
    }
    // The whole file must load after all the refused ones, which shows that a failed load leaves
    // the library usable.
    Load(whole);
    EXPECT_EQ(library.Count(), 2u);
    // A blob size far beyond the file is refused before anything is allocated.
    Load(LibBytes({0}, std::string("a\0", 2), 0xFFFFFFF0u));
    EXPECT_EQ(library.Count(), 0u);
}

TEST_F(TextLibraryTest, MissingFileLeavesAnEmptyLibraryAndNoFile)
{
    const std::string missing = dir.File("none.lib");
    library.LoadFile(missing.c_str());
    EXPECT_EQ(library.Count(), 0u);
    EXPECT_EQ(library.Get(0), nullptr);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(TextLibraryTest, SetTextFillsOnlyFreeIds)
{
    ASSERT_EQ(library.Resize(4), 1u);
    EXPECT_EQ(library.SetText(1, "Hearth"), 1u);
    EXPECT_EQ(library.SetText(1, "Moor"), 0u);
    EXPECT_EQ(library.SetText(4, "past"), 0u);
    EXPECT_EQ(library.SetText(2, nullptr), 0u);
    EXPECT_EQ(library.SetText(3, ""), 1u);
    EXPECT_EQ(Text(1), "Hearth");
    EXPECT_EQ(Text(3), "");
    EXPECT_EQ(Text(0), "<null>");
    // "Hearth" takes 7 bytes with its zero and the empty text takes 1; the refused calls add
    // nothing.
    EXPECT_EQ(library.BlobSize(), 8u);
}

TEST_F(TextLibraryTest, WriteThenReadGivesTheSameTexts)
{
    ASSERT_EQ(library.Resize(3), 1u);
    ASSERT_EQ(library.SetText(2, "Town hall"), 1u);
    ASSERT_EQ(library.SetText(0, "Well"), 1u);
    {
        // The block ends this file object's life before the bytes are read back by name.
        SYS_FILE file(path_.c_str());
        file.Recreate();
        ASSERT_EQ(library.Write(file), 1u);
    }
    // The blob follows the order of the SetText calls, not of the ids: "Town hall" fills bytes 0
    // to 9, so id 0 points at 10.
    EXPECT_EQ(ReadFileBytes(path_), LibBytes({10, 0xFFFF, 0}, std::string("Town hall\0Well\0", 15)));

    TextLibrary again;
    SYS_FILE file(path_.c_str());
    ASSERT_EQ(again.Read(file), 1u);
    EXPECT_STREQ(again.Get(0), "Well");
    EXPECT_EQ(again.Get(1), nullptr);
    EXPECT_STREQ(again.Get(2), "Town hall");
}

TEST_F(TextLibraryTest, WriteReportsAFailedWrite)
{
    ASSERT_EQ(library.Resize(1), 1u);
    ASSERT_EQ(library.SetText(0, "x"), 1u);
    // No path was given, so there is nothing to write to and Write has to return 0.
    SYS_FILE closed;
    EXPECT_EQ(library.Write(closed), 0u);
}

TEST_F(TextLibraryTest, ReloadReplacesTheTexts)
{
    Load(LibBytes({0}, std::string("old\0", 4)));
    // Written directly instead of through Load, so that the library still holds "old" when Reload
    // runs.
    WriteFileBytes(path_, LibBytes({0xFFFF, 0}, std::string("new\0", 4)));
    SYS_FILE file(path_.c_str());
    ASSERT_EQ(library.Reload(file), 1u);
    EXPECT_EQ(Text(0), "<null>");
    EXPECT_EQ(Text(1), "new");
}

TEST_F(TextLibraryTest, FullTableOf65535Ids)
{
    ASSERT_EQ(library.Resize(0xFFFF), 1u);
    // Two bytes per text: 32768 texts reach offset 65534, the last one there is.
    for (uint32_t id = 0; id < 32768; ++id)
        ASSERT_EQ(library.SetText(static_cast<uint16_t>(id), "a"), 1u) << id;
    EXPECT_EQ(library.SetText(32768, "b"), 0u);  // its offset would not fit
    // This id is free and inside the table; it is refused because the blob has no offset left for
    // it.
    EXPECT_EQ(library.SetText(0xFFFE, "b"), 0u);
    {
        SYS_FILE file(path_.c_str());
        file.Recreate();
        ASSERT_EQ(library.Write(file), 1u);
    }
    TextLibrary again;
    again.LoadFile(path_.c_str());
    ASSERT_EQ(again.Count(), 0xFFFFu);
    EXPECT_EQ(again.BlobSize(), 65536u);
    EXPECT_STREQ(again.Get(32767), "a");
    // Equal texts are not merged: each "a" keeps its own two bytes, so the distance is 32767 * 2.
    EXPECT_EQ(again.Get(32767) - again.Get(0), 65534);
    EXPECT_EQ(again.Get(32768), nullptr);
    EXPECT_EQ(again.Get(0xFFFE), nullptr);
    EXPECT_EQ(again.Get(0xFFFF), nullptr);
}

}  // namespace
