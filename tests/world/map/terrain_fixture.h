#pragma once
// A small ground set for map tests: a few terrain rows and map elements, and a map
// installed as the world's map.

#include <gtest/gtest.h>

#include <memory>

#include "sys/sys_rect.h"
#include "world/map/map_cursor.h"
#include "world/map/map_element_table.h"
#include "world/map/terrain_map.h"
#include "world/map/terrain_patterns.h"

namespace testground {
constexpr uint8_t kMeadow = 1;     // walkable building ground, class 0
constexpr uint8_t kPath = 2;       // walkable, not building terrain
constexpr uint8_t kWater = 3;      // class 5, not walkable
constexpr uint8_t kMarsh = 4;      // walkable building terrain of class 1
constexpr uint8_t kWall = 5;       // blocks walking and its neighbours
constexpr uint8_t kTree = 6;       // walkable, blocks neighbours
constexpr uint8_t kTuft = 7;       // neither, replaceable
constexpr uint8_t kPost = 8;       // blocks walking only
constexpr uint8_t kStoneId = 130;  // stone rock
}  // namespace testground

inline void InstallTestGround()
{
    using namespace testground;
    TerrainPatterns::Clear();
    TerrainPatterns::SetRow(kMeadow, {10, 1, 1, 0, 0, 0});
    TerrainPatterns::SetRow(kPath, {11, 1, 0, 0, 0, 0});
    TerrainPatterns::SetRow(kWater, {12, 0, 0, 0, 0, 5});
    TerrainPatterns::SetRow(kMarsh, {13, 1, 1, 0, 0, 1});
    TerrainPatterns::SetRow(kStoneId, {14, 0, 0, 0, 0, 4});
    MapElementTable::StaticInit();
    auto element = [](uint8_t id, uint32_t walk, uint32_t neighbours, uint32_t replaceable) {
        MapElement* e = MapElementTable::Edit(id);
        e->animation.frames[0] = uint16_t(100 + id);
        e->animation.frameCount = 1;
        e->blocksWalking = walk;
        e->blocksNeighbours = neighbours;
        e->replaceable = replaceable;
    };
    element(kWall, 1, 1, 0);
    element(kTree, 0, 1, 0);
    element(kTuft, 0, 0, 1);
    element(kPost, 1, 0, 0);
}

class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallTestGround();
        MakeMap(96, 96);
    }
    void TearDown() override
    {
        g_terrainMap = nullptr;
        g_mapCursor = nullptr;
        map.reset();
        MapElementTable::StaticInit();
        TerrainPatterns::Clear();
    }
    // A map of meadow at height 0 with everything derived computed.
    void MakeMap(uint32_t w, uint32_t h)
    {
        map = std::make_unique<TerrainMap>();
        ASSERT_EQ(map->Create(w, h, 0), 1);
        for (uint32_t i = 0; i < w * h; ++i) map->TileAt(i)->terrain = testground::kMeadow;
        map->RecomputeAll();
        g_terrainMap = map.get();
        cursor = MapCursor(w, h, 0, 0);
        g_mapCursor = &cursor;
    }
    Tile* At(int x, int y) { return map->Tile(uint8_t(x), uint8_t(y)); }

    std::unique_ptr<TerrainMap> map;
    MapCursor cursor;
};
