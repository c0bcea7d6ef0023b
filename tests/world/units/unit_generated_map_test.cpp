/*
 * Runs the unit and route code on maps and a unit type table read from the test data directory, in
 * place of the uniform ground and made-up values of UnitWorld. Load swaps the map beneath the
 * pools, and Walkable lists the tiles from which the tests draw their places. On these the tests
 * check newly created units, a long random run with the invariant check after each tick, and the
 * route finder against a literal one that works on its own copy of the tiles. The random
 * generators have fixed seeds.
 */
#include "tests/world/units/unit_fixture.h"

#include <random>

#include "sys/byte_io.h"
#include "tests/support/literal_route_finder.h"
#include "tests/support/temp_dir.h"

namespace {

std::string DataFile(const std::string& name)
{
    return ReadFileBytes(std::string(HM_TEST_DATA_DIR) + "/data/" + name);
}

// Units on a map and with unit types made by the data generator.
class GeneratedMap : public UnitWorld {
protected:
    // The base goes first because it fills the type table and the map with its own values, which
    // the file data then replaces.
    void SetUp() override
    {
        UnitWorld::SetUp();
        Load("maps/riverlands.map");
        const std::string types = DataFile("defines/unit.dat");
        ASSERT_EQ(UnitTypes::ReadBytes(reinterpret_cast<const uint8_t*>(types.data()), types.size()), 1);
    }

    // The two assignments destroy the objects that g_terrainMap and g_mapCursor pointed at, so
    // both globals are set again here. The pools are left as they are, so a map is loaded before
    // units are placed on it.
    void Load(const std::string& name)
    {
        const std::string bytes = DataFile(name);
        ASSERT_FALSE(bytes.empty()) << name;
        map = std::make_unique<TerrainMap>();
        ByteReader in(bytes.data(), bytes.size());
        ASSERT_EQ(map->Read(in), 1) << name;
        g_terrainMap = map.get();
        cursor = std::make_unique<MapCursor>(map->Width(), map->Height(), 0, 0);
        g_mapCursor = cursor.get();
    }

    // The walkable tiles of the usable map, in array order.
    std::vector<std::pair<uint8_t, uint8_t>> Walkable()
    {
        std::vector<std::pair<uint8_t, uint8_t>> out;
        for (uint32_t y = 0; y + 1 < map->Height(); ++y) {
            for (uint32_t x = 0; x + 1 < map->Width(); ++x) {
                if (map->Tile(uint8_t(x), uint8_t(y))->IsWalkable()) out.emplace_back(uint8_t(x), uint8_t(y));
            }
        }
        return out;
    }
};

TEST_F(GeneratedMap, CitizenAnimalAndSoldierStartRight)
{
    const auto ground = Walkable();
    // The indexes used below are 10, 50 to 60 and 90, so a list of more than 100 covers them and
    // no two units share a tile.
    ASSERT_GT(ground.size(), 100u);
    const auto [cx, cy] = ground[10];
    const uint16_t citizen = units.Create(3, 1, cx, cy);
    ASSERT_NE(citizen, kNoUnit);
    EXPECT_EQ(+units.Get(citizen)->hitPoints, +UnitTypes::Get(3)->hitPoints);
    EXPECT_EQ(+map->Tile(cx, cy)->unit, citizen);

    for (uint8_t type = 30; type < 41; ++type) {
        const auto [x, y] = ground[20 + type];
        const uint16_t animal = units.Create(type, 1, x, y);
        ASSERT_NE(animal, kNoUnit);
        const uint8_t kind = UnitTypes::Get(type)->animalKind;
        // The owner passed in is 1, but an animal gets 6 or 7 by its kind, and 4 hit points
        // whatever the type table says.
        EXPECT_EQ(+units.Get(animal)->owner, kind == 2 || kind == 3 ? 6 : 7) << int(type);
        EXPECT_EQ(+units.Get(animal)->hitPoints, 4);
    }

    const auto [sx, sy] = ground[90];
    const uint16_t soldier = units.Create(22, 4, sx, sy);
    ASSERT_NE(soldier, kNoUnit);
    const Group* g = groups.GetUsed(units.Get(soldier)->GroupId());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(+g->groupType, 3);
    EXPECT_EQ(+g->leader, soldier);
    EXPECT_EQ(+groups.groupCount[4], 1);
    EXPECT_EQ(+units.Get(soldier)->hitPoints, +UnitTypes::Get(22)->hitPoints);
    CheckInvariants();
}

// Units wander, walk routes and are removed at random; the invariants hold after
// every tick, and no route outlives its walker.
TEST_F(GeneratedMap, WanderingAndRemovalKeepTheInvariants)
{
    const auto ground = Walkable();
    std::mt19937 rng(99);
    std::vector<uint16_t> ids;
    for (int i = 0; i < 80; ++i) {
        const auto [x, y] = ground[rng() % ground.size()];
        if (map->Tile(x, y)->unit != kNoUnit) continue;  // such a unit stays off the tile record
        const uint8_t types[] = {0, 3, 9, 14, 17, 21, 30, 31};
        const uint16_t id = units.Create(types[rng() % 8], uint8_t(rng() % 3), x, y);
        if (id != kNoUnit) ids.push_back(id);
    }
    ASSERT_GT(ids.size(), 60u);
    CheckInvariants();
    for (int tick = 0; tick < 400; ++tick) {
        for (uint16_t id : ids) {
            Unit* u = units.GetUsed(id);
            // Nothing is created in this loop, so the id of a removed unit stays free and is
            // passed over. A unit in mid-step gets no new order.
            if (!u || u->stepLeft != 0) continue;
            const uint32_t roll = rng() % 100;
            if (roll < 30) {
                units.StepToNeighbour(id, uint8_t(rng() % 8));
            } else if (roll < 32 && u->IsPerson()) {
                const auto [x, y] = ground[rng() % ground.size()];
                u->WalkTo(x, y, 1, rng() % 2);
            } else if (roll == 99 && rng() % 20 == 0) {
                units.Remove(id);
            }
        }
        // A fatal assertion returns only from the function it is in, so without this wrapper the
        // loop would go on after the invariants broke.
        ASSERT_NO_FATAL_FAILURE(Tick());
    }
    // The list still holds units removed during the run, so Remove is also called on free slots
    // here.
    for (uint16_t id : ids) units.Remove(id);
    EXPECT_EQ(units.pool().count(), 0u);
    EXPECT_EQ(routes.pool().count(), 0u);
    for (uint16_t c : groups.groupCount) EXPECT_EQ(c, 0);
    CheckInvariants();
}

// Every generated map, random searches in every mode: the fast finder leaves the
// same tiles and routes as the literal one.
TEST_F(GeneratedMap, RoutesMatchTheLiteralFinder)
{
    for (const char* name : {"maps/glade.map", "maps/valley.map", "maps/riverlands.map",
                             "maps/highlands.map", "maps/frontier.map"}) {
        Load(name);
        std::vector<Tile> literalTiles(map->Tiles(), map->Tiles() + map->Width() * map->Height());
        LiteralRouteFinder literal(literalTiles.data(), int(map->Width()), int(map->Height()));
        const auto ground = Walkable();
        std::mt19937 rng(5);
        int found = 0;
        for (int q = 0; q < 120; ++q) {
            const auto [fx, fy] = ground[rng() % ground.size()];
            const auto [tx, ty] = ground[rng() % ground.size()];
            const uint8_t mode = uint8_t(rng() % 4);
            Route a{}, b{};
            // Both records start out alike with a runCount that is not zero, so whatever a failed
            // search does to it must match as well.
            a.runCount = b.runCount = 1;
            const int fa = routes.finder().Find(GridOf(*map), a, fx, fy, tx, ty, mode, 1, 65533);
            const int fb = literal.Find(b, fx, fy, tx, ty, mode, 1, 65533);
            found += fa;
            ASSERT_EQ(fa, fb) << name << " query " << q;
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << name << " query " << q;
            ASSERT_EQ(std::memcmp(map->Tiles(), literalTiles.data(), literalTiles.size() * sizeof(Tile)), 0)
                << name << " query " << q;
            // A house lookup between searches writes marks of its own.
            if (q % 10 == 0) {
                map->HouseAt(fx, fy);
                // The marks went only into the map's own tiles; without this copy the next tile
                // comparison would fail on them.
                std::copy(map->Tiles(), map->Tiles() + literalTiles.size(), literalTiles.begin());
            }
        }
        // Two finders that failed on every query would also agree, so the 120 searches must yield
        // more than 10 routes.
        EXPECT_GT(found, 10) << name;
    }
}

}  // namespace
