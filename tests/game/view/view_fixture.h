#pragma once
// A small world for the view tests: the empty map of the world with heights, light and
// reveal set by the test, synthetic atlases and a shade table that never yields the
// clear colour.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "world/map/terrain_map.h"
#include "world/map/terrain_patterns.h"
#include "world/world.h"

class ViewWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without unit.dat the load reports failure but builds the empty world.
        World::Load(nullptr);
        ASSERT_NE(g_terrainMap, nullptr);
        TerrainPatterns::BuildTexCoords();
        for (int i = 0; i < 4; ++i) {
            atlases[i] = static_cast<uint8_t*>(std::aligned_alloc(65536, 65536));
            for (int t = 0; t < 65536; ++t) atlases[i][t] = uint8_t(10 + (t * 7 + i * 13 + (t >> 8) * 3) % 200);
        }
        shade = static_cast<uint8_t*>(std::aligned_alloc(65536, 65536));
        for (int r = 0; r < 33; ++r)
            for (int c = 0; c < 256; ++c) shade[r * 256 + c] = uint8_t(r == 0 ? 1 : 5 + (c + r) % 240);
        RevealAll();
    }
    void TearDown() override
    {
        World::Destroy();
        for (uint8_t* a : atlases) std::free(a);
        std::free(shade);
    }
    TerrainMap& Map() { return *g_terrainMap; }
    void RevealAll()
    {
        for (uint32_t y = 0; y < Map().Height(); ++y)
            for (uint32_t x = 0; x < Map().Width(); ++x) {
                Tile* t = Map().Tile(uint8_t(x), uint8_t(y));
                t->revealed = 1;
                t->light = 16;
            }
    }
    void RandomHeights(int maximum, unsigned seed)
    {
        std::srand(seed);
        for (uint32_t y = 0; y < Map().Height(); ++y)
            for (uint32_t x = 0; x < Map().Width(); ++x) {
                Tile* t = Map().Tile(uint8_t(x), uint8_t(y));
                t->height = uint8_t(std::rand() % (maximum + 1));
                t->terrain = uint8_t(std::rand() % 200);
                t->SetVariant(uint8_t(std::rand() % 4));
                t->light = uint8_t(8 + std::rand() % 20);
            }
    }

    uint8_t* atlases[4] = {};
    uint8_t* shade = nullptr;
};
