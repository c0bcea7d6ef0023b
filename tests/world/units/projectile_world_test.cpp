/*
 * Saves the whole world with two missiles in flight, lets them land, loads the save and flies them
 * again. The world's hash after each missile tick must repeat exactly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sys/byte_io.h"
#include "world/units/projectile_pool.h"
#include "world/world.h"

namespace {

// What the world hashes after each tick until every missile has landed.
std::vector<uint64_t> FlyAndHash()
{
    std::vector<uint64_t> hashes;
    // The cap keeps a missile that does not land from hanging the test.
    while (g_projectilePool->pool().count() > 0 && hashes.size() < 1000) {
        g_projectilePool->Tick();
        hashes.push_back(World::Hash());
    }
    return hashes;
}

TEST(ProjectileWorld, AMidFlightSaveReloadsToTheSameFlightAndHash)
{
    World::Load(nullptr);  // the empty world
    ASSERT_NE(g_projectilePool, nullptr);
    const uint64_t quiet = World::Hash();
    ASSERT_NE(g_projectilePool->Launch(10, 10, 30, 20, 17, 0, 0), ProjectilePool::kNone);
    ASSERT_NE(g_projectilePool->Launch(40, 40, 44, 41, 29, 1, 3), ProjectilePool::kNone);
    EXPECT_NE(World::Hash(), quiet) << "missiles in flight are part of the hash";
    for (int i = 0; i < 3; ++i) g_projectilePool->Tick();
    ByteWriter out;
    World::Save(out);
    const std::vector<uint8_t> saved = out.Take();
    const uint64_t atSave = World::Hash();
    // This empties the pool, so the missiles of the second flight can come from nothing but the
    // loaded state.
    const std::vector<uint64_t> original = FlyAndHash();
    ASSERT_FALSE(original.empty());

    ByteReader in(saved.data(), saved.size());
    ASSERT_TRUE(World::LoadState(in));
    EXPECT_EQ(World::Hash(), atSave);
    EXPECT_EQ(FlyAndHash(), original);
    World::Destroy();
}

}  // namespace
