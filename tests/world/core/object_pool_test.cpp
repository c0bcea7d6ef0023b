/*
 * Exercises a fixed-capacity pool of equal-sized byte records in which two callbacks decide what
 * counts as used and how a record is freed. The helpers build such a pool and mark each allocated
 * record as used. The tests then follow the count, the first free index and the highest used index
 * through allocation and release, and through Save and Load, where these figures form the header.
 */
#include "world/core/object_pool.h"

#include "sys/byte_io.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A record is used while its first byte is not 255, like the world's typed records.
bool FirstByteUsed(const uint8_t* r) { return r[0] != 255; }
void FirstByteClear(uint8_t* r) { r[0] = 255; }

// Uses EXPECT_TRUE because gtest's ASSERT macros need a function that returns void.
ObjectPool MakePool(uint32_t capacity, uint32_t size = 4)
{
    ObjectPool pool;
    EXPECT_TRUE(pool.Init(capacity, size, FirstByteUsed, FirstByteClear));
    return pool;
}

// A full pool yields kNone, which is passed on without touching a record.
uint32_t AllocUsed(ObjectPool& pool)
{
    uint32_t i = pool.Alloc();
    if (i != ObjectPool::kNone) pool.Get(i)[0] = 1;
    return i;
}

}  // namespace

TEST(ObjectPool, HandsOutLowestFreeIndexUntilFull)
{
    ObjectPool pool = MakePool(3);
    EXPECT_EQ(AllocUsed(pool), 0u);
    EXPECT_EQ(AllocUsed(pool), 1u);
    EXPECT_EQ(AllocUsed(pool), 2u);
    EXPECT_EQ(AllocUsed(pool), ObjectPool::kNone);
    pool.Release(1);
    EXPECT_EQ(pool.count(), 2u);
    EXPECT_EQ(AllocUsed(pool), 1u);
    EXPECT_EQ(AllocUsed(pool), ObjectPool::kNone);
}

TEST(ObjectPool, FirstFreeSkipsUsedRecordsAfterReuse)
{
    ObjectPool pool = MakePool(5);
    for (int i = 0; i < 4; ++i) AllocUsed(pool);
    pool.Release(0);
    // Records 1 and 3 stay used, so the next allocations must give 0, then 2, then 4.
    pool.Release(2);
    EXPECT_EQ(pool.firstFree(), 0u);
    EXPECT_EQ(AllocUsed(pool), 0u);
    EXPECT_EQ(pool.firstFree(), 2u);
    EXPECT_EQ(AllocUsed(pool), 2u);
    EXPECT_EQ(AllocUsed(pool), 4u);
}

TEST(ObjectPool, ReleasingHighestUsedFallsBackToNextUsed)
{
    struct Case {
        std::vector<uint32_t> release;
        uint32_t highest;
    };
    // Each case starts with records 0 to 4 used out of 6. An emptied pool reports 0, the same as
    // one with only record 0 in use, so only the count tells them apart.
    const Case cases[] = {
        {{4}, 3},           // next one below is in use
        {{2, 3, 4}, 1},     // skips a run of free records
        {{1, 0, 2, 3, 4}, 0},  // nothing left in use
        {{1}, 4},           // a lower record does not move it
    };
    for (const Case& c : cases) {
        ObjectPool pool = MakePool(6);
        for (int i = 0; i < 5; ++i) AllocUsed(pool);
        for (uint32_t r : c.release) pool.Release(r);
        EXPECT_EQ(pool.highestUsed(), c.highest);
    }
}

TEST(ObjectPool, GetAndReleaseOutsideTheCapacityDoNothing)
{
    ObjectPool pool = MakePool(3);
    AllocUsed(pool);
    // Record 2 is free but inside the capacity: Get checks the range, not the use.
    EXPECT_NE(pool.Get(2), nullptr);
    EXPECT_EQ(pool.Get(3), nullptr);
    EXPECT_EQ(pool.Get(0xFFFFFFFF), nullptr);
    pool.Release(3);
    pool.Release(2);  // free already: the count must not drop
    EXPECT_EQ(pool.count(), 1u);
}

TEST(ObjectPool, InitAndAllocZeroFillRecords)
{
    ObjectPool pool = MakePool(2, 8);
    for (uint32_t i = 0; i < 2; ++i) {
        const uint8_t* r = pool.Get(i);
        EXPECT_EQ(r[0], 255);
        for (int b = 1; b < 8; ++b) EXPECT_EQ(r[b], 0);
    }
    uint32_t i = AllocUsed(pool);
    // FirstByteClear touches only byte 0, so the pool itself has to wipe this 77 before the record
    // is handed out again.
    pool.Get(i)[5] = 77;
    pool.Release(i);
    EXPECT_EQ(pool.Alloc(), i);
    EXPECT_EQ(pool.Get(i)[5], 0);
}

TEST(ObjectPool, SavedFormIsHeaderThenRecords)
{
    ObjectPool big = MakePool(2000, 58);
    ByteWriter w;
    big.Save(w);
    // Five 32-bit header fields take 20 bytes, and 2000 records of 58 bytes take 116000.
    EXPECT_EQ(w.size(), 20u + 116000u);

    ObjectPool pool = MakePool(4);
    AllocUsed(pool);
    AllocUsed(pool);
    AllocUsed(pool);
    pool.Release(0);
    ByteWriter out;
    pool.Save(out);
    ByteReader head(out.bytes().data(), 20);
    // The header order is capacity, count, first free, highest used, record size. With records 1
    // and 2 left in use that gives 4, 2, 0, 2, 4.
    EXPECT_EQ(head.U32(), 4u);
    EXPECT_EQ(head.U32(), 2u);
    EXPECT_EQ(head.U32(), 0u);
    EXPECT_EQ(head.U32(), 2u);
    EXPECT_EQ(head.U32(), 4u);

    ObjectPool loaded = MakePool(4);
    ByteReader in(out.bytes().data(), out.size());
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_EQ(loaded.count(), 2u);
    EXPECT_EQ(loaded.highestUsed(), 2u);
    EXPECT_EQ(AllocUsed(loaded), 0u);
    // Index 3 follows 0 only if the loaded record bytes still show 1 and 2 as used.
    EXPECT_EQ(AllocUsed(loaded), 3u);
}

TEST(ObjectPool, LoadRefusesHeadersThatDoNotFit)
{
    struct Case {
        const char* what;
        uint32_t capacity, count, firstFree, highest, size;
        bool ok;
    };
    // The target pool has 4 records of 4 bytes. A first free index equal to the capacity means no
    // free record, which is accepted with count 4 but not with count 3.
    const Case cases[] = {
        {"as saved", 4, 1, 1, 0, 4, true},
        {"full", 4, 4, 4, 3, 4, true},
        {"other capacity", 5, 1, 1, 0, 4, false},
        {"other record size", 4, 1, 1, 0, 8, false},
        {"count past capacity", 4, 5, 1, 0, 4, false},
        {"first free past capacity", 4, 1, 5, 0, 4, false},
        {"no free record while not full", 4, 3, 4, 3, 4, false},
        {"highest used at capacity", 4, 1, 1, 4, 4, false},
    };
    for (const Case& c : cases) {
        ByteWriter w;
        for (uint32_t v : {c.capacity, c.count, c.firstFree, c.highest, c.size}) w.U32(v);
        // The data length follows the case's own header, so a refusal comes from the header and
        // not from missing bytes.
        w.Zeros(static_cast<size_t>(c.capacity) * c.size);
        ObjectPool pool = MakePool(4);
        AllocUsed(pool);
        // Two used records give a count that no refused header carries, so a partly applied load
        // would show.
        AllocUsed(pool);
        ByteReader in(w.bytes().data(), w.size());
        EXPECT_EQ(pool.Load(in), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(pool.count(), 2u) << c.what << ": a refused load keeps the pool";
        }
    }
}

TEST(ObjectPool, ShortDataIsRefused)
{
    ObjectPool pool = MakePool(4);
    ByteWriter w;
    pool.Save(w);
    ByteReader in(w.bytes().data(), w.size() - 1);
    EXPECT_FALSE(pool.Load(in));
    EXPECT_EQ(pool.capacity(), 4u);
}
