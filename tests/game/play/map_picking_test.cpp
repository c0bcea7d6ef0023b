// Picking on a town map with raised tiles: which tile, unit or house a point of the map
// view shows.
#include <gtest/gtest.h>

#include "tests/game/play/play_world_fixture.h"

namespace {

// Asks the map view which tile, unit or house lies under a point and compares the answer with
// where things are drawn. A tile is 40 pixels square and its picture moves up by its height, so a
// row cannot be found by dividing y by 40. Points count from the view's left edge, and the
// minimap's view position decides which tile sits in the top left corner. Units are tested through
// their sprite's rectangle and come before houses.
class MapPicking : public PlayWorld {};

TEST_F(MapPicking, RaisedTilesAreFoundWhereTheyAreDrawn)
{
    map->Tile(3, 5)->height = 30;  // its picture starts 30 pixels up, in row 4's cell
    // Row 7 starts at 7 x 40 - 10 = 270, which cuts row 6 short by 10 pixels.
    map->Tile(3, 7)->height = 10;
    struct Case {
        int32_t dy;
        uint8_t row;
    };
    // Rows: 4 ends 30 pixels early at 170; 5 runs 170..240-h(3,6)=240; 6 runs 240..270.
    for (const Case& c : {Case{165, 4}, Case{170, 5}, Case{190, 5}, Case{239, 5}, Case{240, 6}, Case{269, 6},
                          Case{270, 7}, Case{0, 0}}) {
        uint8_t x = 0, y = 0;
        ASSERT_EQ(area->TileAt(PlayWorld::kViewLeft + 3 * 40 + 5, c.dy, x, y), 1);
        EXPECT_EQ(x, 3);
        EXPECT_EQ(y, c.row) << c.dy;
    }
    uint8_t x = 0, y = 0;
    EXPECT_EQ(area->TileAt(PlayWorld::kViewLeft - 1, 10, x, y), 0);
    // After scrolling, the top left corner shows tile (10, 7), so the view position has to be
    // added to the tile found.
    minimap.SetViewPos(10, 7);
    ASSERT_EQ(area->TileAt(PlayWorld::kViewLeft + 5, 5, x, y), 1);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 7);
}

TEST_F(MapPicking, UnitsAreFoundThroughTheirDrawnSprites)
{
    const uint16_t tall = StandingUnit(1, 0, 5, 5);   // drawn over the tile above it
    const uint16_t walker = StandingUnit(1, 0, 8, 5);
    Unit& w = *units.Get(walker);
    w.stepLeft = 128;  // half way from the west: drawn 20 pixels left
    // The full step is 40 pixels, and half of it gives the shift of -20.
    w.stepOffsetX = -40;
    const int32_t anchorX = ScreenX(5), anchorY = 5 * 40;
    struct Case {
        int32_t x, y;
        uint16_t unit;
    };
    // The sprite stands on its anchor, reaching from 39 pixels above to 1 above, and the edge at
    // +10 no longer belongs to it. The last walker point, 5 right of its tile's anchor, would hit
    // a unit at rest but misses one shifted by 20.
    for (const Case& c : {Case{anchorX, anchorY - 1, tall}, Case{anchorX, anchorY - 39, tall},   // on tile (5, 4)
                          Case{anchorX - 10, anchorY - 20, tall}, Case{anchorX + 10, anchorY - 20, 0xFFFF},
                          Case{anchorX, anchorY, 0xFFFF},                                     // bottom edge is outside
                          Case{ScreenX(8) - 20, anchorY - 20, walker}, Case{ScreenX(8) + 5, anchorY - 20, 0xFFFF}})
        EXPECT_EQ(area->UnitAt(c.x, c.y), c.unit) << c.x << "," << c.y;
    // Picking reads the sprite number kept from the last drawing, so a unit without one cannot be
    // hit.
    units.Get(tall)->drawScratch = int16_t(MapViewArea::kNone);  // not drawn yet
    EXPECT_EQ(area->UnitAt(anchorX, anchorY - 20), 0xFFFF);
    units.Get(tall)->drawScratch = 7;  // a sprite the list lacks
    EXPECT_EQ(area->UnitAt(anchorX, anchorY - 20), 0xFFFF);
}

TEST_F(MapPicking, HiddenAnimalsAndHousedUnitsAreNotPicked)
{
    const uint16_t unit = StandingUnit(1, 1, 5, 5);
    const int32_t x = ScreenX(5), y = 5 * 40 - 20;
    // Shows that the unit can be picked at this point, so the misses below come from the changed
    // state.
    ASSERT_EQ(area->UnitAt(x, y), unit);
    map->Tile(5, 5)->revealed = 0;
    EXPECT_EQ(area->UnitAt(x, y), 0xFFFF) << "the renderer does not draw unrevealed tiles";
    map->Tile(5, 5)->SetRevealed(0);
    units.Get(unit)->action = kActionInside;
    EXPECT_EQ(area->UnitAt(x, y), 0xFFFF);
    const uint16_t animal = StandingUnit(30, 0, 9, 9);
    EXPECT_EQ(area->UnitAt(ScreenX(9), 9 * 40 - 20), 0xFFFF);
    units.Get(animal)->type = 200;  // a record from a crafted save
    EXPECT_EQ(area->UnitAt(ScreenX(9), 9 * 40 - 20), 0xFFFF);
}

TEST_F(MapPicking, HousesOnEveryFootprintTileAndUnitsFirst)
{
    const uint16_t house = Place(town::kStorehouse, 10);
    // The same 5 and 15 are subtracted when the points are worked out below. Both places must
    // change together.
    minimap.SetViewPos(5, 15);
    int tiles = 0;
    for (uint8_t ty = 15; ty < 30; ++ty)
        for (uint8_t tx = 5; tx < 20; ++tx) {
            if (!map->Tile(tx, ty)->IsHouseTile()) continue;
            ++tiles;
            PickedObject o;
            const int32_t sx = PlayWorld::kViewLeft + (tx - 5) * 40 + 20, sy = (ty - 15) * 40 + 30;
            ASSERT_EQ(area->PickObject(sx, sy, o), 1) << +tx << "," << +ty;
            EXPECT_EQ(o.kind, PickedObject::kHouse);
            EXPECT_EQ(o.index, house);
        }
    // Without this the loop would also pass if it had met no house tile at all.
    EXPECT_GT(tiles, 1);
    const uint16_t unit = StandingUnit(1, 0, 10, 22);
    PickedObject o;
    // The point is in row 21 at y = 270, while the unit stands on row 22 with its bottom edge at 7
    // x 40 = 280. Its sprite therefore covers the point.
    ASSERT_EQ(area->PickObject(PlayWorld::kViewLeft + 5 * 40 + 20, (21 - 15) * 40 + 30, o), 1);
    EXPECT_EQ(o.kind, PickedObject::kUnit);
    EXPECT_EQ(o.index, unit);
}

TEST_F(MapPicking, NothingPastTheEdgeOfAMapSmallerThanTheView)
{
    TerrainMap glade;
    ASSERT_EQ(glade.Create(24, 24, 0), 1);
    for (uint8_t y = 0; y < 24; ++y)
        for (uint8_t x = 0; x < 24; ++x) glade.Tile(x, y)->height = 100;
    g_terrainMap = &glade;
    // The view holds 27 columns and 25 rows, more than the 24 x 24 map, so some points show no
    // tile.
    MapViewArea wide(MapViewArea::kControlId, SYS_RECT::FromSize(200, 12, 1080, 1000), nullptr, &unitSprites);
    uint8_t x = 0, y = 0;
    EXPECT_EQ(wide.TileAt(200 + 23 * 40 + 39, 12 + 5, x, y), 1);
    EXPECT_EQ(x, 23);
    EXPECT_EQ(wide.TileAt(200 + 24 * 40, 12 + 5, x, y), 0);
    EXPECT_EQ(wide.TileAt(200 + 26 * 40 + 10, 12 + 24 * 40 + 10, x, y), 0);
    EXPECT_EQ(wide.TileAt(200 + 5, 12 + 24 * 40 + 10, x, y), 0);
    // Raised by 100, row 23 starts at 820, and y = 930 still belongs to it. The map ends at 960,
    // so 970 above is a miss.
    ASSERT_EQ(wide.TileAt(200 + 5, 12 + 23 * 40 + 10, x, y), 1);
    EXPECT_EQ(y, 23);
    EXPECT_EQ(wide.UnitAt(200 + 26 * 40, 12 + 10), 0xFFFF);
    PickedObject o;
    EXPECT_EQ(wide.PickObject(200 + 26 * 40, 12 + 25 * 40, o), 0);
    // The global pointer must go back to the fixture's map before the local one is destroyed.
    g_terrainMap = map.get();
}

TEST_F(MapPicking, PanelCutKeepsClicksAboveThePanel)
{
    area->SetPanelCut(true, 600 - 170);
    EXPECT_EQ(area->rect.bottom, 430);
    EXPECT_FALSE(area->HitTest(300, 500));
    EXPECT_TRUE(area->HitTest(300, 400));
    area->SetPanelCut(false, 0);
    // Lifting the cut brings back the full height, so the area has to remember its bottom edge
    // from before the cut.
    EXPECT_EQ(area->rect.bottom, 600);
}

}  // namespace
