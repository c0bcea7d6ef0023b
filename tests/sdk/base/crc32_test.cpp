/*
 * Checks the running checksum of CCrc32 and the file functions that must agree with it. The helper
 * feeds a whole text through one object in a single update, and its result is the reference for
 * split updates and for a file read in blocks. A seed set before the first update takes part in
 * each result.
 */
#include "sdk/src/base/crc32.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

uint32_t Crc(const std::string& data, uint32_t seed)
{
    CCrc32 crc;
    crc.SetSeed(seed);
    crc.Update(data.data(), data.size());
    return crc.Value();
}

TEST(Crc32, KnownValuesContinueFromTheSeed)
{
    struct Case { const char* data; uint32_t seed; uint32_t expected; };
    // The same "abc" gives different values for seeds 0 and 5. 0xCBF43926 is the well-known CRC-32
    // check value for "123456789".
    const Case cases[] = {
        {"abc", 0, 0x352441C2u},
        {"abc", 5, 0x33EF8329u},
        {"123456789", 0, 0xCBF43926u},
        {"", 0, 0},
        {"", 0x1234u, 0x1234u},
    };
    for (const Case& c : cases) EXPECT_EQ(Crc(c.data, c.seed), c.expected) << c.data << " seed " << c.seed;
}

TEST(Crc32, SplitUpdatesEqualOneUpdate)
{
    std::string data;
    for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 37 + 11));
    const uint32_t whole = Crc(data, 77);
    // Cuts on and off the eight-byte stride.
    for (size_t cut : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{500}, size_t{999}}) {
        CCrc32 crc;
        crc.SetSeed(77);
        crc.Update(data.data(), cut);
        // The second update has to go on from the state the first one left. A cut at 7 leaves 993
        // bytes, which is no multiple of eight, while a cut at 8 leaves 992, which is.
        crc.Update(data.data() + cut, data.size() - cut);
        EXPECT_EQ(crc.Value(), whole) << "cut at " << cut;
    }
}

TEST(FileChecksum, EmptyMissingAndLargeFiles)
{
    TempDir dir;
    WriteFileBytes(dir.File("empty"), "");
    EXPECT_EQ(FileChecksum(dir.File("empty"), 0), 0u);
    EXPECT_EQ(FileChecksum(dir.File("empty"), 42), 42u);
    // A file that cannot be read gives 0 and not the seed.
    EXPECT_EQ(FileChecksum(dir.File("missing"), 42), 0u);

    // Larger than one read block, so the blocks must chain.
    std::string big(20000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131);
    WriteFileBytes(dir.File("big"), big);
    EXPECT_EQ(FileChecksum(dir.File("big"), 9), Crc(big, 9));
}

TEST(FileChecksum, MatchesRefusesZeroAndMismatch)
{
    TempDir dir;
    WriteFileBytes(dir.File("abc"), "abc");
    WriteFileBytes(dir.File("empty"), "");
    EXPECT_EQ(FileChecksumMatches(0x33EF8329u, dir.File("abc"), 5), 1);
    // This is the value of "abc" for seed 0, so it must not match under seed 5.
    EXPECT_EQ(FileChecksumMatches(0x352441C2u, dir.File("abc"), 5), 0);
    EXPECT_EQ(FileChecksumMatches(0, dir.File("empty"), 0), 0);
    // The checksum of a missing file is 0 as well, so accepting an expected 0 would let an absent
    // file match.
    EXPECT_EQ(FileChecksumMatches(0, dir.File("missing"), 0), 0);
}

} // namespace
