/*
 * Saves groups to bytes and reads them back, expecting a sound state to load and each damaged one
 * to be refused. The first test checks the group pool alone; the second checks a whole world,
 * where members are also compared with their units. Damage is undone before the next case, so
 * every refusal has a single cause.
 */
#include "tests/world/units/group_fixture.h"

#include <functional>

#include "sys/byte_io.h"
#include "world/world.h"

namespace {

class GroupLoad : public GroupWorld {
protected:
    // Loads into a separate pool, so the live groups stay as they are and can be damaged again.
    // True needs both Init and Load to succeed.
    bool Reloads()
    {
        ByteWriter out;
        groups.Save(out);
        const std::vector<uint8_t> bytes = out.Take();
        ByteReader in(bytes.data(), bytes.size());
        GroupPool fresh;
        return fresh.Init() && fresh.Load(in);
    }
};

TEST_F(GroupLoad, RecordsNoOperationCouldLeaveAreRefused)
{
    Group& g = MakeGroup(15, 1, 5, 5, 3, 3, 0);
    ASSERT_TRUE(Reloads());
    const Group kept = g;
    struct Case {
        const char* what;
        std::function<void(Group&)> damage;
    } cases[] = {
        {"owner 8", [](Group& r) { r.owner = 8; }},
        {"type 4", [](Group& r) { r.groupType = 4; }},
        {"81 members", [](Group& r) { r.memberCount = 81; }},
        {"a gap in the list", [](Group& r) { r.members[1] = kNoUnit; }},
        {"an entry past the count", [](Group& r) { r.members[3] = 7; }},
        {"columns 0", [](Group& r) { r.columns = 0; }},
        {"columns 81", [](Group& r) { r.columns = 81; }},
        {"facing 8", [](Group& r) { r.facing = 8; }},
        {"another slot's index", [](Group& r) { r.index = uint16_t(r.index + 1); }},
        {"a count unlike the used groups", [&](Group&) { ++groups.groupCount[1]; }},
    };
    for (const Case& c : cases) {
        c.damage(g);
        EXPECT_FALSE(Reloads()) << c.what;
        g = kept;
        // The count belongs to the pool and not to the record, so restoring g does not bring it
        // back; player 1 owns this one group.
        groups.groupCount[1] = 1;
    }
    EXPECT_TRUE(Reloads());
}

// The world checks each member against the units; a cursor a delete left behind loads.
TEST(GroupWorldLoad, MembersMustBeTheOwnersSoldiersNamingTheGroup)
{
    World::Load(nullptr);
    for (uint32_t i = 0; i < g_terrainMap->Width() * g_terrainMap->Height(); ++i)
        g_terrainMap->TileAt(i)->passability |= Passability::kWalkable;
    const uint16_t a = g_unitPool->Create(15, 0, 10, 10);
    const uint16_t b = g_unitPool->Create(15, 0, 11, 10);
    ASSERT_NE(a, kNoUnit);
    ASSERT_NE(b, kNoUnit);
    Group& g = *g_groupPool->Get(g_unitPool->Get(a)->GroupId());
    ASSERT_EQ(g.Join(*g_groupPool->Get(g_unitPool->Get(b)->GroupId())), 1);
    g_groupPool->tickCursor[0] = kNoGroup;
    auto reloads = [] {
        ByteWriter out;
        World::Save(out);
        const std::vector<uint8_t> bytes = out.Take();
        ByteReader in(bytes.data(), bytes.size());
        World::SavedState state;
        return World::ReadState(in, state);
    };
    EXPECT_TRUE(reloads());
    // Each damage touches one field of b and is put back before the next.
    g_unitPool->Get(b)->SetU16At(UnitField::kGroupId, uint16_t(g.index + 1));
    EXPECT_FALSE(reloads()) << "a member naming another group";
    g_unitPool->Get(b)->SetU16At(UnitField::kGroupId, g.index);
    g_unitPool->Get(b)->owner = 1;
    EXPECT_FALSE(reloads()) << "a member of another player";
    g_unitPool->Get(b)->owner = 0;
    g_unitPool->Get(b)->type = 1;
    EXPECT_FALSE(reloads()) << "a member that is no soldier";
    g_unitPool->Get(b)->type = 15;
    EXPECT_TRUE(reloads());
    // This test has no fixture, so it takes down the world it loaded itself.
    World::Destroy();
}

}  // namespace
