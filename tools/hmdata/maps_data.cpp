// The generated maps, made through the map's own operations: the ground is shaped, lakes,
// forests, stone and ore are laid, resource areas are added, everything derived (light,
// shade, passability) is computed and the map is saved, so loading it recomputes nothing.
#include <cmath>
#include <cstdint>
#include <vector>

#include "sys/sys_file.h"
#include "tools/hmdata/data_out.h"
#include "tools/hmdata/graphics_design.h"
#include "tools/hmdata/world_content.h"
#include "world/map/area_list.h"
#include "world/map/terrain_map.h"

namespace {

using namespace content;

struct MapPlan {
    const char* path;
    uint32_t width, height, seed;
    int lakes, forests, rocks;
    int coal, iron, gold;  // ore deposits of each kind
    int relief = 28;       // spread of the ground's heights
    bool open = false;     // no tufts, bushes or boulders, and the forests are groves off the middle
    int towns = 0;         // prepared town clearings, on the grid the missions place their towns on
    bool forTownSaves = false;  // no mission plays it: written with the town saves only
};

// From a small practice glade to the largest map the world can hold, and an open field for
// armies.
constexpr MapPlan kMaps[] = {
    {"data\\maps\\glade.map", 24, 24, 1, 1, 1, 1, 0, 0, 0},
    {"data\\maps\\valley.map", 64, 48, 2, 2, 3, 2, 1, 1, 0},
    {"data\\maps\\riverlands.map", 96, 96, 3, 3, 5, 3, 1, 1, 1},
    {"data\\maps\\highlands.map", 128, 128, 4, 3, 7, 4, 2, 2, 1},
    {"data\\maps\\frontier.map", 256, 256, 5, 8, 16, 8, 3, 3, 2, 28, false, 0, true},
    // Room for eight towns, each with stone, wood, water and ore within reach.
    {"data\\maps\\marches.map", 256, 256, 6, 12, 24, 16, 10, 10, 10, 28, false, 8},
    {"data\\maps\\battlefield.map", 128, 128, 6, 0, 2, 0, 0, 0, 0, 6, true},
};

class MapBuilder {
public:
    MapBuilder(TerrainMap& map, const MapPlan& plan) : map_(map), plan_(plan), dice_(plan.seed) {}

    void Build()
    {
        const uint32_t w = plan_.width, h = plan_.height;
        used_.assign(size_t(w) * h, 0);
        ShapeGround();
        for (int i = 0; i < plan_.towns; ++i) Clearing(i);
        for (int i = 0; i < plan_.lakes; ++i) Lake();
        for (int i = 0; i < plan_.rocks; ++i) Rock();
        for (int i = 0; i < plan_.coal; ++i) Deposit(terrain::kOreCoal, AreaType::kOre3, 0);
        for (int i = 0; i < plan_.iron; ++i) Deposit(terrain::kOreIron, AreaType::kOre2, terrain::kIronMineGround);
        for (int i = 0; i < plan_.gold; ++i) Deposit(terrain::kOreGold, AreaType::kOre1, terrain::kGoldMineGround);
        for (int i = 0; i < plan_.forests; ++i) {
            if (plan_.open) {
                Grove(int(plan_.width) / 2, i % 2 ? int(plan_.height) - 14 : 13, 6);
            } else {
                Forest();
            }
        }
        if (!plan_.open) Scatter();
        Derive();
    }

private:
    void SetTerrainId(int x, int y, uint8_t id) { map_.SetTerrain(uint8_t(x), uint8_t(y), uint8_t(id >> 6), uint8_t(id & 63)); }
    bool Inside(int x, int y, int margin) const
    {
        return x >= margin && y >= margin && x < int(plan_.width) - 1 - margin && y < int(plan_.height) - 1 - margin;
    }
    uint8_t& Used(int x, int y) { return used_[size_t(y) * plan_.width + size_t(x)]; }

    // Rolling ground: a coarse grid of heights, smoothly blended.
    void ShapeGround()
    {
        const int step = 12;
        const int gw = int(plan_.width) / step + 2, gh = int(plan_.height) / step + 2;
        std::vector<int> grid(size_t(gw) * size_t(gh));
        for (int& g : grid) g = 8 + dice_.Below(plan_.relief);
        for (int y = 0; y < int(plan_.height); ++y) {
            for (int x = 0; x < int(plan_.width); ++x) {
                const int gx = x / step, gy = y / step, fx = x % step, fy = y % step;
                auto at = [&](int i, int j) { return grid[size_t(j) * size_t(gw) + size_t(i)]; };
                const int top = at(gx, gy) * (step - fx) + at(gx + 1, gy) * fx;
                const int bottom = at(gx, gy + 1) * (step - fx) + at(gx + 1, gy + 1) * fx;
                const int height = (top * (step - fy) + bottom * fy) / (step * step);
                map_.SetHeight(uint8_t(x), uint8_t(y), uint8_t(height));
                const bool meadow = (height / 4) % 5 == 0;
                SetTerrainId(x, y, uint8_t((meadow ? terrain::kMeadow : terrain::kGrass) + dice_.Below(4)));
            }
        }
    }

    // The open ground of town i (21 x 21, kept free of everything else) with stone, a forest,
    // a lake shore and the three ores around it, all within 25 tiles of its middle.
    void Clearing(int i)
    {
        const int cols = 3, rows = (plan_.towns + cols - 1) / cols;
        const int cx = int(plan_.width) * (2 * (i % cols) + 1) / (2 * cols);
        const int cy = int(plan_.height) * (2 * (i / cols) + 1) / (2 * rows);
        const int half = 10;
        for (int y = cy - half; y <= cy + half; ++y)
            for (int x = cx - half; x <= cx + half; ++x) Used(x, y) = 1;
        RockAt(cx - 14, cy - 6);
        LakeAt(cx + 17, cy, 4);
        DepositAt(cx - 15, cy + 5, terrain::kOreCoal, AreaType::kOre3, 0);
        DepositAt(cx - 6, cy + 15, terrain::kOreIron, AreaType::kOre2, terrain::kIronMineGround);
        DepositAt(cx + 6, cy + 15, terrain::kOreGold, AreaType::kOre1, terrain::kGoldMineGround);
        Grove(cx, cy - 17, 6);
    }

    bool FreeSquare(int cx, int cy, int r)
    {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if (!Inside(x, y, 1) || Used(x, y)) return false;
        return true;
    }

    bool Pick(int r, int& cx, int& cy)
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            cx = dice_.Below(int(plan_.width));
            cy = dice_.Below(int(plan_.height));
            if (FreeSquare(cx, cy, r + 2)) return true;
        }
        return false;
    }

    void Lake()
    {
        const int r = 2 + dice_.Below(int(plan_.width) / 16 + 2);
        int cx, cy;
        if (Pick(r + 1, cx, cy)) LakeAt(cx, cy, r);
    }

    void LakeAt(int cx, int cy, int r)
    {
        const uint8_t floor = uint8_t(map_.Tile(uint8_t(cx), uint8_t(cy))->height / 2);
        for (int y = cy - r - 1; y <= cy + r + 1; ++y) {
            for (int x = cx - r - 1; x <= cx + r + 1; ++x) {
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d2 > (r + 1) * (r + 1)) continue;
                Used(x, y) = 1;
                const bool water = d2 <= r * r;
                map_.SetHeight(uint8_t(x), uint8_t(y), water ? floor : uint8_t(floor + 2));
                SetTerrainId(x, y, uint8_t((water ? terrain::kWater : terrain::kShore) + dice_.Below(4)));
            }
        }
    }

    // A rock of stone: the largest stage in the middle, smaller towards its edge.
    void Rock()
    {
        int cx, cy;
        if (Pick(2, cx, cy)) RockAt(cx, cy);
    }

    void RockAt(int cx, int cy)
    {
        const uint8_t base = dice_.Below(2) ? terrain::kStoneRockA : terrain::kStoneRockB;
        for (int y = cy - 1; y <= cy + 1; ++y) {
            for (int x = cx - 1; x <= cx + 1; ++x) {
                const int ring = std::abs(x - cx) + std::abs(y - cy);
                SetTerrainId(x, y, uint8_t(base + 4 - ring));
                Used(x, y) = 1;
            }
        }
        map_.Areas()->Add(cx - 1, cy - 1, cx + 2, cy + 2, AreaType::kStone);
    }

    // Ore in a patch, richest inside; a mine of the iron and gold kinds stands on its own
    // ground south of the patch.
    void Deposit(uint8_t ore, uint8_t areaType, uint8_t mineGround)
    {
        int cx, cy;
        if (Pick(4, cx, cy)) DepositAt(cx, cy, ore, areaType, mineGround);
    }

    void DepositAt(int cx, int cy, uint8_t ore, uint8_t areaType, uint8_t mineGround)
    {
        for (int y = cy - 2; y <= cy; ++y) {
            for (int x = cx - 2; x <= cx + 2; ++x) {
                const int edge = (std::abs(x - cx) == 2 || y == cy - 2) ? 1 : 0;
                SetTerrainId(x, y, uint8_t(ore + 3 - edge - dice_.Below(2)));
                Used(x, y) = 1;
            }
        }
        if (mineGround) {
            for (int y = cy + 1; y <= cy + 3; ++y) {
                for (int x = cx - 2; x <= cx + 2; ++x) {
                    SetTerrainId(x, y, uint8_t(mineGround + dice_.Below(5)));
                    map_.Tile(uint8_t(x), uint8_t(y))->SetVariant(0);
                    Used(x, y) = 1;
                }
            }
        }
        map_.Areas()->Add(cx - 2, cy - 2, cx + 3, cy + 1, areaType);
    }

    void Forest()
    {
        const int r = 2 + dice_.Below(5);
        int cx, cy;
        if (!Pick(r, cx, cy)) return;
        Grove(cx, cy, r);
    }

    void Grove(int cx, int cy, int r)
    {
        const bool broadleaf = dice_.Below(2) == 0;
        for (int y = cy - r; y <= cy + r; ++y) {
            for (int x = cx - r; x <= cx + r; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r || Used(x, y)) continue;
                Used(x, y) = 1;
                if (broadleaf) SetTerrainId(x, y, uint8_t(terrain::kForestFloor + dice_.Below(4)));
                if (dice_.Below(5) >= 2) continue;
                // Grown trees of the chains that suit the ground, a few still young.
                const element::Chain& c =
                    element::kTreeChains[broadleaf ? 8 + dice_.Below(5) : dice_.Below(8)];
                const int stage = dice_.Below(4) == 0 ? c.stages - 2 : c.stages - 1;
                Tile* t = map_.Tile(uint8_t(x), uint8_t(y));
                t->element = uint8_t(c.head + stage);
                t->SetAnimPhase(uint8_t(dice_.Below(4)));
            }
        }
    }

    // Grass tufts, flowers, bushes and a few boulders on open ground.
    void Scatter()
    {
        for (int y = 1; y < int(plan_.height) - 1; ++y) {
            for (int x = 1; x < int(plan_.width) - 1; ++x) {
                if (Used(x, y) || dice_.Below(14) != 0) continue;
                const int roll = dice_.Below(20);
                const uint8_t id = roll < 10 ? uint8_t(dice_.Below(10))        // tufts and flowers
                                 : roll < 15 ? uint8_t(75 + dice_.Below(13))   // flowers
                                 : roll < 19 ? uint8_t(10 + dice_.Below(10))   // bushes
                                             : uint8_t(20 + dice_.Below(10));  // boulders
                map_.Tile(uint8_t(x), uint8_t(y))->element = id;
            }
        }
    }

    // What a loaded map must carry already: light, shade and passability everywhere the
    // world looks, no redraw or search marks.
    void Derive()
    {
        map_.ComputeLighting();
        SYS_RECT all;
        all.left = 0;
        all.top = 0;
        all.right = int32_t(plan_.width);
        all.bottom = int32_t(plan_.height);
        map_.RecomputeArea(&all, 255);
        map_.ClearRedraw();
        map_.ClearMarks();
    }

    TerrainMap& map_;
    const MapPlan& plan_;
    art::Seeded dice_;
    std::vector<uint8_t> used_;
};

bool WriteMapsOf(const DataOut& out, bool forTownSaves)
{
    InstallDefinitions();
    for (const MapPlan& plan : kMaps) {
        if (plan.forTownSaves != forTownSaves) continue;
        TerrainMap map;
        if (!map.Create(plan.width, plan.height, 0)) return DataOut::Fail(plan.path, "bad size");
        MapBuilder(map, plan).Build();
        if (!out.WriteFile(plan.path, [&](SYS_FILE& f) { return map.Save(f) != 0; })) return false;
    }
    return true;
}

}  // namespace

bool WriteMaps(const DataOut& out) { return WriteMapsOf(out, false); }

bool WriteTownMaps(const DataOut& out) { return WriteMapsOf(out, true); }
