// Routes over a map whose passability comes from its ground and elements.

#include "tests/world/map/terrain_fixture.h"
#include "world/units/route_pool.h"

namespace {

class RouteTerrain : public TerrainTest {
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        ASSERT_TRUE(routes.Init());
        g_routePool = &routes;
    }
    void TearDown() override
    {
        g_routePool = nullptr;
        TerrainTest::TearDown();
    }

    // The first run of a route found from (fx, fy), or "none".
    std::string FirstRun(int fx, int fy, int tx, int ty)
    {
        uint16_t id = routes.New();
        Route* r = routes.Get(id);
        std::string out = "none";
        if (r->Find(uint8_t(fx), uint8_t(fy), uint8_t(tx), uint8_t(ty), kRouteAnyGround, 1, 65533)) {
            out = std::to_string(r->dir[0]) + "x" + std::to_string(r->run[0]) + " of " +
                  std::to_string(r->runCount);
        }
        routes.Free(id);
        return out;
    }

    RoutePool routes;
};

// A tree lets units pass its tile but not cut the corners beside it; which
// diagonal a tree closes follows from the tile being left.
TEST_F(RouteTerrain, TreesCloseTheDiagonalsOfTheTilesBesideThem)
{
    using namespace testground;
    struct Case { const char* name; int treeX, treeY; int tx, ty; const char* expected; };
    const Case cases[] = {
        {"open ground", -1, -1, 11, 9, "1x1 of 1"},
        {"tree east: no north-east", 11, 10, 11, 9, "2x1 of 2"},
        {"tree south-east: no south-east", 11, 11, 11, 11, "2x1 of 2"},
        {"tree south: no south-west", 10, 11, 9, 11, "6x1 of 2"},
        {"tree on the tile itself: no north-west", 10, 10, 9, 9, "0x1 of 2"},
        {"tree north-west leaves north-west open", 9, 9, 9, 9, "7x1 of 1"},
    };
    for (const Case& c : cases) {
        MakeMap(24, 24);
        if (c.treeX >= 0) {
            At(c.treeX, c.treeY)->element = kTree;
            map->UpdatePassability(SYS_RECT::FromEdges(0, 0, 24, 24));
        }
        EXPECT_EQ(FirstRun(10, 10, c.tx, c.ty), c.expected) << c.name;
    }
}

TEST_F(RouteTerrain, WaterAndWallsAreWalkedRound)
{
    using namespace testground;
    MakeMap(24, 24);
    for (int y = 0; y < 20; ++y) At(12, y)->terrain = kWater;
    At(5, 5)->element = kWall;
    map->RecomputeAll();
    EXPECT_EQ(FirstRun(5, 4, 5, 6), "3x1 of 2") << "round the wall by two diagonals";
    EXPECT_NE(FirstRun(10, 2, 14, 2), "none");
    for (int y = 0; y < 23; ++y) At(12, y)->terrain = kWater;
    map->RecomputeAll();
    EXPECT_EQ(FirstRun(10, 2, 14, 2), "none") << "the lake now reaches the map's edge";
}

}  // namespace
