/*
 * Sets up a small world, draws it through the renderer and checks the list of sprite draws, not
 * painted pixels. A recording sink takes the place of the painter, and InstallTypes gives the type
 * tables sprite numbers computed from record and frame, so a number in the list tells which record
 * was chosen. A test places tiles, houses or units, calls Draw or Of and compares numbers, order
 * or position. The world has to exist before the type tables are filled and the renderer is set
 * up.
 */
#include "game/view/world_renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/game/view/view_fixture.h"
#include "world/houses/house.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/map/map_element_table.h"
#include "world/units/projectile_pool.h"
#include "world/units/unit.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

namespace {

// Keeps a copy of each draw in the order received and ignores bitmap and surface, so no sprite is
// painted. The list grows until WorldRendererTest::Draw clears it.
struct Recorder final : SpriteSink {
    void Draw(const SpriteDraw& d, const SYS_BITMAP*, SYS_SURFACE&) override { draws.push_back(d); }
    std::vector<SpriteDraw> draws;
};

constexpr uint16_t kHousePicture = 700;
constexpr uint16_t kFireBase = 1100;
constexpr uint16_t kElementSprite = 900;
constexpr uint16_t kUnitBase = 2000;

// Animation record r of every unit type shows sprite kUnitBase + 10 r + frame.
void InstallTypes()
{
    HouseTypes::StaticInit();
    for (uint32_t t = 0; t < HouseTypes::kTypes; ++t) {
        HouseType& h = *HouseTypes::Edit(t);
        h.picture = kHousePicture;
        // Damage stages 1 to 8 use animation records 11 to 18, so stage 3 is record 13 and shows
        // sprite 1103.
        for (int stage = 1; stage <= 8; ++stage) {
            Animation& a = h.animations[10 + stage];
            a.frames[0] = uint16_t(kFireBase + stage);
            a.frameCount = 1;
        }
    }
    MapElementTable::StaticInit();
    for (uint32_t e = 0; e < MapElementTable::kElements; ++e) {
        MapElement& m = *MapElementTable::Edit(e);
        m.animation.frames[0] = uint16_t(kElementSprite + e);
        m.animation.frameCount = 1;
    }
    UnitTypes::StaticInit();
    UnitTypes::StaticInitCarry();
    for (uint32_t t = 0; t < UnitTypes::kTypes; ++t) {
        UnitType& u = *UnitTypes::Edit(t);
        // Records lie in groups of eight facings, one group per action: record 26 is facing 2 of
        // the group that starts at 24.
        for (int r = 0; r < UnitType::kActions * UnitType::kFacings; ++r) {
            Animation& a = u.animations[r];
            // Eight frames in steps of ten keep the frame readable as the last digit: record 26,
            // frame 4 is 2000 + 260 + 4 = 2264.
            a.frameCount = 8;
            for (int f = 0; f < 8; ++f) a.frames[f] = uint16_t(kUnitBase + 10 * r + f);
        }
    }
    UnitType& carrier = *UnitTypes::Edit(0);
    const uint32_t loadLayer = 1;
    // Only type 0 gets this layer value, so the test of carried loads has to use a unit of type 0.
    // It is copied as raw bytes because the field is a reserved area of the record.
    std::memcpy(carrier.reserved18, &loadLayer, 4);
    for (int r = 0; r < UnitTypes::kCarryAnimations; ++r) {
        Animation& a = *UnitTypes::EditCarry(uint32_t(r));
        // Carry records also run by eight facings: ware 5 at facing 2 is record 42, sprite 5042.
        a.frames[0] = uint16_t(5000 + r);
        a.frameCount = 1;
    }
}

class WorldRendererTest : public ViewWorld {
protected:
    void SetUp() override
    {
        ViewWorld::SetUp();
        InstallTypes();
        // Ten by eight tiles of 40 pixels match the 400 by 320 surface below.
        renderer.Init(0, 0, 10, 8);
        const uint8_t* rows[8];
        const uint8_t* derived[8][2];
        // Each player has three tables in a row: the plain one, then the two derived ones. They
        // stay zero, since the tests compare only their addresses.
        for (int p = 0; p < 8; ++p) rows[p] = tables[p][0], derived[p][0] = tables[p][1], derived[p][1] = tables[p][2];
        renderer.SetPlayerTables(rows, derived);
        renderer.SetSink(&recorder);
        surface.width = 400;
        surface.height = 320;
        surface.pitch = 400;
        surface.bits = pixels.data();
    }
    // The renderer is released while the world still stands, the reverse of the order in SetUp.
    void TearDown() override
    {
        renderer.Free();
        ViewWorld::TearDown();
    }
    // The view origin is in tiles, so with the default of 20, 20 a unit at 22, 22 stands two tiles
    // inside the view. The result is a copy and survives the next call.
    std::vector<SpriteDraw> Draw(int32_t vx = 20, int32_t vy = 20, FrameState frame = {})
    {
        recorder.draws.clear();
        renderer.Draw(&surface, vx, vy, frame);
        return recorder.draws;
    }
    // Draws a new frame on each call, so changes made to a unit between two calls show up. The
    // order within the sheet is kept.
    std::vector<SpriteDraw> Of(SpriteSheet sheet)
    {
        std::vector<SpriteDraw> out;
        for (const SpriteDraw& d : Draw())
            if (d.sheet == sheet) out.push_back(d);
        return out;
    }
    // Overwrites what Create chose so that the unit stands idle, between steps and without a
    // thought. The facing is not checked, which lets a test pass a damaged one.
    Unit& MakeUnit(uint8_t type, uint8_t x, uint8_t y, uint8_t facing = 2)
    {
        const uint16_t id = g_unitPool->Create(1, 0, x, y);
        EXPECT_NE(id, kNoUnit);
        Unit& u = *g_unitPool->Get(id);
        u.type = type;
        u.facing = facing;
        u.wantedFacing = kNoFacing;
        u.thought = kNoThought;
        u.action = kActionIdle;
        u.stepLeft = 0;
        return u;
    }
    House& MakeHouse(uint8_t type, uint8_t x, uint8_t y, uint8_t state = HouseState::kWorking)
    {
        const uint16_t id = g_housePool->Alloc(x, y, type, 0);
        EXPECT_NE(id, kNoHouse);
        House& h = *g_housePool->Get(id);
        h.state = state;
        return h;
    }
    static std::vector<uint32_t> Numbers(const std::vector<SpriteDraw>& draws)
    {
        std::vector<uint32_t> n;
        for (const SpriteDraw& d : draws) n.push_back(d.number);
        return n;
    }

    WorldRenderer renderer;
    Recorder recorder;
    uint8_t tables[8][3][256] = {};
    std::vector<uint8_t> pixels = std::vector<uint8_t>(400 * 320, 0);
    SYS_SURFACE surface;
};

TEST_F(WorldRendererTest, RowsTopDownEachRightToLeft)
{
    Map().Tile(22, 21)->element = 1;
    Map().Tile(25, 21)->element = 2;
    Map().Tile(21, 23)->element = 3;
    Map().Tile(24, 23)->element = 4;
    // Row 21 comes before row 23, and within a row the larger x comes first: 25, 22, then 24, 21.
    EXPECT_EQ(Numbers(Of(SpriteSheet::kTrees)),
              (std::vector<uint32_t>{kElementSprite + 2, kElementSprite + 1, kElementSprite + 4, kElementSprite + 3}));
}

TEST_F(WorldRendererTest, AHouseAnchoredLeftOfTheViewIsDrawn)
{
    MakeHouse(3, 17, 22);
    const auto houses = Of(SpriteSheet::kHouses);
    ASSERT_EQ(houses.size(), 1u);
    EXPECT_EQ(houses[0].number, kHousePicture);
    // The anchor at 17 is three tiles left of the view at 20, which gives x = -120.
    EXPECT_EQ(houses[0].x, -3 * 40);
}

TEST_F(WorldRendererTest, DamageStageThreeDrawsFiresElevenToThirteen)
{
    MakeHouse(3, 22, 22).damageStage = 3;
    // Stage n adds fires 1 to n after the house picture, not just the fire of its own stage.
    EXPECT_EQ(Numbers(Of(SpriteSheet::kHouses)),
              (std::vector<uint32_t>{kHousePicture, kFireBase + 1, kFireBase + 2, kFireBase + 3}));
}

TEST_F(WorldRendererTest, SiteStacksOfDeliveredMaterials)
{
    House& h = MakeHouse(3, 22, 22, HouseState::kBuilding);
    h.site.materialsDelivered[0] = 4;
    h.site.materialsBuilt[0] = 1;
    h.site.materialsDelivered[1] = 2;
    const auto draws = Draw();
    std::vector<uint32_t> houses, sites;
    for (const SpriteDraw& d : draws) {
        if (d.sheet == SpriteSheet::kHouses) houses.push_back(d.number);
        if (d.sheet == SpriteSheet::kSite) sites.push_back(d.number);
    }
    EXPECT_EQ(sites, std::vector<uint32_t>{h.id});
    // A stack shows what is delivered but not yet built, as base + count - 1: 4 - 1 = 3 gives 259
    // + 2, and 2 - 0 = 2 gives 266 + 1. The finished picture, 700, must not appear.
    EXPECT_EQ(houses, (std::vector<uint32_t>{259 + 2, 266 + 1}));
}

TEST_F(WorldRendererTest, UnitsInsideOrQueuedAtHousesAreNotDrawn)
{
    MakeUnit(1, 22, 22).action = kActionInside;
    MakeUnit(1, 23, 22).action = kActionInQueue;
    EXPECT_TRUE(Of(SpriteSheet::kUnits).empty());
}

TEST_F(WorldRendererTest, SouthWestWalkerInTheFirstHalfOfItsStepIsDrawnTwice)
{
    Unit& u = MakeUnit(1, 22, 22, 5);
    // stepLeft counts down, so 200 is early in the step and 100 is late.
    u.stepLeft = 200;
    u.action = kActionWalk;
    EXPECT_EQ(Of(SpriteSheet::kUnits).size(), 2u);
    u.stepLeft = 100;
    EXPECT_EQ(Of(SpriteSheet::kUnits).size(), 1u);
    u.facing = 1;
    EXPECT_EQ(Of(SpriteSheet::kUnits).size(), 2u) << "north-east walkers are drawn again after their row";
}

TEST_F(WorldRendererTest, OnlyTheLocalPlayersPlansAreMarked)
{
    Map().Tile(22, 22)->SetPlanKind(1, 3);
    EXPECT_TRUE(Of(SpriteSheet::kGui).empty());
    Map().Tile(22, 22)->SetPlanKind(0, 3);
    // Player 1's plan is still on the tile here and must add nothing to the two marks of player 0.
    EXPECT_EQ(Numbers(Of(SpriteSheet::kGui)), (std::vector<uint32_t>{103 + 3, 115 + 3}));
}

TEST_F(WorldRendererTest, FlagBeforeTheBodyAtFacingsThreeToSix)
{
    for (uint8_t facing = 0; facing < 8; ++facing) {
        Unit& u = MakeUnit(14, uint8_t(21 + facing), 22, facing);
        u.SetU8At(UnitField::kLeaderFlag, 1);
        const auto units = Numbers(Of(SpriteSheet::kUnits));
        ASSERT_EQ(units.size(), 2u);
        const uint32_t flag = kUnitBase + 10 * (64 + facing) + 0;
        // At facing 4, for example, flag sprite 2680 has to come before the body; at facing 0 it
        // comes after.
        const bool first = facing >= 3 && facing <= 6;
        EXPECT_EQ(units[first ? 0 : 1], flag) << int(facing);
        // Hides this unit again, so that the next pass finds only its own flag and body.
        u.action = kActionInside;
    }
}

TEST_F(WorldRendererTest, TheHighlightedGroupsFlagAlternatesBetweenDerivedTables)
{
    Unit& u = MakeUnit(14, 22, 22, 0);
    u.SetU8At(UnitField::kLeaderFlag, 1);
    u.SetU16At(UnitField::kGroupId, 7);
    FrameState frame;
    frame.highlightedGroup = 7;
    for (uint32_t clock : {10u, 11u}) {
        frame.clock = clock;
        const auto draws = Draw(20, 20, frame);
        ASSERT_EQ(draws.size(), 2u);
        // Facing 0 puts the flag second. Clock 10 picks the first derived table and clock 11 the
        // second, while the body keeps the plain table.
        EXPECT_EQ(draws[1].table, tables[0][1 + clock % 2]);
        EXPECT_EQ(draws[0].table, tables[0][0]);
    }
}

TEST_F(WorldRendererTest, LoadsThoughtsAndDying)
{
    Unit& carrier = MakeUnit(0, 22, 22, 2);
    carrier.SetU8At(UnitField::kCarriedWare, 5);
    carrier.thought = 2;
    carrier.thoughtTimer = 11;
    // Body, load and thought come in this order: 2022, 5042 and 6269. Timer 11 selects frame 3 of
    // thought 2.
    EXPECT_EQ(Numbers(Of(SpriteSheet::kUnits)),
              (std::vector<uint32_t>{kUnitBase + 10 * 2 + 2, 5000 + 5 * 8 + 2, 6250 + 2 * 8 + 3}));
    // Drawing stores the number of the body's sprite in the unit itself.
    EXPECT_EQ(uint16_t(carrier.drawScratch), kUnitBase + 10 * 2 + 2);
    carrier.action = kActionDying;
    carrier.frame = 4;
    // Load and thought are still set, but a dying unit shows only its body.
    EXPECT_EQ(Numbers(Of(SpriteSheet::kUnits)), (std::vector<uint32_t>{kUnitBase + 10 * (24 + 2) + 4}));
}

TEST_F(WorldRendererTest, DamagedRecordsDrawNothingOfWhatIsDamaged)
{
    // Facing 9 is outside 0 to 7, and owner 12 below has no colour table, as only eight players
    // have one. Either fault drops the whole unit, while a bad thought drops only the bubble.
    MakeUnit(1, 22, 22, 9);
    Unit& badOwner = MakeUnit(1, 23, 22, 1);
    badOwner.owner = 12;
    Unit& badMode = MakeUnit(1, 24, 22, 1);
    badMode.action = kActionFight;
    badMode.animMode = 200;
    Unit& badThought = MakeUnit(1, 25, 22, 1);
    badThought.thought = 40;
    House& h = MakeHouse(3, 26, 24);
    // Fires exist for stages 1 to 8 only. No house draw is checked here; the renderer just has to
    // get through the frame.
    h.damageStage = 9;
    h.currentAnimation = 40;
    h.state = HouseState::kProducing;
    Map().Tile(27, 24)->element = 254;
    const auto draws = Draw();
    std::vector<uint32_t> units;
    for (const SpriteDraw& d : draws) {
        if (d.sheet == SpriteSheet::kUnits) units.push_back(d.number);
        EXPECT_NE(d.sheet, SpriteSheet::kTrees);
    }
    EXPECT_EQ(units, (std::vector<uint32_t>{kUnitBase + 10 * 1 + 2})) << "only the thought-damaged unit's body";
}

TEST_F(WorldRendererTest, MissilesInFlightAreDrawnAtTheirPixelPointByDirectionAndFrame)
{
    ASSERT_NE(g_projectilePool, nullptr);
    const uint16_t arrow = g_projectilePool->Launch(22, 22, 28, 22, 17, 0, 2);
    ASSERT_NE(arrow, ProjectilePool::kNone);
    // A few ticks move the missile off its start, so the position check cannot pass on the launch
    // point alone.
    for (int t = 0; t < 4; ++t) g_projectilePool->Tick();
    const Projectile& p = *g_projectilePool->Get(arrow);
    const uint16_t broken = g_projectilePool->Launch(22, 24, 22, 30, 18, 0, 4);
    ASSERT_NE(broken, ProjectilePool::kNone);
    g_projectilePool->Get(broken)->direction = 9;
    const auto draws = Of(SpriteSheet::kUnits);
    ASSERT_EQ(draws.size(), 1u) << "the missile with a damaged direction draws nothing";
    // Expected values are read from the record, so the test does not fix the flight path. Pixel
    // positions are in the world, hence the view origin of 20 * 40 is taken off.
    EXPECT_EQ(draws[0].number, kUnitBase + 10 * (16 + p.direction) + p.frame);
    EXPECT_EQ(draws[0].x, p.curX - 20 * 40);
    EXPECT_EQ(draws[0].y, p.curY - 20 * 40);
}

TEST_F(WorldRendererTest, DrawingLeavesTheWorldHashUnchanged)
{
    MakeUnit(1, 22, 22, 2);
    MakeHouse(3, 24, 24).damageStage = 2;
    const uint64_t before = World::Hash();
    Draw();
    Draw(19, 21);
    // Draw writes drawScratch into units, so this holds only while the hash leaves such drawing
    // fields out.
    EXPECT_EQ(World::Hash(), before);
}

}  // namespace
