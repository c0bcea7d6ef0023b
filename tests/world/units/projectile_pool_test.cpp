/*
 * Fires missiles over levelled ground and checks their flight, their hits on persons and houses,
 * and their saved form. The fixture flattens a square around the firing tile and publishes its own
 * pool through g_projectilePool. Most tests launch a missile, tick the pool until it is empty and
 * then read the outcome from the unit, the house or the session's results. Hits depend on the
 * attack and defence values of the unit types and on the shared random generator, so tests set
 * those values before they shoot. The save tests compare whole byte images rather than single
 * fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sys/byte_io.h"
#include "tests/world/units/town_fixture.h"
#include "world/core/game_random.h"
#include "world/units/projectile_pool.h"

namespace {

constexpr uint8_t kFrom = 30;

class ProjectileTest : public TownWorld {
protected:
    void SetUp() override
    {
        TownWorld::SetUp();
        // Tile heights enter a missile's vertical distance, so the square from 24 to 39 is
        // levelled to make the expected directions and start points depend on the offsets alone.
        for (uint8_t y = 24; y < 40; ++y) {
            for (uint8_t x = 24; x < 40; ++x) Flat(x, y, 0);
        }
        g_projectilePool = &missiles;
    }

    void TearDown() override
    {
        g_projectilePool = nullptr;
        TownWorld::TearDown();
    }

    void Flat(uint8_t x, uint8_t y, uint8_t height)
    {
        Tile* t = map->Tile(x, y);
        t->height = height;
        t->shade = 0;
    }

    // Launches from the centre tile to an offset in tiles; dx = -3 aims at column 27. The default
    // facing 8 is outside the directions 0 to 7, so a test about the shooter's facing passes its
    // own.
    uint16_t Shoot(uint8_t kind, int dx, int dy, uint8_t owner = 0, uint8_t facing = 8)
    {
        return missiles.Launch(kFrom, kFrom, uint8_t(kFrom + dx), uint8_t(kFrom + dy), kind, owner, facing);
    }

    void FlyAll()
    {
        // The cap turns a missile that does not land into a failed assertion instead of an endless
        // loop. The assertion leaves this helper, not the calling test.
        for (int i = 0; i < 1000 && missiles.pool().count() > 0; ++i) missiles.Tick();
        ASSERT_EQ(missiles.pool().count(), 0u);
    }

    std::vector<uint8_t> Saved(const ProjectilePool& pool)
    {
        ByteWriter w;
        pool.Save(w);
        return w.Take();
    }

    ProjectilePool missiles;
};

TEST_F(ProjectileTest, FlightTimeAndDirectionFollowTheLine)
{
    struct Case {
        int dx, dy;
        uint16_t flightTime;
        uint8_t direction;
    };
    // Directions count clockwise from north in eighths. In this table the flight time equals |dx|
    // + |dy| in tiles, so (-2, -2) takes 4 ticks.
    const Case cases[] = {
        {1, 0, 1, 2},   // 40 pixels: one tick
        {1, 1, 2, 3},   // diagonal neighbour
        {0, -1, 1, 0},  // north
        {0, 5, 5, 4},   // south
        {-3, 0, 3, 6},  // west
        {-2, -2, 4, 7},
    };
    for (const Case& c : cases) {
        uint16_t id = Shoot(17, c.dx, c.dy);
        ASSERT_NE(id, ProjectilePool::kNone) << c.dx << "," << c.dy;
        const Projectile& p = *missiles.Get(id);
        EXPECT_EQ(+p.flightTime, c.flightTime) << c.dx << "," << c.dy;
        EXPECT_EQ(+p.direction, c.direction) << c.dx << "," << c.dy;
        EXPECT_EQ(+p.tick, 1) << "stepped once at launch";
        // ReleaseId also resets the caller's variable to kNone, which is why id is not const.
        missiles.ReleaseId(id);
        EXPECT_EQ(id, ProjectilePool::kNone);
    }
    EXPECT_EQ(missiles.pool().count(), 0u);
}

TEST_F(ProjectileTest, OneHeightStepTurns22Into23DegreesEastOfNorth)
{
    // 40 pixels east, 80 north plus the target's height: 99 pixels up is 23 degrees, 100 is 22.
    Flat(kFrom + 1, kFrom - 2, 19);
    uint16_t id = Shoot(17, 1, -2);
    ASSERT_NE(id, ProjectilePool::kNone);
    EXPECT_EQ(+missiles.Get(id)->deltaY, -99);
    EXPECT_EQ(+missiles.Get(id)->direction, 1);
    missiles.ReleaseId(id);
    // The real angles are about 22.001 degrees for 40 over 99 and 21.8 for 40 over 100, so a
    // single height step is enough to cross from direction 1 to 0.
    Flat(kFrom + 1, kFrom - 2, 20);
    id = Shoot(17, 1, -2);
    ASSERT_NE(id, ProjectilePool::kNone);
    EXPECT_EQ(+missiles.Get(id)->direction, 0);
}

TEST_F(ProjectileTest, ArcTableRisesToTheMiddleAndMirrors)
{
    const int32_t* arc = missiles.arcTable();
    EXPECT_EQ(arc[0], 102);
    EXPECT_EQ(arc[255], 1638);
    // Entries 255 and 256 are a mirrored pair, so the peak is two equal values wide.
    for (int k = 0; k < 256; ++k) ASSERT_EQ(arc[511 - k], arc[k]) << k;
    for (int k = 1; k < 256; ++k) ASSERT_GE(arc[k], arc[k - 1]) << k;
}

TEST_F(ProjectileTest, HeavyBoltFliesFlatWhileArrowsArc)
{
    const uint16_t bolt = Shoot(29, 6, 0);
    // Six tiles, like the bolt, so both fly equally long and one loop can follow the two.
    const uint16_t arrow = Shoot(17, 0, 6);
    ASSERT_NE(bolt, ProjectilePool::kNone);
    ASSERT_NE(arrow, ProjectilePool::kNone);
    // A copy, because the loop bound and the landing point below need the launch values while the
    // pool's record moves on.
    const Projectile b = *missiles.Get(bolt);
    const Projectile a0 = *missiles.Get(arrow);
    for (uint16_t t = b.tick; t < b.flightTime; ++t) {
        const Projectile& p = *missiles.Get(bolt);
        EXPECT_EQ(+p.frame, 2);
        EXPECT_EQ(+p.curY, +p.startY) << "no arc";
        const Projectile& a = *missiles.Get(arrow);
        // Where the arrow would be without an arc. y grows downwards, so flying higher means a
        // smaller curY.
        const int32_t line = a.startY + a.deltaY * a.tick / a.flightTime;
        EXPECT_LT(+a.curY, line) << "an arrow flies above its line";
        EXPECT_LE(+a.frame, 4);
        missiles.Tick();
    }
    // Launch already made the first step, so the loop ticks flightTime - 1 times and leaves the
    // bolt on its last position with its record still in the pool.
    EXPECT_EQ(+missiles.Get(bolt)->curX, int32_t(b.startX + b.deltaX)) << "it lands on the target";
    (void)a0;
}

TEST_F(ProjectileTest, LaunchRefusesTilesOffTheMapTargetsTooCloseAndAFullPool)
{
    EXPECT_EQ(missiles.Launch(kFrom, kFrom, 63, kFrom, 17, 0, 0), ProjectilePool::kNone) << "target outside";
    EXPECT_EQ(missiles.Launch(63, kFrom, kFrom, kFrom, 17, 0, 0), ProjectilePool::kNone) << "start outside";
    EXPECT_EQ(Shoot(17, 0, 0), ProjectilePool::kNone) << "too close";
    EXPECT_EQ(missiles.pool().count(), 0u) << "refused launches keep no record";
    // With room for one missile, the first shot is still in flight when the second asks for a
    // record.
    ProjectilePool one(1);
    EXPECT_NE(one.Launch(kFrom, kFrom, kFrom + 2, kFrom, 17, 0, 0), ProjectilePool::kNone);
    EXPECT_EQ(one.Launch(kFrom, kFrom, kFrom + 2, kFrom, 17, 0, 0), ProjectilePool::kNone);
}

TEST_F(ProjectileTest, HeavyShotsLeaveFromTheShootersFacing)
{
    // The plain shot serves as the reference: same line, same facing, so the differences are the
    // shift of the start point alone.
    const uint16_t plain = Shoot(17, 4, 0, 0, 2);
    const uint16_t heavy = Shoot(28, 4, 0, 0, 2);
    const uint16_t stone = Shoot(Projectile::kHouseStone, 4, 0, 0, 2);
    EXPECT_EQ(+missiles.Get(heavy)->startX, int32_t(missiles.Get(plain)->startX + 28));
    EXPECT_EQ(+missiles.Get(heavy)->startY, int32_t(missiles.Get(plain)->startY - 36));
    EXPECT_EQ(+missiles.Get(stone)->startY, int32_t(missiles.Get(plain)->startY - 50));
}

TEST_F(ProjectileTest, AttackFiveAgainstDefenceTenNeverHitsYetDraws)
{
    UnitTypes::Edit(17)->attack = 5;
    UnitTypes::Edit(15)->defence = 10;
    const uint16_t victim = Person(15, kFrom + 3, kFrom, 1);
    const uint16_t hp = units.Get(victim)->hitPoints;
    for (int shot = 0; shot < 20; ++shot) {
        // A copy of the generator advanced by one Below(60) must end in the same state as the real
        // one after the shot. Skipping the draw for a hopeless shot would shift the numbers that
        // later code receives.
        GameRandom expected = *g_gameRandom;
        expected.Below(60);
        ASSERT_NE(Shoot(17, 3, 0), ProjectilePool::kNone);
        FlyAll();
        ByteWriter a, b;
        expected.Save(a);
        g_gameRandom->Save(b);
        EXPECT_EQ(a.bytes(), b.bytes()) << "one draw per hit test";
    }
    EXPECT_EQ(+units.Get(victim)->hitPoints, hp);
}

TEST_F(ProjectileTest, HitsOnPersons)
{
    struct Case {
        uint8_t kind;
        uint16_t hitPoints;
        uint16_t left;  // 0: dies
    };
    const Case cases[] = {
        {Projectile::kHouseStone, 20, 0},  // a stone always kills
        {28, 10, 8},
        {28, 2, 0},
        {29, 10, 6},
        {17, 10, 9},
    };
    UnitTypes::Edit(15)->defence = 0;  // counts as 1
    // 600 against a defence counted as 1 lies far above the range of 60 that the hit test draws
    // from, so the shots here hit for certain.
    for (uint8_t kind : {17, 28, 29}) UnitTypes::Edit(kind)->attack = 600;
    // Raised before use, so the cases run on rows 27 to 31. A row of its own keeps a victim out of
    // the next missile's way.
    uint8_t row = kFrom - 4;
    for (const Case& c : cases) {
        const uint16_t victim = Person(15, kFrom + 3, ++row, 1);
        units.Get(victim)->hitPoints = c.hitPoints;
        ASSERT_NE(missiles.Launch(kFrom, row, kFrom + 3, row, c.kind, 0, 8), ProjectilePool::kNone);
        FlyAll();
        const Unit& u = *units.Get(victim);
        if (c.left == 0) {
            EXPECT_EQ(+u.action, kActionDying) << "kind " << +c.kind;
        } else {
            EXPECT_EQ(+u.hitPoints, c.left) << "kind " << +c.kind;
            EXPECT_NE(+u.action, kActionDying);
        }
    }
    // The two cases with left 0: the stone, and kind 28 against 2 hit points.
    EXPECT_EQ(+g_session->image.header.results[1], 2) << "enemy units killed by the local player";
}

TEST_F(ProjectileTest, HeavyShotTakesSixFromAHouseAndDestroysIt)
{
    const uint16_t id = Place(town::kInn, kFrom + 4, 1);
    ASSERT_NE(id, kNoHouse);
    const uint8_t hx = houses.Get(id)->x, hy = houses.Get(id)->y;
    ASSERT_TRUE(map->Tile(hx, hy)->flags & Tile::kFlagHouse);
    // 10 less 1 for the arrow is 9, less 6 for the heavy shot is 3; the next 6 exceed what is left
    // and destroy the house.
    houses.Get(id)->hitPoints = 10;
    ASSERT_NE(missiles.Launch(hx - 4, hy, hx, hy, 17, 0, 8), ProjectilePool::kNone);
    FlyAll();
    EXPECT_EQ(+houses.Get(id)->hitPoints, 9);
    ASSERT_NE(missiles.Launch(hx - 4, hy, hx, hy, 28, 0, 8), ProjectilePool::kNone);
    FlyAll();
    EXPECT_EQ(+houses.Get(id)->hitPoints, 3);
    ASSERT_NE(missiles.Launch(hx - 4, hy, hx, hy, 28, 0, 8), ProjectilePool::kNone);
    FlyAll();
    EXPECT_EQ(houses.GetUsed(id), nullptr) << "destroyed";
    EXPECT_EQ(+g_session->image.header.results[3], 1) << "enemy houses destroyed";
}

TEST_F(ProjectileTest, AMidFlightSaveReloadsToTheSameArrival)
{
    UnitTypes::Edit(17)->attack = 200;
    const uint16_t victim = Person(15, kFrom + 7, kFrom, 1);
    ASSERT_NE(Shoot(17, 7, 0), ProjectilePool::kNone);
    ASSERT_NE(Shoot(29, 5, 3), ProjectilePool::kNone);
    missiles.Tick();
    const std::vector<uint8_t> bytes = Saved(missiles);
    ProjectilePool loaded;
    ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(loaded.Load(in));
    // Both pools step against the same units and generator, and their bytes are compared after
    // each step. A missile that ended earlier in one pool would show as a difference at once.
    while (missiles.pool().count() > 0) {
        missiles.Tick();
        loaded.Tick();
        ASSERT_EQ(Saved(missiles), Saved(loaded));
    }
    (void)victim;
}

TEST_F(ProjectileTest, LoadRefusesMissilesNoLaunchCouldMake)
{
    ASSERT_NE(Shoot(17, 5, 0), ProjectilePool::kNone);
    const std::vector<uint8_t> good = Saved(missiles);
    struct Case {
        size_t offset;
        uint8_t value;
        const char* what;
    };
    const Case cases[] = {
        {offsetof(Projectile, kind), 41, "kind 41"},
        {offsetof(Projectile, kind), 254, "kind 254"},
        {offsetof(Projectile, owner), 8, "owner 8"},
        {offsetof(Projectile, flightTime), 0, "flight time 0"},
        {offsetof(Projectile, tick), 200, "tick past the flight"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        // Patches one byte of the first record, which follows the pool's header. The saved flight
        // time is 5, so clearing its first byte makes the whole field 0, and tick 200 lies far
        // beyond it.
        bad[ObjectPool::kSavedHeaderSize + c.offset] = c.value;
        ProjectilePool pool;
        ByteReader in(bad.data(), bad.size());
        EXPECT_FALSE(pool.Load(in)) << c.what;
    }
    // The unpatched bytes do load, so the refusals above come from the patched byte.
    ProjectilePool pool;
    ByteReader in(good.data(), good.size());
    EXPECT_TRUE(pool.Load(in));
    TerrainMap small;
    ASSERT_EQ(small.Create(16, 16, 0), 1);
    // Load is given no map, so the target's position is checked separately: column 35 does not fit
    // a map 16 tiles wide.
    EXPECT_FALSE(pool.TargetsInside(small)) << "a target off the loaded map";
    EXPECT_TRUE(pool.TargetsInside(*map));
}

}  // namespace
