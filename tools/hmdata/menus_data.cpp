// The menus' pictures: the sprite list "data\gfx\res\guimain.rx" (cursors, backgrounds,
// button textures, the main picture, side pieces, flags, the briefing panel, route dots and
// the browse pictures), the IFF pictures whose palettes the pages show them in, the remap
// tables of those palettes, and the menu texts of the pages.
#include "tools/hmdata/menus_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "game/menus/remap_tables.h"
#include "game/resources/picture_formats.h"
#include "game/resources/sprite_list.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_file.h"
#include "sys/sys_palette.h"
#include "tools/hmdata/data_out.h"

namespace {

// Draws the menu pictures in code as 8-bit palette indices and writes them out with palettes and
// lookup tables built separately. Pixels and palettes meet only through the index ranges below:
// drawing code picks an index with Shade or a named constant, and MenuColours decides what that
// index looks like. WriteMenus runs WriteSprites, then WritePictures; both call the same
// background functions with the same seeds, so a sprite and its IFF picture hold the same pixels.
// The noise comes from a fixed hash, so repeated runs draw the same images. MenuPageTexts stands
// apart: it only returns id and text pairs.
constexpr int kScreenW = 800;
constexpr int kScreenH = 600;

// Palette layout shared by the four menu pictures. Sprites use only 10..245 outside
// 220..225, the entries the menus replace at run time.
constexpr int kGreyFirst = 10, kGreyCount = 96;   // warm greys, dark to light
// The ramps lie end to end: 10 + 96 = 106, 106 + 40 = 146, 146 + 40 = 186, and gold ends at 186 +
// 34 - 1 = 219, just below the replaced entries. Lengthening one means moving those after it.
constexpr int kBlueFirst = 106, kBlueCount = 40;  // night blue to pale blue
constexpr int kGreenFirst = 146, kGreenCount = 40;
constexpr int kGoldFirst = 186, kGoldCount = 34;
// Single colours live in 226..245, above the replaced entries. Their RGB values are set one by one
// in MenuColours, so a changed index must be changed there too.
constexpr uint8_t kInkDark = 234, kGlyphMid = 231, kGlyphLight = 232;
constexpr uint8_t kRed = 236, kRedDark = 237, kWhiteFlag = 238, kGoldFlag = 240, kGoldFlagDark = 241;

// The twenty static colours of a Windows palette: the first ten belong at 0..9, the last ten at
// 246..255.
constexpr uint8_t kSystemColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};
// Starting values for 220..225. No ramp or ink constant reaches these entries, so replacing them
// at run time leaves the drawn pictures unchanged.
constexpr uint8_t kSlotColours[6][3] = {
    {250, 47, 47}, {32, 32, 250}, {35, 250, 35}, {250, 22, 250}, {250, 250, 22}, {0, 0, 0},
};

using Colours = std::vector<uint8_t>;  // 768 bytes

// Components saturate before they are narrowed to a byte, so 260 becomes 255 and not 4. The index
// is not checked and must be 0..255.
void Put(Colours& c, int i, int r, int g, int b)
{
    c[size_t(i) * 3] = uint8_t(std::clamp(r, 0, 255));
    c[size_t(i) * 3 + 1] = uint8_t(std::clamp(g, 0, 255));
    c[size_t(i) * 3 + 2] = uint8_t(std::clamp(b, 0, 255));
}

// Both end colours are reached exactly, because the step divides by count - 1; count must
// therefore be at least 2. Multiplying first keeps the integer steps even: grey's red runs 12, 14,
// 17 up to 250 at i = 95.
void Ramp(Colours& c, int first, int count, const int from[3], const int to[3])
{
    for (int i = 0; i < count; ++i)
        Put(c, first + i, from[0] + (to[0] - from[0]) * i / (count - 1), from[1] + (to[1] - from[1]) * i / (count - 1),
            from[2] + (to[2] - from[2]) * i / (count - 1));
}

// Only the two map values make a difference in MenuColours; kSetup and kResults yield equal
// palettes.
enum class Picture { kSetup, kResults, kMap, kMapGold };

// Fills all 256 entries, three bytes each in the order red, green, blue. The map inks overwrite
// system colours, so they must be set last.
Colours MenuColours(Picture which)
{
    Colours c(768, 0);
    for (int i = 0; i < 10; ++i) Put(c, i, kSystemColours[i][0], kSystemColours[i][1], kSystemColours[i][2]);
    for (int i = 0; i < 10; ++i)
        Put(c, 246 + i, kSystemColours[10 + i][0], kSystemColours[10 + i][1], kSystemColours[10 + i][2]);
    const int grey_from[3] = {12, 10, 8}, grey_to[3] = {250, 244, 232};
    const int blue_from[3] = {8, 10, 40}, blue_to[3] = {190, 200, 250};
    const int green_from[3] = {10, 30, 8}, green_to[3] = {190, 230, 120};
    const int gold_from[3] = {40, 25, 0}, gold_to[3] = {255, 225, 120};
    Ramp(c, kGreyFirst, kGreyCount, grey_from, grey_to);
    Ramp(c, kBlueFirst, kBlueCount, blue_from, blue_to);
    Ramp(c, kGreenFirst, kGreenCount, green_from, green_to);
    Ramp(c, kGoldFirst, kGoldCount, gold_from, gold_to);
    for (int i = 0; i < 6; ++i) Put(c, 220 + i, kSlotColours[i][0], kSlotColours[i][1], kSlotColours[i][2]);
    // Near the text styles' colours.
    Put(c, 226, 140, 140, 80);
    Put(c, 227, 150, 110, 30);   // mainmapgold's edge
    Put(c, 228, 250, 215, 100);  // mainmapgold's glyphs
    Put(c, 229, 170, 120, 30);
    Put(c, 230, 180, 140, 10);
    Put(c, kGlyphMid, 205, 170, 105);
    Put(c, kGlyphLight, 252, 238, 196);
    Put(c, 233, 240, 200, 80);
    Put(c, kInkDark, 30, 20, 8);
    Put(c, 235, 80, 80, 140);
    Put(c, kRed, 200, 30, 24);
    Put(c, kRedDark, 110, 12, 10);
    Put(c, kWhiteFlag, 235, 235, 225);
    Put(c, 239, 200, 200, 210);
    Put(c, kGoldFlag, 250, 200, 40);
    Put(c, kGoldFlagDark, 140, 100, 10);
    Put(c, 242, 250, 250, 250);
    Put(c, 243, 180, 180, 180);
    Put(c, 244, 50, 50, 50);
    Put(c, 245, 20, 20, 20);
    // The briefing font draws in 250 and 249: dark ink on the parchment of the map pages.
    if (which == Picture::kMap || which == Picture::kMapGold) {
        // Replaces the system green at 250 and red at 249 that the loop for 246..255 stored. These
        // two entries are the whole difference between the map palettes and the others.
        Put(c, 250, 40, 24, 10);
        Put(c, 249, 110, 75, 40);
    }
    return c;
}

// Deterministic value noise in 0..255.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    // Unsigned arithmetic wraps modulo 2^32 by definition, so the overflowing products give the
    // same noise on every platform.
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Folding the high half down lets it influence the one byte that is kept.
    return (h ^ (h >> 16)) & 0xFF;
}

// Bilinear blend of hashed values at the corners of a grid with the given cell size. Coordinates
// must not be negative, since / and % round toward zero, and cell must be above 0.
int Smooth(int x, int y, int cell, uint32_t seed)
{
    const int cx = x / cell, cy = y / cell;
    const int fx = x % cell, fy = y % cell;
    auto at = [&](int i, int j) { return int(Hash(uint32_t(cx + i), uint32_t(cy + j), seed)); };
    // The weights add up to cell, e.g. with cell 40 and x = 50 the corners at 40 and 80 count 30
    // and 10. At x = 80 the next cell starts on that same corner value, so no seam shows.
    const int top = at(0, 0) * (cell - fx) + at(1, 0) * fx;
    const int bottom = at(0, 1) * (cell - fx) + at(1, 1) * fx;
    // Both blends together scaled the value by cell * cell; dividing that out brings it back to
    // 0..255.
    return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

// Maps a level to an index of one ramp: Shade(186, 34, 200) is 186 + 200 * 33 / 255 = 211. The
// clamp matters, as several callers pass levels below 0 or above 255 that would otherwise land in
// a neighbouring ramp.
uint8_t Shade(int first, int count, int level)  // level 0..255
{
    return uint8_t(first + std::clamp(level, 0, 255) * (count - 1) / 255);
}

// One byte per pixel, rows top to bottom without padding. The sprite and IFF writers receive px as
// a bare pointer with w and h, so px must keep w * h bytes. Pixels nobody draws stay at the fill
// value, 0 by default.
struct Image {
    int w, h;
    std::vector<uint8_t> px;
    Image(int width, int height, uint8_t fill = 0) : w(width), h(height), px(size_t(width) * height, fill) {}
    // No bounds check: callers must stay inside the image, or go through Set, which drops outside
    // pixels.
    uint8_t& at(int x, int y) { return px[size_t(y) * w + x]; }
    void Set(int x, int y, uint8_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h) at(x, y) = c;
    }
    // Overwrites every pixel, so it has to come before any shape drawn on top.
    void Fill(const std::function<uint8_t(int, int)>& f)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) at(x, y) = f(x, y);
    }
    // Compares squared distances, rim included, so a disc is 2 * r + 1 pixels wide: radius 5 gives
    // 11.
    void Disc(int cx, int cy, int r, uint8_t c)
    {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Set(x, y, c);
    }
    // The right and bottom ends are exclusive, and a width or height of 0 or less draws nothing.
    void Box(int x0, int y0, int bw, int bh, uint8_t c)
    {
        for (int y = y0; y < y0 + bh; ++y)
            for (int x = x0; x < x0 + bw; ++x) Set(x, y, c);
    }
    // The border grows inward from the given rectangle; the four bars overlap at the corners in
    // the same colour.
    void Frame(int x0, int y0, int bw, int bh, int t, uint8_t c)
    {
        Box(x0, y0, bw, t, c);
        Box(x0, y0 + bh - t, bw, t, c);
        Box(x0, y0, t, bh, c);
        Box(x0 + bw - t, y0, t, bh, c);
    }
};

// Stone background: dark warm greys with a soft pattern and a vignette.
Image MainBackground()
{
    Image im(kScreenW, kScreenH);
    im.Fill([](int x, int y) {
        // Coarse noise adds 0..63 and fine noise 0..25, so the pattern lifts the level by at most
        // 88.
        const int n = Smooth(x, y, 40, 1) / 4 + Smooth(x, y, 9, 2) / 10;
        const int dx = x - kScreenW / 2, dy = y - kScreenH / 2;
        // Distance from the centre, 500 at the top left corner, darkens by 500 / 8 = 62 there.
        // With no noise the level is 40 - 62 = -22, which Shade turns into the darkest grey.
        const int vignette = int(std::sqrt(double(dx * dx + dy * dy))) / 8;
        return Shade(kGreyFirst, kGreyCount, 40 + n - vignette);
    });
    return im;
}

Image ResultBackground()
{
    Image im(kScreenW, kScreenH);
    im.Fill([](int x, int y) {
        const int n = Smooth(x, y, 50, 3) / 3;
        // The last term falls from 50 in the top row to 0 at the bottom, so the sky-like blue is
        // palest above.
        return Shade(kBlueFirst, kBlueCount, 20 + n + (kScreenH - y) / 12);
    });
    im.Frame(8, 8, kScreenW - 16, kScreenH - 16, 3, Shade(kGoldFirst, kGoldCount, 150));
    return im;
}

// Land and water from noise: water below a level, then greens, hills in grey.
Image MapBackground(uint32_t seed, int first, int count, int water_first, int water_count)
{
    Image im(kScreenW, kScreenH);
    im.Fill([=](int x, int y) {
        // Three noise layers weigh a half, a third and a sixth, from broad shapes to fine detail,
        // and sum to 0..254. Each takes its own seed, so seed + 1 and seed + 2 are used up as
        // well.
        const int n = Smooth(x, y, 90, seed) / 2 + Smooth(x, y, 30, seed + 1) / 3 + Smooth(x, y, 8, seed + 2) / 6;
        // Water brightens toward the shore, from level 60 to 198 at n = 69. Land then restarts at
        // 40 on its own ramp and climbs to 250 at n = 175, where the grey hills begin at 92.
        if (n < 70) return Shade(water_first, water_count, 60 + n * 2);
        if (n > 175) return Shade(kGreyFirst, kGreyCount, 90 + (n - 175) * 2);
        return Shade(first, count, 40 + (n - 70) * 2);
    });
    return im;
}

Image Texture(uint32_t seed, int first, int count, int base)
{
    Image im(420, 340);
    im.Fill([=](int x, int y) {
        // Multiplying y by 4 squeezes the coarse noise vertically, into cells 24 wide and 6 high,
        // which reads as horizontal grain. Grain reaches 116, so a base of 150 can pass 255 and
        // relies on Shade's clamp.
        const int grain = Smooth(x, y * 4, 24, seed) / 3 + Smooth(x, y, 6, seed + 1) / 8;
        return Shade(first, count, base + grain);
    });
    return im;
}

Image Cursor(uint8_t fill)
{
    Image im(16, 20);
    // The arrow's tip is at (0, 0); row y spans columns 0..y * 2 / 3, so row 15 ends at column 10.
    // Left edge, slanted edge and bottom row take the dark ink.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x <= y * 2 / 3; ++x) im.Set(x, y, x == 0 || x == y * 2 / 3 || y == 15 ? kInkDark : fill);
    // The tail moves one column every two rows, from (6, 12) to (9, 19), past the arrow's last
    // row.
    for (int y = 12; y < 20; ++y) im.Set(y / 2, y, kInkDark);
    return im;
}

// A town on a hill under the evening sky.
Image MainPicture()
{
    Image im(420, 190);
    // The level rises with y, so the sky glows toward the horizon. Hill, houses and frame are
    // painted over it in that order.
    im.Fill([](int x, int y) { return Shade(kGoldFirst, kGoldCount, 60 + y + Smooth(x, y, 30, 9) / 5); });
    for (int x = 0; x < 420; ++x) {
        // The hilltop lies between rows 100 and 161, so each column has ground below it. A fixed y
        // of 0 makes the noise a single line along x.
        const int hill = 120 + int(20 * std::sin(x / 55.0)) + Smooth(x, 0, 25, 11) / 12;
        for (int y = hill; y < 190; ++y) im.Set(x, y, Shade(kGreenFirst, kGreenCount, 30 + (y - hill)));
    }
    // Each row holds left edge, width and wall height; the walls all stand on row 122.
    const int houses[][3] = {{90, 28, 30}, {140, 40, 46}, {205, 34, 64}, {260, 26, 36}, {300, 30, 28}};
    for (const auto& h : houses) {
        const int base = 122;
        im.Box(h[0], base - h[2], h[1], h[2], Shade(kGreyFirst, kGreyCount, 90));
        for (int i = 0; i <= h[1] / 2; ++i) im.Box(h[0] + i, base - h[2] - h[1] / 2 + i, h[1] - 2 * i, 1, kRedDark);
        im.Box(h[0] + h[1] / 2 - 3, base - 12, 6, 12, kInkDark);
    }
    im.Frame(0, 0, 420, 190, 3, Shade(kGoldFirst, kGoldCount, 200));
    return im;
}

Image SidePiece(bool left)
{
    Image im(220, 320);
    for (int y = 0; y < 320; ++y) {
        // The banner's foot is cut in a V.
        const int notch = y > 260 ? (y - 260) * 80 / 60 : -1;
        for (int x = 30; x < 190; ++x) {
            // Distance from the trimmed side, mirrored for the right piece: the gold strip covers
            // columns 30..35 on the left one and 184..189 on the right one.
            const int edge = left ? x - 30 : 189 - x;
            // The gap widens downward: notch is 1 at y = 261 and 78 at y = 319. Above that it is
            // -1, which no absolute value is below, so nothing is cut.
            if (std::abs(x - 110) < notch) continue;
            im.Set(x, y, edge < 6 ? Shade(kGoldFirst, kGoldCount, 200) : kRed);
        }
    }
    im.Box(20, 0, 180, 10, Shade(kGoldFirst, kGoldCount, 160));
    // The gold disc must come first; the smaller dark one on top leaves a ring 8 pixels wide.
    im.Disc(110, 120, 34, Shade(kGoldFirst, kGoldCount, 220));
    im.Disc(110, 120, 26, kRedDark);
    return im;
}

Image Flag(uint8_t cloth, uint8_t edge)
{
    Image im(30, 30);
    im.Box(6, 2, 3, 27, kInkDark);
    // The free end slants inward by one column every three rows: the cloth ends at column 27 in
    // row 3 and at 23 in row 16.
    for (int y = 3; y < 17; ++y)
        for (int x = 9; x < 28 - (y - 3) / 3; ++x) im.Set(x, y, y == 3 || y == 16 ? edge : cloth);
    return im;
}

Image Dot(uint8_t colour)
{
    Image im(20, 20);
    // Dark disc first, so that 2 pixels of it remain as an outline around the colour.
    im.Disc(10, 10, 5, kInkDark);
    im.Disc(10, 10, 3, colour);
    return im;
}

Image BriefingPanel()
{
    Image im(360, 400);
    // Levels 200..225 keep the panel in the light greys.
    im.Fill([](int x, int y) { return Shade(kGreyFirst, kGreyCount, 200 + Smooth(x, y, 20, 21) / 10); });
    im.Frame(0, 0, 360, 400, 4, Shade(kGoldFirst, kGoldCount, 90));
    im.Box(20, 50, 320, 2, Shade(kGreyFirst, kGreyCount, 120));
    return im;
}

Image BrowsePicture(int n)
{
    Image map = MapBackground(uint32_t(40 + n), kGreenFirst, kGreenCount, kBlueFirst, kBlueCount);
    Image im(320, 320);
    // Shrinks the map by picking single pixels, with different steps across and down. The largest
    // source position is (638, 528), inside 800 by 600, which the unchecked at() requires.
    im.Fill([&](int x, int y) { return map.at(x * 2, y * 3 / 2 + 50); });
    im.Frame(0, 0, 320, 320, 4, Shade(kGoldFirst, kGoldCount, 180));
    return im;
}

bool AddSprite(SpriteList& list, uint32_t number, const Image& im)
{
    SYS_BITMAP bitmap;
    bitmap.Create(im.w, im.h, im.px.data());
    // The result is kept until after Free, so the bitmap is released whether or not the list takes
    // the picture.
    const int ok = list.SetImage(number, bitmap);
    bitmap.Free();
    return ok != 0;
}

// Slot numbers are the sprite numbers, so moving a picture to another slot changes what its number
// shows. The slots without an AddSprite call, 16..18 and 24..29, are left as Resize made them.
bool WriteSprites(const DataOut& out)
{
    SpriteList list;
    // The highest slot is the last browse picture, 30 + 6 = 36, hence 37 entries.
    if (!list.Resize(37)) return false;
    bool ok = true;
    // Once ok is false the && skips the rest, so later pictures are not even drawn.
    for (uint32_t n : {0u, 7u, 12u, 21u}) ok = ok && AddSprite(list, n, Cursor(n == 21 ? kGoldFlag : kGlyphLight));
    ok = ok && AddSprite(list, 1, MainBackground());
    ok = ok && AddSprite(list, 6, ResultBackground());
    // Seed and ramps must match the map.bbm call in WritePictures, as those of slot 19 must match
    // mapgold.lbm; otherwise sprite and IFF picture show different land.
    ok = ok && AddSprite(list, 11, MapBackground(5, kGreenFirst, kGreenCount, kBlueFirst, kBlueCount));
    // Half the blue ramp, 106..125, keeps the water of the gold map dark.
    ok = ok && AddSprite(list, 19, MapBackground(7, kGoldFirst, kGoldCount, kBlueFirst, kBlueCount / 2));
    ok = ok && AddSprite(list, 2, Texture(31, kGreyFirst, kGreyCount, 70));
    ok = ok && AddSprite(list, 8, Texture(32, kBlueFirst, kBlueCount, 70));
    ok = ok && AddSprite(list, 13, Texture(33, kGreyFirst, kGreyCount, 150));
    ok = ok && AddSprite(list, 3, MainPicture());
    ok = ok && AddSprite(list, 4, SidePiece(true));
    ok = ok && AddSprite(list, 5, SidePiece(false));
    ok = ok && AddSprite(list, 9, Flag(kWhiteFlag, Shade(kGreyFirst, kGreyCount, 120)));
    ok = ok && AddSprite(list, 10, Flag(kRed, kRedDark));
    ok = ok && AddSprite(list, 20, Flag(kGoldFlagDark, kInkDark));
    ok = ok && AddSprite(list, 22, Flag(kGoldFlag, kGoldFlagDark));
    ok = ok && AddSprite(list, 14, BriefingPanel());
    ok = ok && AddSprite(list, 15, Dot(kRed));
    ok = ok && AddSprite(list, 23, Dot(kGoldFlag));
    for (int n = 0; n < 7; ++n) ok = ok && AddSprite(list, uint32_t(30 + n), BrowsePicture(n));
    // Tested before the file is written, so a refused picture never leads to an incomplete list on
    // disk.
    if (!ok) return DataOut::Fail("data\\gfx\\res\\guimain.rx", "a picture was refused");
    return out.WriteFile("data\\gfx\\res\\guimain.rx", [&](SYS_FILE& file) { return list.Write(file) != 0; });
}

// The IFF pictures are read for their palettes; their pixels show the background too.
bool WritePicture(const DataOut& out, const char* game_path, const Image& im, const Colours& colours)
{
    return out.WriteBytes(game_path, EncodeIffPicture(im.w, im.h, im.px.data(), colours.data(), true, false));
}

SYS_PALETTE PaletteOf(const Colours& colours)
{
    SYS_PALETTE palette;
    // Entry i starts at byte i * 3, the layout Put writes.
    for (int i = 0; i < 256; ++i) palette.SetColourRGB(uint8_t(i), &colours[size_t(i) * 3]);
    return palette;
}

bool WriteRemap(const DataOut& out, const char* game_path, const Colours& colours)
{
    // The table writer gets a plain path instead of going through out's write calls, so the folder
    // has to be made here first.
    if (!out.MakeFolder("data\\gfx")) return false;
    if (!WriteRemapTables(out.PathOf(game_path).c_str(), PaletteOf(colours)))
        return DataOut::Fail(game_path, "cannot be written");
    return true;
}

// Per 16-bit 5:6:5 pixel of the lobby banner, the nearest colour of the menus' palette.
bool WriteBannerColours(const DataOut& out, const SYS_PALETTE& palette)
{
    // One byte for each possible 16-bit pixel, indexed by the pixel value itself.
    std::vector<uint8_t> table(65536);
    // The counter is wider than 16 bits on purpose: a uint16_t would wrap to 0 before reaching
    // 65536 and the loop would not end.
    for (uint32_t v = 0; v < table.size(); ++v) {
        const int r = static_cast<int>((v >> 11) & 31), g = static_cast<int>((v >> 5) & 63), b = static_cast<int>(v & 31);
        // Repeating the top bits in the low ones stretches each part to the full 0..255: red 31
        // becomes 248 | 7 = 255, where a plain shift would stop at 248.
        table[v] = palette.Nearest(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
    }
    return out.WriteBytes("data\\gfx\\h2lremap.dat", table);
}

// The chain stops at the first failure. Remap tables are built from the very palettes stored in
// setup.lbm and setup2.bbm; the banner table uses the setup palette alone.
bool WritePictures(const DataOut& out)
{
    const Colours setup = MenuColours(Picture::kSetup);
    const Colours results = MenuColours(Picture::kResults);
    return WritePicture(out, "data\\gfx\\setup.lbm", MainBackground(), setup) &&
           WritePicture(out, "data\\gfx\\setup2.bbm", ResultBackground(), results) &&
           WritePicture(out, "data\\gfx\\map.bbm",
                        MapBackground(5, kGreenFirst, kGreenCount, kBlueFirst, kBlueCount), MenuColours(Picture::kMap)) &&
           WritePicture(out, "data\\gfx\\mapgold.lbm",
                        MapBackground(7, kGoldFirst, kGoldCount, kBlueFirst, kBlueCount / 2),
                        MenuColours(Picture::kMapGold)) &&
           WriteRemap(out, "data\\gfx\\remap.dat", setup) && WriteRemap(out, "data\\gfx\\remap2.dat", results) &&
           WriteBannerColours(out, PaletteOf(setup));
}

// Entry m - 1 belongs to mission m, and '|' separates the lines of a text.
const char* const kCampaignBriefings[20] = {
    "The valley is quiet and the soil is good.|Build a working town: a woodcutter, a|stone cutter, a farm and a well.|Hold out until the first winter ends.",
    "Two storehouses stand by the river.|A neighbour builds his town upstream|and will come for yours. Be ready.",
    "The highlands are cold. An ally holds|the pass; another lord builds beyond|it, and a garrison watches the road.",
    "No towns here: two armies meet on|the valley floor. Lead yours well.",
    "A town by the river lies undefended.|Take it before help arrives.",
    "Learn the ways of the town: a small|settlement, six militia, and a few|enemies with a house to the east.",
    "A rival town grows in the east.|Outbuild it, then break it.",
    "Three lords share these hills.|Keep your houses standing.",
    "The road north is closed by a fort.|Open it.",
    "The river splits the land in two.|Hold both banks.",
    "Four towns, one valley. Survive.",
    "The coast is rich in fish and stone.|The lords there do not share.",
    "Winter comes early in the north.|Feed your people and hold.",
    "The old capital lies in ruins.|Raise it again against all comers.",
    "A league of towns stands against you.|Break it one by one.",
    "The march to the mountains is long.|Keep your supply roads open.",
    "The mountain lords gather their men.|Meet them before they come down.",
    "The last passes are held by the|strongest of them.",
    "Everything hangs on this valley.|Build, arm, and stand.",
    "The moor is yours to win. Every lord|left has come to take it from you.",
};

}  // namespace

// Ids are unique but not in ascending order: the credits, 300, come after 350..363. Code that
// needs sorted ids must sort them itself.
std::vector<std::pair<uint16_t, std::string>> MenuPageTexts()
{
    std::vector<std::pair<uint16_t, std::string>> t = {
        {0, "Free play"},
        {1, "Hearthmoor - a town on the moor"},
        {3, "A first town"},
        {5, "Single missions"},
        {6, "Previous"},
        {7, "Next"},
        {8, "Play"},
        {9, "Back"},
        {10, "Load a game"},
        {14, "Quit"},
        {15, "Empty slot"},
        {16, "Choose a saved game"},
        {17, "Start the mission"},
        {19, "Back"},
        {20, "Screen resolution"},
        {21, "Not available"},
        {22, "Play with others"},
        {23, "Local network"},
        {30, "Choose a mission with the arrows."},
        {75, "Cancel"},
        {110, "Autosave"},
        {111, "Victory! Your town stands strong."},
        {112, "Defeat. Your town has fallen."},
        {113, "Own units lost"},
        {114, "Enemy units defeated"},
        {115, "Own houses lost"},
        {116, "Enemy houses destroyed"},
        {117, "Houses built"},
        {118, "Citizens trained"},
        {119, "Wares made in workshops"},
        {120, "Soldiers equipped"},
        {121, "Playing time"},
        {122, "Campaign"},
        {123, "Add-on campaign"},
        {124, "Single missions"},
        {125, "Multiplayer"},
        {126, "Credits"},
        {127, "Online"},
        {128, "Next mission"},
        {129, "Try again"},
        {130, "This is not available yet."},
    };
    const char* const browse[7] = {
        "Eight towns: a marsh of 256 by 256 tiles where eight lords build at once.",
        "One rival: a quiet start against a single town.",
        "Two rivals share the hills with you.",
        "Three rivals on the river lands.",
        "Four rivals, and little room.",
        "Five rivals: the hardest of them.",
        "Five rivals on a second map.",
    };
    for (int i = 0; i < 7; ++i) t.emplace_back(uint16_t(180 + i), browse[i]);
    // Missions 1..20 get ids 250..269.
    for (int m = 1; m <= 20; ++m) t.emplace_back(uint16_t(249 + m), kCampaignBriefings[m - 1]);
    // The same offset of 249 gives add-on missions 101..114 the ids 350..363, while the text
    // counts them from 1 to 14.
    for (int m = 101; m <= 114; ++m) {
        // The finished text is about 170 characters; snprintf would cut a longer one at 199. Each
        // pass stores its own std::string, so the buffer can be reused.
        char text[200];
        std::snprintf(text, sizeof text,
                      "Add-on mission %d. The lords of the golden coast have heard of your town. "
                      "Build it up, keep its roads open and its people fed, and stand against "
                      "those who come to take it.",
                      m - 100);
        t.emplace_back(uint16_t(m + 249), text);
    }
    std::string credits = "HEARTHMOOR||";
    // Every entry gets a '|' behind it, so an empty string becomes a blank line between sections.
    const char* const lines[] = {
        "Design and code", "The Hearthmoor team", "", "World simulation", "Town and units", "",
        "Menus and screens", "Pictures and fonts", "", "Sound and music", "Generated for this game", "",
        "Fonts", "DejaVu", "", "Tools", "hmdata - the data generator", "hmsim - the simulator", "",
        "Thanks to", "Everyone who tested", "the town on the moor", "", "", "Thank you for playing!",
    };
    // The whole list is appended twice, so an edit to it shows up in both rounds.
    for (int round = 0; round < 2; ++round)
        for (const char* line : lines) credits += std::string(line) + "|";
    t.emplace_back(300, credits);
    return t;
}

// If the sprite list fails, no palette picture or table is attempted; files written before a
// failure are not removed here.
bool WriteMenus(const DataOut& out) { return WriteSprites(out) && WritePictures(out); }
