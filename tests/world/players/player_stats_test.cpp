/*
 * Checks the table of house and unit counts and release flags kept per player, by calling its
 * build, add and remove methods and reading the result through Get or through the bytes Save
 * writes. Two helpers turn the flag arrays into sets of type numbers, so a failed comparison
 * prints exactly which types differ. Each test, and each row of the release table, starts from a
 * fresh PlayerStats, because releases are not taken back once given.
 */
#include "sys/byte_io.h"
#include "world/players/player_stats.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Get is dereferenced unchecked, so the player must be inside the table; for 8 and above it
// returns null.
std::set<int> ReleasedHouses(const PlayerStats& s, uint8_t p)
{
    std::set<int> out;
    for (int h = 0; h < kHouseTypeCount; ++h)
        if (s.Get(p)->houseReleased[h]) out.insert(h);
    return out;
}

std::set<int> ReleasedUnits(const PlayerStats& s, uint8_t p)
{
    std::set<int> out;
    for (int u = 0; u < kUnitTypeCount; ++u)
        if (s.Get(p)->unitReleased[u]) out.insert(u);
    return out;
}

// Both ends are included: Range(27, 40) holds 14 numbers.
std::set<int> Range(int first, int last)
{
    std::set<int> out;
    for (int i = first; i <= last; ++i) out.insert(i);
    return out;
}

}  // namespace

TEST(PlayerStats, FinishingAHouseReleasesItsFollowersAndTheirUnits)
{
    struct Case {
        uint8_t built;
        std::set<int> houses;
        std::set<int> units;
    };
    const std::set<int> fromHouse0 = [] {
        std::set<int> u = Range(27, 40);
        u.insert(5);
        return u;
    }();
    // Each row names the finished house, then the full sets it releases. House 11 releases itself
    // and 13 along with units 0 and 9, while 26 releases nothing.
    const Case cases[] = {
        {11, {11, 13}, {0, 9}},
        {0, {8, 19, 21, 28}, fromHouse0},
        {27, {6, 14}, {}},
        {19, {}, {5, 14, 15, 17, 19, 21}},
        {10, {}, {11, 16, 18, 20, 22, 23}},
        {26, {}, {}},
    };
    for (const Case& c : cases) {
        PlayerStats s;
        s.HouseBuilt(3, c.built);
        EXPECT_EQ(ReleasedHouses(s, 3), c.houses) << "house " << int(c.built);
        EXPECT_EQ(ReleasedUnits(s, 3), c.units) << "house " << int(c.built);
        // The unary plus hands the macro a promoted copy, because its reference parameters cannot
        // bind to a field of a packed record.
        EXPECT_EQ(+s.Get(3)->houses[c.built], 1);
        EXPECT_EQ(+s.Get(3)->housesTotal, 1);
        EXPECT_TRUE(ReleasedHouses(s, 2).empty()) << "other players keep their flags";
    }
}

TEST(PlayerStats, ABlockedTypeStaysBlockedAndReleasesAreNeverWithdrawn)
{
    PlayerStats s;
    // The block has to come first, since finishing house 11 would otherwise release 13 at once.
    s.BlockHouse(0, 13);
    s.HouseBuilt(0, 11);
    EXPECT_EQ(ReleasedHouses(s, 0), (std::set<int>{11}));
    s.HouseRemoved(0, 11);
    EXPECT_EQ(+s.Get(0)->houses[11], 0);
    EXPECT_EQ(ReleasedHouses(s, 0), (std::set<int>{11})) << "losing the house keeps the release";
    EXPECT_EQ(ReleasedUnits(s, 0), (std::set<int>{0, 9}));
    s.HouseBuilt(0, 11);
    EXPECT_FALSE(s.Get(0)->houseReleased[13]);
}

TEST(PlayerStats, SomeUnitsAreNeverReleasedByHouses)
{
    PlayerStats s;
    for (uint8_t h = 0; h < kHouseTypeCount; ++h) s.HouseBuilt(1, h);
    for (int u : {8, 24, 25, 26}) EXPECT_FALSE(s.Get(1)->unitReleased[u]) << "unit " << u;
    EXPECT_EQ(ReleasedUnits(s, 1).size(), size_t(kUnitTypeCount - 4));
}

TEST(PlayerStats, CountersStartAtZeroAndFollowTheCalls)
{
    PlayerStats s;
    const std::vector<uint8_t> zero(sizeof(PlayerStatsRecord) * kMaxPlayers, 0);
    ByteWriter w;
    s.Save(w);
    EXPECT_EQ(w.bytes()[0], kMaxPlayers);
    EXPECT_EQ(std::vector<uint8_t>(w.bytes().begin() + 1, w.bytes().end()), zero);

    s.SiteStarted(2, 5);
    s.SiteStarted(2, 5);
    s.SiteRemoved(2, 5);
    s.UnitAdded(2, 14);
    // Types 14 and 28 make up the soldier count of 2; 3 is added and removed again, which leaves 3
    // of the 4 added units in the total.
    s.UnitAdded(2, 28);
    s.UnitAdded(2, 29);  // not counted as a soldier
    s.UnitAdded(2, 3);
    s.UnitRemoved(2, 3);
    EXPECT_EQ(+s.Get(2)->sites[5], 1);
    EXPECT_EQ(+s.Get(2)->sitesTotal, 1);
    EXPECT_EQ(+s.Get(2)->unitsTotal, 3);
    EXPECT_EQ(s.SoldierCount(2), 2);
    // The sum is 2 + 65535 = 65537, which wraps to 1.
    s.Get(2)->units[20] = 0xFFFF;
    EXPECT_EQ(s.SoldierCount(2), 1) << "summed in 16 bits";
}

TEST(PlayerStats, PlayersOutsideTheTableAreIgnored)
{
    PlayerStats s;
    for (uint8_t p : {8, 9, 255}) {
        s.HouseBuilt(p, 11);
        s.UnitAdded(p, 3);
        s.SiteStarted(p, 1);
        s.ReleaseAll(p);
        EXPECT_EQ(+s.Get(p), nullptr);
        EXPECT_EQ(s.SoldierCount(p), 0);
    }
    s.HouseBuilt(0, 29);  // a type past the table
    s.UnitAdded(0, 41);
    ByteWriter w;
    s.Save(w);
    // Byte 0 is the player count and not zero, so the scan starts behind it.
    for (size_t i = 1; i < w.size(); ++i) ASSERT_EQ(w.bytes()[i], 0) << "byte " << i;
}

TEST(PlayerStats, SavedFormRoundTripsAndOnlyEightPlayersLoad)
{
    PlayerStats s;
    s.HouseBuilt(4, 0);
    s.UnitAdded(7, 20);
    ByteWriter w;
    s.Save(w);
    ASSERT_EQ(w.size(), 1u + 8 * 303);
    PlayerStats back;
    ByteReader r(w.bytes().data(), w.size());
    ASSERT_TRUE(back.Load(r));
    ByteWriter again;
    back.Save(again);
    EXPECT_EQ(again.bytes(), w.bytes());

    std::vector<uint8_t> seven = w.bytes();
    seven[0] = 7;
    // One byte short of the full 2425, so the last player's record is incomplete.
    std::vector<uint8_t> shortForm(w.bytes().begin(), w.bytes().end() - 1);
    for (const std::vector<uint8_t>& bad : {seven, shortForm}) {
        PlayerStats kept;
        kept.HouseBuilt(1, 11);
        ByteReader in(bad.data(), bad.size());
        EXPECT_FALSE(kept.Load(in));
        ASSERT_NE(kept.Get(1), nullptr);
        EXPECT_EQ(+kept.Get(1)->houses[11], 1) << "a refused table keeps the one there";
    }
}
