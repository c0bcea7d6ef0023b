/*
 * Pins a seeded 16-bit generator to a fixed sequence and checks its state words directly. Word 0
 * holds the last result and word 1 the seed. Paired generators with equal seeds show how many
 * draws a call consumes, and Save followed by Load must resume at the same point.
 */
#include "world/core/game_random.h"

#include "sys/byte_io.h"

#include <gtest/gtest.h>

TEST(GameRandom, WorldSeedGivesTheKnownSequence)
{
    GameRandom r(666);
    const uint16_t expected[] = {0x0000, 0x814D, 0x40A6, 0xE0F5, 0xD029, 0x986E};
    EXPECT_EQ(r.Next(), expected[0]);
    // Word 2 already holds 0x814D, which the second draw returns.
    EXPECT_EQ(r.word(2), 0x814D);
    EXPECT_EQ(r.word(3), 0);
    EXPECT_EQ(r.word(4), 0);
    EXPECT_EQ(r.word(5), 0x7EDC);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(r.Next(), expected[i]) << i;
}

TEST(GameRandom, BelowStoresResultAndAdvancesOnce)
{
    GameRandom a(666), b(666);
    for (int i = 0; i < 50; ++i) {
        uint16_t n = static_cast<uint16_t>(1 + i * 7);
        uint16_t v = a.Below(n);
        EXPECT_EQ(v, b.Next() % n);
        // Word 0 keeps the reduced value, not the raw draw.
        EXPECT_EQ(a.word(0), v);
    }
    EXPECT_EQ(a.Below(1), 0);
    // Below(1) can only give 0 but still costs a draw, so b draws too.
    b.Next();
    EXPECT_EQ(a.Next(), b.Next());
}

TEST(GameRandom, BelowZeroLeavesTheSequenceAlone)
{
    GameRandom a(666), b(666);
    a.Next();
    b.Next();
    EXPECT_EQ(a.Below(0), 0);
    EXPECT_EQ(a.Next(), b.Next());
}

TEST(GameRandom, SavedMidSequenceContinuesIdentically)
{
    GameRandom a(666);
    for (int i = 0; i < 1234; ++i) a.Below(97);
    ByteWriter w;
    a.Save(w);
    ASSERT_EQ(w.size(), GameRandom::kSavedSize);
    ByteReader head(w.bytes().data(), w.size());
    EXPECT_EQ(head.U16(), a.word(0));
    EXPECT_EQ(head.U16(), 666);

    // A different seed shows that Load replaces the whole state.
    GameRandom b(1);
    ByteReader in(w.bytes().data(), w.size());
    ASSERT_TRUE(b.Load(in));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.Next(), b.Next()) << i;

    GameRandom c(1);
    ByteReader shortIn(w.bytes().data(), w.size() - 1);
    EXPECT_FALSE(c.Load(shortIn));
    EXPECT_EQ(c.word(1), 1) << "a short read keeps the state";
}
