// The generated pictures: every sprite the definitions name is there, pictures keep to the
// colours they may use, the shade table and atlases are what the views expect, and the
// data set stays small.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/resources/display_tables.h"
#include "game/resources/picture_formats.h"
#include "game/resources/sprite_list.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_file.h"
#include "sys/sys_palette.h"
#include "world/houses/house_types.h"
#include "world/map/map_element_table.h"
#include "world/units/unit_types.h"

namespace fs = std::filesystem;

namespace {

// Paths are relative to HM_TEST_DATA_DIR, so the tests do not depend on the working directory.
std::string DataFile(const std::string& relative) { return (fs::path(HM_TEST_DATA_DIR) / relative).string(); }

// The reserved colours are 255 and the block 229 to 236, both ends included.
bool Forbidden(uint8_t p) { return p == 255 || (p >= 229 && p <= 236); }

// Sprite numbers without a picture are passed over; the presence tests deal with gaps.
int ForbiddenPixels(const SpriteList& list)
{
    int bad = 0;
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (const SYS_BITMAP* b = list.Get(i))
            for (size_t k = 0; k < b->Area(); ++k) bad += Forbidden(b->pixels[k]);
    return bad;
}

// Loads the definition tables and three sprite lists once for the whole suite. The tests share
// this static data, so they must only read it; a change made by one would be seen by those that
// run later.
class GeneratedGraphics : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SYS_FILE units(DataFile("data/defines/unit.dat").c_str());
        UnitTypes::Load(units);
        SYS_FILE elements(DataFile("data/defines/mapelem.dat").c_str());
        MapElementTable::Read(elements);
        SYS_FILE houses(DataFile("data/defines/houses.dat").c_str());
        HouseTypes::Read(houses);
        houseSprites.LoadFile(DataFile("data/gfx/res/houses.rx").c_str());
        unitSprites.LoadFile(DataFile("data/gfx/res/units.rx").c_str());
        treeSprites.LoadFile(DataFile("data/gfx/res/trees.rx").c_str());
    }
    static void TearDownTestSuite()
    {
        unitSprites.Free();
        treeSprites.Free();
        houseSprites.Free();
    }
    static SpriteList unitSprites;
    static SpriteList treeSprites;
    static SpriteList houseSprites;
};
// Static data members that are declared without inline need these definitions outside the class.
SpriteList GeneratedGraphics::unitSprites;
SpriteList GeneratedGraphics::treeSprites;
SpriteList GeneratedGraphics::houseSprites;

TEST_F(GeneratedGraphics, EverySpriteTheDefinitionsNameIsPresent)
{
    int missing = 0;
    // Counts frames whose sprite is absent. The kMaxFrames limit keeps a frameCount larger than
    // the array from reading past its end.
    auto check = [&](const SpriteList& list, const Animation& a) {
        // 65535 is a frame that draws nothing (a carrier's empty load layer).
        for (int f = 0; f < a.frameCount && f < Animation::kMaxFrames; ++f)
            missing += a.frames[f] != 0xFFFF && list.Get(a.frames[f]) == nullptr;
    };
    for (uint32_t t = 0; t < UnitTypes::kTypes; ++t)
        for (const Animation& a : UnitTypes::Get(t)->animations) check(unitSprites, a);
    // The flat index is split into groups of eight: r = 13 asks for Carry(1, 5).
    for (uint32_t r = 0; r < UnitTypes::kCarryAnimations; ++r) check(unitSprites, *UnitTypes::Carry(r / 8, r % 8));
    for (uint32_t e = 0; e < MapElementTable::kElements; ++e) check(treeSprites, MapElementTable::Get(e)->animation);
    // These are the thoughts, which no definition names, so their numbers are checked directly.
    for (uint32_t n = 6250; n <= 6305; ++n) missing += unitSprites.Get(n) == nullptr;
    for (uint32_t t = 0; t < HouseTypes::kTypes; ++t) {
        const HouseType& h = *HouseTypes::Get(t);
        for (uint16_t n : {h.picture, h.framePicture, h.stageMasks[0], h.stageMasks[1]}) missing += houseSprites.Get(n) == nullptr;
        for (int slot = 0; slot < 4; ++slot)
            for (int n = 0; n < 5; ++n) {
                // Pile pictures are required only for slots that have a ware, five for each such
                // slot.
                if (h.inputs[slot] != HouseType::kNoWare) missing += houseSprites.Get(h.inputPiles[slot][n]) == nullptr;
                if (h.outputs[slot] != HouseType::kNoWare) missing += houseSprites.Get(h.outputPiles[slot][n]) == nullptr;
            }
        for (const Animation& a : h.animations) check(houseSprites, a);
    }
    for (uint32_t r = 0; r < HouseTypes::kAnimals; ++r) check(houseSprites, *HouseTypes::Animal(r));
    // 265 is the one number in this span that may be absent.
    for (uint32_t n = 259; n <= 271; ++n) missing += n != 265 && houseSprites.Get(n) == nullptr;
    EXPECT_EQ(missing, 0);
}

// Frames with equal pictures name one number; only sound keys, which must stay apart, and the
// thoughts, which the game numbers itself, may repeat a picture.
TEST_F(GeneratedGraphics, EqualPicturesAreStoredOnce)
{
    // Two sprites count as equal only if size, offsets and pixels all agree; the same pixels drawn
    // at another offset are a different sprite. Numbers in apart are skipped before the insertion,
    // so they neither count as repeats nor make another sprite one.
    auto repeats = [](const SpriteList& list, const std::set<uint32_t>& apart) {
        std::set<std::tuple<uint16_t, uint16_t, int32_t, int32_t, std::string>> seen;
        int repeated = 0;
        for (uint32_t n = 0; n < list.Count(); ++n) {
            const SYS_BITMAP* b = list.Get(n);
            if (!b || apart.count(n)) continue;
            // The length is given explicitly because pixels may be 0, which would otherwise end
            // the string.
            const std::string pixels(reinterpret_cast<const char*>(b->pixels), b->Area());
            // insert reports false in second when an equal picture is already there, so three
            // equal sprites add two repeats.
            repeated += !seen.insert({b->width, b->height, b->xOffset, b->yOffset, pixels}).second;
        }
        return repeated;
    };
    auto keys = [](const HouseSoundMap& sounds, std::set<uint32_t>& into) {
        for (uint16_t key : sounds.keys) into.insert(key);
    };
    std::set<uint32_t> houseKeys, unitApart;
    for (uint32_t t = 0; t < HouseTypes::kTypes; ++t) keys(HouseTypes::Get(t)->sounds, houseKeys);
    for (uint32_t t = 0; t < UnitTypes::kTypes; ++t) keys(UnitTypes::Get(t)->sounds, unitApart);
    for (uint32_t n = 6250; n <= 6305; ++n) unitApart.insert(n);
    EXPECT_EQ(repeats(houseSprites, houseKeys), 0);
    // Trees have no exceptions, so the set of numbers to skip is empty.
    EXPECT_EQ(repeats(treeSprites, {}), 0);
    EXPECT_EQ(repeats(unitSprites, unitApart), 0);
}

// A sound map names its frames by sprite: a key that other frames showed too would sound on
// each of them (a work loop sounding on every step instead of once).
TEST_F(GeneratedGraphics, EachHouseSoundKeyIsOneFrameOfOneAnimation)
{
    for (uint32_t t = 0; t < HouseTypes::kTypes; ++t) {
        const HouseType& h = *HouseTypes::Get(t);
        // The keys end at the first kNoKey or at the end of the array, whichever comes first.
        for (int k = 0; k < HouseSoundMap::kEntries && h.sounds.keys[k] != HouseSoundMap::kNoKey; ++k) {
            const uint16_t key = h.sounds.keys[k];
            int frames = 0;
            for (const Animation& a : h.animations)
                for (int f = 0; f < a.frameCount && f < Animation::kMaxFrames; ++f) frames += a.frames[f] == key;
            // The count runs over all animations of the house. 0 would mean a sound tied to a
            // frame that is not shown, and 2 or more a sound that repeats.
            EXPECT_EQ(frames, 1) << "type " << t << " key " << key;
        }
    }
}

TEST_F(GeneratedGraphics, StageMasksRiseFromTheBaseOverThePictureOfTheirHouse)
{
    for (uint32_t t = 0; t < HouseTypes::kTypes; ++t) {
        const HouseType& h = *HouseTypes::Get(t);
        const SYS_BITMAP* picture = houseSprites.Get(h.picture);
        // ASSERT ends the test here because the picture is dereferenced below; the EXPECT checks
        // let it go on and report further differences.
        ASSERT_NE(picture, nullptr) << t;
        EXPECT_GT(h.stageMasks[0], h.framePicture) << "pictures clear of each other";
        for (int p = 0; p < 2; ++p) {
            const SYS_BITMAP* mask = houseSprites.Get(h.stageMasks[p]);
            ASSERT_NE(mask, nullptr);
            // Equal widths and offsets let a mask be laid over its picture column by column. The
            // heights are not compared.
            EXPECT_EQ(mask->width, picture->width);
            EXPECT_EQ(mask->xOffset, picture->xOffset);
            EXPECT_EQ(mask->yOffset, picture->yOffset);
            // bottom is the first pixel of the last row and top the first of the first row. In a
            // mask 10 wide and 4 high, bottom is 3 * 10 = 30.
            const size_t bottom = size_t(mask->height - 1) * mask->width, top = 0;
            EXPECT_EQ(mask->pixels[bottom], 1) << "the first step at the base";
            // Mask values are step numbers, so the pixel at the top carries the number of steps of
            // that phase, buildSteps[p].
            EXPECT_EQ(mask->pixels[top], h.buildSteps[p]) << "the last step at the top";
        }
    }
}

TEST_F(GeneratedGraphics, PicturesUseNoReservedColour)
{
    EXPECT_EQ(ForbiddenPixels(unitSprites), 0);
    EXPECT_EQ(ForbiddenPixels(treeSprites), 0);
    EXPECT_EQ(ForbiddenPixels(houseSprites), 0);
}

// This needs the type counts but no loaded definitions, so it does without the fixture and loads
// its own sprite list.
TEST(GeneratedIcons, EveryHouseWareAndUnitHasADrawnIcon)
{
    SpriteList gui;
    gui.LoadFile(DataFile("data/gfx/res/gui.rx").c_str());
    struct Range {
        uint32_t first, count;
    };
    // Houses 300.., wares 350.., units 140..; a placeholder is one grey with a frame.
    for (const Range r : {Range{300, HouseTypes::kTypes}, Range{350, 28}, Range{140, UnitTypes::kTypes}}) {
        for (uint32_t n = r.first; n < r.first + r.count; ++n) {
            const SYS_BITMAP* icon = gui.Get(n);
            ASSERT_NE(icon, nullptr) << n;
            std::vector<bool> seen(256, false);
            int colours = 0, bad = 0;
            for (size_t k = 0; k < icon->Area(); ++k) {
                // The colour has to be counted before it is marked as seen. A placeholder has just
                // its grey and its frame colour, so the minimum of 4 tells a drawn icon from it.
                colours += !seen[icon->pixels[k]];
                seen[icon->pixels[k]] = true;
                bad += Forbidden(icon->pixels[k]);
            }
            EXPECT_GE(colours, 4) << n;
            EXPECT_EQ(bad, 0) << n;
        }
    }
}

// The unit page's formation display: smaller marks for larger formations, centred on a member's place.
TEST(GeneratedIcons, FormationMarksShrinkAndAreCentred)
{
    SpriteList gui;
    gui.LoadFile(DataFile("data/gfx/res/gui.rx").c_str());
    // The start value has to exceed the first width; from then on each mark must be strictly
    // narrower than the one before it.
    int previous = 1000;
    for (uint32_t n = 250; n <= 255; ++n) {
        const SYS_BITMAP* mark = gui.Get(n);
        ASSERT_NE(mark, nullptr) << n;
        EXPECT_LT(mark->width, previous) << n;
        previous = mark->width;
        // The minus applies before the division, which truncates towards zero: a width of 7 gives
        // -3, not -4.
        EXPECT_EQ(mark->xOffset, -mark->width / 2) << n;
        EXPECT_EQ(mark->yOffset, -mark->height / 2) << n;
        int drawn = 0, bad = 0;
        for (size_t k = 0; k < mark->Area(); ++k) {
            drawn += mark->pixels[k] != 0;
            bad += Forbidden(mark->pixels[k]);
        }
        // More drawn pixels than the width means that the mark is more than a single row.
        EXPECT_GT(drawn, mark->width) << n;
        EXPECT_EQ(bad, 0) << n;
    }
}

TEST_F(GeneratedGraphics, OnlyCarriersHaveALoadLayer)
{
    for (uint32_t t = 0; t < UnitTypes::kTypes; ++t) {
        uint32_t layer = 0;
        // Copying the bytes reads the number without relying on the alignment or type of
        // reserved18.
        std::memcpy(&layer, UnitTypes::Get(t)->reserved18, sizeof layer);
        // The comparison works both ways: type 0 must have a layer and the other types must not.
        EXPECT_EQ(layer != 0, t == 0) << t;
    }
    const SYS_BITMAP* load = unitSprites.Get(7300);
    ASSERT_NE(load, nullptr);
    // yOffset + height is the bottom edge of the picture, so the condition amounts to a bottom
    // edge below 8.
    EXPECT_LT(load->yOffset + load->height - 28, -20) << "the load rests above the shoulders";
}

TEST_F(GeneratedGraphics, StandingFramesOfEveryWalkAreOneRestPose)
{
    const UnitType& serf = *UnitTypes::Get(0);
    // One frame index for each of the first eight animations: animation 0 has to show in frame 3
    // the same sprite as animation 32 in frame 0. Comparing sprite numbers is enough, since equal
    // pictures share one number.
    const uint8_t standing[8] = {3, 2, 2, 1, 6, 7, 6, 6};
    for (int f = 0; f < 8; ++f) EXPECT_EQ(serf.animations[f].frames[standing[f]], serf.animations[4 * 8 + f].frames[0]);
}

TEST(GeneratedTables, ShadeTableRowsAndAtlases)
{
    std::vector<uint8_t> shade(DisplayTables::kShadeBytes);
    SYS_FILE file(DataFile("data/gfx/gouraud.dat").c_str());
    ASSERT_EQ(file.ReadExact(shade.data(), uint32_t(shade.size())), 1);
    for (int c = 0; c < 256; ++c) {
        // The table has 33 rows of 256 colours, indexed by row * 256 + colour. Row 16 returns its
        // input unchanged.
        EXPECT_EQ(shade[16 * 256 + c], c);
        // Row 0 turns all colours but 0 into 3, which the palette check below requires to be
        // black.
        EXPECT_EQ(shade[size_t(c)], c == 0 ? 0 : 3) << c;
        // The two end colours are checked in rows 0 and 16 alone; the others must not turn into 0,
        // 255 or a reserved colour in any row.
        if (c == 0 || c == 255) continue;
        for (int r = 0; r < 33; ++r) {
            if (r == 16) continue;  // the identity row
            const uint8_t s = shade[size_t(r * 256 + c)];
            EXPECT_TRUE(s != 0 && s != 255 && (s < 229 || s > 236)) << r << " " << c;
        }
    }
    SYS_PALETTE palette;
    ASSERT_EQ(LoadIffPalette(DataFile("data/gfx/pal1.bbm").c_str(), palette), 1);
    EXPECT_EQ(palette.colours[3][0] + palette.colours[3][1] + palette.colours[3][2], 0);
    EXPECT_EQ(palette.colours[4][0], 255);
    for (int i = 0; i < 4; ++i) {
        // The caller owns the returned bitmap and has to call Free on it and then delete it.
        SYS_BITMAP* atlas = LoadIffBitmap(DataFile("data/gfx/text" + std::to_string(i) + ".dat").c_str(), true);
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->width, 256);
        EXPECT_EQ(atlas->height, 256);
        int bad = 0;
        for (size_t k = 0; k < atlas->Area(); ++k) bad += Forbidden(atlas->pixels[k]);
        EXPECT_EQ(bad, 0);
        atlas->Free();
        delete atlas;
    }
}

TEST(GeneratedTables, TerrainTexturesJoinThemselvesInEveryOrientation)
{
    SYS_BITMAP* atlas = LoadIffBitmap(DataFile("data/gfx/text0.dat").c_str(), true);
    ASSERT_NE(atlas, nullptr);
    for (int tile = 0; tile < 64; ++tile) {
        // The atlas holds 8 by 8 tiles of 32 pixels. Tile 10 starts at x 64, y 32, which is pixel
        // 32 * 256 + 64 = 8256.
        const int x0 = (tile % 8) * 32, y0 = (tile / 8) * 32;
        // The corner pixel stands for the whole border: if all four sides have this one colour,
        // the tile meets itself without a seam when turned or mirrored.
        const uint8_t edge = atlas->pixels[size_t(y0) * 256 + x0];
        for (int k = 0; k < 32; ++k) {
            EXPECT_EQ(atlas->pixels[size_t(y0 + k) * 256 + x0], edge);
            EXPECT_EQ(atlas->pixels[size_t(y0 + k) * 256 + x0 + 31], edge);
            EXPECT_EQ(atlas->pixels[size_t(y0) * 256 + x0 + k], edge);
            EXPECT_EQ(atlas->pixels[size_t(y0 + 31) * 256 + x0 + k], edge);
        }
    }
    atlas->Free();
    delete atlas;
}

}  // namespace
