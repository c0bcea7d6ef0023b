// The palettes "data\gfx\pal0..5.bbm", the shade table "data\gfx\gouraud.dat" and the four
// terrain atlases "data\gfx\text0..3.dat", written through the game's own picture writer.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/resources/display_tables.h"
#include "game/resources/picture_formats.h"
#include "sys/sys_palette.h"
#include "tools/hmdata/data_out.h"
#include "tools/hmdata/graphics_design.h"
#include "tools/hmdata/world_content.h"

namespace {

using namespace art;
namespace c = art::colour;

// Eight tiles of this side fill one 256-pixel row of an atlas.
constexpr int kSide = 32;
constexpr int kShadeRows = DisplayTables::kShadeRows;
// The row that maps each entry to itself. It is also the divisor for the darker rows, so the
// shading meets the unshaded colours here.
constexpr int kIdentityRow = 16;

// A 16 x 16 swatch of every entry, the picture the palette files carry.
std::vector<uint8_t> Swatch()
{
    std::vector<uint8_t> pixels(256);
    for (int i = 0; i < 256; ++i) pixels[size_t(i)] = uint8_t(i);
    return pixels;
}

bool WritePalettes(const DataOut& out)
{
    for (int b = 0; b < 6; ++b) {
        char path[32];
        std::snprintf(path, sizeof path, "data\\gfx\\pal%d.bbm", b);
        const std::vector<uint8_t> colours = PaletteColours(b);
        // The six files share one picture and differ in their colours. The temporary from Swatch
        // lives until the whole expression ends, so its data pointer holds during the call.
        if (!out.WriteBytes(path, EncodeIffPicture(16, 16, Swatch().data(), colours.data(), true, false))) return false;
    }
    return true;
}

// Rows below 16 darken toward black, rows above brighten toward white; cycling colours keep
// cycling at the identity row only.
std::vector<uint8_t> ShadeTable()
{
    SYS_PALETTE palette;
    // Shades are matched against palette 1, the same one WriteTerrainGraphics puts into the
    // atlases.
    const std::vector<uint8_t> colours = PaletteColours(1);
    for (int i = 0; i < 256; ++i) palette.SetColourRGB(uint8_t(i), &colours[size_t(3 * i)]);
    // The cycles are registered before the first Nearest call, so that the palette already knows
    // them when colours are searched.
    palette.AddCycle(240, 8, 0);
    palette.AddCycle(248, 3, 2);
    palette.AddCycle(224, 5, 0);
    palette.AddCycle(237, 3, 2);
    std::vector<uint8_t> table(size_t(kShadeRows) * 256);
    for (int row = 0; row < kShadeRows; ++row) {
        // Starts at 1: entry 0 keeps the zero the table was created with and so maps to itself in
        // every row.
        for (int i = 1; i < 256; ++i) {
            uint8_t& entry = table[size_t(row) * 256 + i];
            if (row == kIdentityRow) {
                entry = uint8_t(i);
                continue;
            }
            const uint8_t* rgb = palette.colours[i];
            int rr, gg, bb;
            if (row < kIdentityRow) {
                // Scales each component by row / 16 in whole numbers: 200 becomes 100 in row 8,
                // and row 0 is black.
                rr = rgb[0] * row / kIdentityRow, gg = rgb[1] * row / kIdentityRow, bb = rgb[2] * row / kIdentityRow;
            } else {
                const int up = row - kIdentityRow;
                // Moves each component up/40 of the way to 255: 100 in row 26 gives 100 + 155 * 10
                // / 40 = 138. White is reached at row 56, and the result stays within a byte up to
                // there.
                rr = rgb[0] + (255 - rgb[0]) * up / 40, gg = rgb[1] + (255 - rgb[1]) * up / 40,
                bb = rgb[2] + (255 - rgb[2]) * up / 40;
            }
            entry = palette.Nearest(rr, gg, bb);
        }
    }
    return table;
}

// Chooses the pattern that DrawTexture lays over the base colour.
enum class Detail { kBlades, kFlowers, kLeaves, kClods, kRipples, kWet, kFurrows, kSownFurrows, kWaves, kStones,
                    kCracks, kNuggets, kPebbles, kPools, kPlain };

// ramp and accent are the first entries of runs of neighbouring shades; DrawTexture adds small
// steps to them, so the entries that follow must belong to the same run. amount is the number of
// details, which the furrow patterns ignore.
struct Look {
    uint8_t ramp;
    Detail detail;
    uint8_t accent;
    int amount;
};

// The first matching line wins, and most ranges end just before the constant that starts another
// ground, so moving a terrain constant also moves the end of its neighbour. Ids that no line
// claims become grass.
Look LookOf(uint8_t id)
{
    using namespace content::terrain;
    if (id >= kMeadow && id < kForestFloor) return {c::kMeadow, Detail::kFlowers, c::kStraw, 6};
    if (id >= kForestFloor && id < kDarkSoil) return {c::kForest, Detail::kLeaves, c::kBark, 10};
    if (id >= kDarkSoil && id < kSpentOreLow) return {c::kSoil, Detail::kClods, c::kBark, 8};
    if (id >= kSpentOreLow && id < kSand) return {c::kBarren, Detail::kPebbles, c::kStone, 5};
    if (id >= kSand && id < kShore) return {c::kSand, Detail::kRipples, c::kSand, 5};
    if (id >= kShore && id < 56) return {c::kShore, Detail::kWet, c::kWaterStill, 6};
    if (id == kFieldRipening) return {c::kRipe, Detail::kFurrows, c::kStraw, 0};
    if (id == kFieldGrowing) return {c::kSprout, Detail::kFurrows, c::kGrass, 0};
    if (id == kFieldSown) return {c::kField, Detail::kSownFurrows, c::kSprout, 0};
    if (id == kFieldFresh || id == kFieldFresh + 1) return {c::kField, Detail::kFurrows, c::kSoil, 0};
    if (id >= kWater && id < kHillside) return {c::kWater + 4, Detail::kWaves, c::kWater, 6};
    if (id >= kHillside && id < kCrag) return {c::kHill, Detail::kStones, c::kRock, 4};
    if (id >= kCrag && id < kGrassB) return {c::kCrag, Detail::kCracks, c::kRock, 5};
    // Five steps of 12, 10, 8, 6 and 4 stones, starting over at every fifth id.
    if (id >= kStoneRockA && id < kStoneEdge) return {c::kRock, Detail::kStones, c::kStone, 12 - 2 * ((id - kStoneRockA) % 5)};
    if (id >= kStoneEdge && id < 142) return {c::kEdge, Detail::kStones, c::kStone, 3};
    // The first id of an ore run is the richest with 12 nuggets, and each further id has two
    // fewer. A seventh id in a run would have none.
    if (id >= kOreGold && id < kOreIron) return {c::kBarren, Detail::kNuggets, c::kGold, 12 - 2 * (id - kOreGold)};
    if (id >= kOreIron && id < kOreCoal) return {c::kBarren, Detail::kNuggets, c::kRust, 12 - 2 * (id - kOreIron)};
    if (id >= kOreCoal && id < kSpentOre) return {c::kCoalGround, Detail::kNuggets, c::kCoal, 12 - 2 * (id - kOreCoal)};
    if (id >= kSpentOre && id <= 164) return {c::kBarren, Detail::kPebbles, c::kStone, 4};
    if (id >= kIronMineGround && id < kGoldMineGround) return {c::kIronGround, Detail::kPebbles, c::kRust, 5};
    if (id >= kGoldMineGround && id <= 175) return {c::kGoldGround, Detail::kPebbles, c::kGold, 5};
    if (id >= kSwamp && id <= 207) return {c::kSwamp, Detail::kPools, c::kDeep, 3};
    return {c::kGrass, Detail::kBlades, c::kGrass, 12};
}

// Details stay inside the tile's border ring, which is the plain base colour, so a
// texture joins itself in every orientation.
void DrawTexture(Canvas& t, uint8_t id)
{
    const Look look = LookOf(id);
    // The seed comes from the id alone, so a tile's details don't depend on which tiles were drawn
    // before it.
    Seeded rng(1000u + id);
    // The third shade of the ramp leaves darker and lighter neighbours for the details. The wave
    // look already carries its own shift in ramp, so nothing is added there.
    const uint8_t base = look.detail == Detail::kWaves ? look.ramp : uint8_t(look.ramp + 2);
    t.Rect(0, 0, kSide, kSide, base);
    // Picks a coordinate at least 2 + margin from the near edge; the margin leaves room for
    // details wider than a pixel. With Below(n) giving 0 to n - 1, spot(0) is 2 to 29 and spot(3)
    // is 5 to 26.
    auto spot = [&](int margin) { return 2 + margin + rng.Below(kSide - 4 - 2 * margin); };
    switch (look.detail) {
    case Detail::kBlades:
        for (int i = 0; i < look.amount; ++i) {
            const int x = spot(0), y = spot(1);
            t.Put(x, y, uint8_t(look.ramp + (i % 2 ? 3 : 0)));
            t.Put(x, y + 1, uint8_t(look.ramp + (i % 2 ? 3 : 0)));
        }
        break;
    case Detail::kFlowers:
        for (int i = 0; i < look.amount; ++i) t.Put(spot(0), spot(0), i % 2 ? c::kWhite : uint8_t(look.accent + 3));
        break;
    case Detail::kLeaves:
    case Detail::kClods:
    case Detail::kPebbles:
        for (int i = 0; i < look.amount; ++i) {
            const int x = spot(1), y = spot(1);
            t.Rect(x, y, 2, 1, uint8_t(look.accent + (i % 3)));
        }
        break;
    case Detail::kRipples:
        for (int i = 0; i < look.amount; ++i) {
            const int x = spot(3), y = spot(0);
            t.Line(x, y, x + 5, y, uint8_t(look.ramp + 1));
        }
        break;
    case Detail::kWet:
        for (int i = 0; i < look.amount; ++i) t.Rect(spot(1), spot(1), 2, 2, uint8_t(look.accent + 2));
        break;
    case Detail::kFurrows:
    case Detail::kSownFurrows:
        // Rows 4, 9, 14, 19 and 24 get a dark line with a light one beneath it, which reads as a
        // ridge.
        for (int y = 4; y < kSide - 3; y += 5) {
            t.Line(3, y, kSide - 4, y, uint8_t(look.ramp));
            t.Line(3, y + 1, kSide - 4, y + 1, uint8_t(look.ramp + 3));
            // Seeds or plants stand in the row above each furrow, seeds four pixels apart and
            // plants three. The soil accent stands for a bare field, which gets furrows only.
            if (look.detail == Detail::kSownFurrows)
                for (int x = 5; x < kSide - 4; x += 4) t.Put(x, y - 1, uint8_t(look.accent + 2));
            else if (look.accent != c::kSoil)
                for (int x = 4; x < kSide - 4; x += 3) t.Put(x, y - 1, uint8_t(look.accent + 3));
        }
        break;
    case Detail::kWaves:
        for (int i = 0; i < look.amount; ++i) {
            const int x = spot(3), y = spot(0);
            t.Line(x, y, x + 4, y, uint8_t(look.accent + (i % 8)));
        }
        break;
    case Detail::kStones:
    case Detail::kNuggets:
        for (int i = 0; i < look.amount; ++i) {
            const int x = spot(2), y = spot(2);
            // A two-row body with a lighter corner at the top left, and a row of the ground's
            // darkest shade below as its shadow.
            t.Rect(x, y, 3, 2, uint8_t(look.accent + 2));
            t.Put(x, y, uint8_t(look.accent + 3));
            t.Rect(x, y + 2, 3, 1, uint8_t(look.ramp));
        }
        break;
    case Detail::kCracks:
        for (int i = 0; i < look.amount; ++i) {
            const int x = spot(3), y = spot(3);
            t.Line(x, y, x + 3 - rng.Below(7), y + 3, uint8_t(look.ramp));
        }
        break;
    case Detail::kPools:
        for (int i = 0; i < look.amount; ++i) t.Ellipse(spot(5), spot(4), 3, 2, uint8_t(look.accent + 2));
        break;
    case Detail::kPlain: break;
    }
    // The ring is repainted last because a detail may reach it: a ripple starting at x = 26 ends
    // at 31, the outermost column.
    t.Rect(0, 0, kSide, 1, base);
    t.Rect(0, kSide - 1, kSide, 1, base);
    t.Rect(0, 0, 1, kSide, base);
    t.Rect(kSide - 1, 0, 1, kSide, base);
}

// Roads meet at the midpoints of the tile edges; arms by edge bit (1 N, 2 E, 4 S, 8 W).
void DrawRoad(Canvas& t, int arms)
{
    const uint8_t core = uint8_t(c::kBarren + 3), edge = uint8_t(c::kBarren + 1);
    // An arm wider than it is high runs east to west. The core is inset by a pixel on the two long
    // sides only, so the road stays open at the tile edge.
    auto arm = [&](int x, int y, int w, int h) {
        t.Rect(x, y, w, h, edge);
        t.Rect(x + (w > h ? 0 : 1), y + (w > h ? 1 : 0), w > h ? w : w - 2, w > h ? h - 2 : h, core);
    };
    t.Rect(10, 10, 12, 12, edge);
    if (arms & 1) arm(10, 0, 12, 22);
    if (arms & 2) arm(10, 10, 22, 12);
    if (arms & 4) arm(10, 10, 12, 22);
    if (arms & 8) arm(0, 10, 22, 12);
    // Painted after the arms, to clear the edge lines they leave across the middle.
    t.Rect(11, 11, 10, 10, core);
}

void DrawDecal(Canvas& t, int k)
{
    Seeded rng(77u + uint32_t(k));
    switch (k) {
    // Odd numbers are roads: straight, bend, three-way and crossing, given by their edge bits.
    case 1: DrawRoad(t, 1 | 4); break;
    case 3: DrawRoad(t, 2 | 4); break;
    case 5: DrawRoad(t, 1 | 2 | 4); break;
    case 7: DrawRoad(t, 1 | 2 | 4 | 8); break;
    case 2:  // digging
        for (int i = 0; i < 5; ++i) t.Ellipse(6 + rng.Below(20), 6 + rng.Below(20), 3, 2, uint8_t(c::kSoil + i % 2));
        break;
    case 4:
    case 6:  // rubble
        // Number 4 gets 11 stones and number 6 gets 13.
        for (int i = 0; i < 7 + k; ++i) {
            const int x = 3 + rng.Below(25), y = 3 + rng.Below(25);
            t.Rect(x, y, 3, 2, uint8_t(c::kStone + 1 + i % 3));
        }
        break;
    case 8:  // laying
        // Five strips across the same columns, 10 to 21, that a north-south road covers.
        for (int y = 2; y < 30; y += 6) t.Rect(10, y, 12, 3, uint8_t(c::kBarren + 2));
        break;
    }
}

std::vector<uint8_t> Atlas(int index)
{
    std::vector<uint8_t> atlas(size_t(256) * 256, 0);
    for (int tile = 0; tile < 64; ++tile) {
        const int column = tile % 8, row = tile / 8;
        Canvas t(kSide, kSide);
        // The last row of the fourth atlas holds decals 1 to 8 in place of terrain. Its tile 54,
        // id 246, gets no drawing at all.
        if (index == 3 && row == 7) DrawDecal(t, column + 1);
        else if (!(index == 3 && row == 6 && column == 6)) DrawTexture(t, uint8_t(index * 64 + tile));
        // Copies the tile to its place in the sheet: tile 10 is column 2, row 1, so its first
        // pixel lands at 32 * 256 + 64 = 8256.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) atlas[size_t(row * kSide + y) * 256 + column * kSide + x] = t.At(x, y);
    }
    return atlas;
}

}  // namespace

bool WriteTerrainGraphics(const DataOut& out)
{
    // The files are written in order, and the first failure ends the run without trying the rest.
    if (!WritePalettes(out)) return false;
    if (!out.WriteBytes("data\\gfx\\gouraud.dat", ShadeTable())) return false;
    const std::vector<uint8_t> colours = PaletteColours(1);
    for (int i = 0; i < 4; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "data\\gfx\\text%d.dat", i);
        const std::vector<uint8_t> atlas = Atlas(i);
        if (!out.WriteBytes(path, EncodeIffPicture(256, 256, atlas.data(), colours.data(), true, true))) return false;
    }
    return true;
}
