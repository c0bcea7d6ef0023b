/*
 * Builds the 256-colour palette and draws shapes made of palette indices onto a canvas. Layout
 * composes the colours from hue tables, mostly as ramps running from dark to light, and
 * PaletteColours scales the result to a brightness level and packs it as bytes. The shaded shapes
 * rely on that ramp order, picking neighbouring indices for shadow, body and highlight. Index 0
 * means an empty pixel to Outline, so outlining belongs after the shapes it should surround.
 */
#include "tools/hmdata/graphics_design.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace art {

namespace {

struct Rgb {
    int r, g, b;
};

// A run of count consecutive palette entries from first, all shades of base.
struct Ramp {
    uint8_t first;
    int count;
    Rgb base;
};

// Six clear hues for the players; animals' players 6 and 7 are plain browns and greys.
constexpr Rgb kPlayerHue[6] = {{200, 40, 40}, {50, 80, 215}, {225, 200, 40}, {150, 60, 195}, {40, 190, 200}, {235, 130, 30}};
constexpr Rgb kAnimalHue[2] = {{120, 90, 60}, {140, 140, 140}};

constexpr Ramp kMaterials[] = {
    {colour::kSkin, 4, {225, 180, 140}},   {colour::kWood, 4, {150, 100, 55}},   {colour::kBark, 4, {95, 65, 40}},
    {colour::kStraw, 4, {215, 185, 90}},   {colour::kRoof, 4, {170, 70, 45}},    {colour::kGrass, 4, {80, 150, 60}},
    {colour::kSoil, 4, {95, 70, 45}},      {colour::kMeadow, 4, {125, 180, 80}}, {colour::kSwamp, 4, {95, 110, 60}},
    {colour::kForest, 4, {60, 105, 45}},   {colour::kLeaf, 4, {50, 135, 50}},    {colour::kPine, 4, {35, 95, 60}},
    {colour::kStone, 4, {155, 155, 150}},  {colour::kRock, 4, {110, 110, 118}},  {colour::kCrag, 4, {128, 122, 135}},
    {colour::kEdge, 4, {135, 125, 110}},   {colour::kHill, 4, {140, 115, 80}},   {colour::kIronGround, 4, {120, 100, 95}},
    {colour::kBarren, 4, {150, 130, 100}}, {colour::kGoldGround, 4, {160, 140, 90}}, {colour::kField, 4, {150, 110, 60}},
    {colour::kRipe, 4, {215, 190, 75}},    {colour::kSand, 4, {225, 205, 150}},  {colour::kSprout, 4, {120, 170, 60}},
    {colour::kGrape, 4, {110, 50, 125}},   {colour::kCloth, 4, {205, 185, 150}}, {colour::kShore, 4, {180, 170, 130}},
    {colour::kDeep, 4, {30, 70, 140}},     {colour::kWaterStill, 4, {45, 100, 175}}, {colour::kRust, 4, {165, 85, 50}},
    {colour::kGold, 4, {235, 195, 45}},    {colour::kCoal, 4, {55, 55, 60}},     {colour::kSilver, 4, {170, 180, 195}},
    {colour::kPink, 4, {225, 150, 150}},   {colour::kHide, 4, {185, 150, 115}},  {colour::kCoalGround, 4, {75, 72, 75}},
    {colour::kMetal, 4, {170, 175, 188}},  {colour::kFlame, 3, {240, 150, 40}},  {colour::kLeather, 4, {140, 90, 50}},
};

// Rounds each channel and clamps it to 0..255, so a bright base can lose some of its hue: 225 at
// 1.15 gives 259 and is stored as 255.
Rgb Scale(Rgb c, double f)
{
    auto s = [f](int v) { return std::clamp(int(std::lround(v * f)), 0, 255); };
    return {s(c.r), s(c.g), s(c.b)};
}

void Set(std::vector<Rgb>& p, int i, Rgb c) { p[size_t(i)] = c; }

// The factor rises evenly from dark at the first entry to light at the last. A four-entry material
// with 0.7 and 1.15 gets 0.7, 0.85, 1.0 and 1.15, so its third entry is the base colour itself.
// The max avoids a division by zero for a ramp of one, which gets the dark shade.
void FillRamp(std::vector<Rgb>& p, uint8_t first, int count, Rgb base, double dark, double light)
{
    for (int k = 0; k < count; ++k) Set(p, first + k, Scale(base, dark + (light - dark) * k / std::max(count - 1, 1)));
}

// Order matters here: map colours are read from finished player ramps, the player copies from
// finished map colours, and the filler for unassigned entries must come last.
std::vector<Rgb> Layout()
{
    std::vector<Rgb> p(256, Rgb{0, 0, 0});
    Set(p, 0, {255, 0, 255});
    Set(p, 255, {255, 0, 255});
    Set(p, colour::kOutline, {38, 28, 22});
    Set(p, colour::kDarkGrey, {62, 62, 64});
    Set(p, colour::kBlack, {0, 0, 0});
    Set(p, colour::kWhite, {255, 255, 255});
    for (int k = 0; k < 11; ++k) Set(p, colour::kGreys + k, {30 + 20 * k, 30 + 20 * k, 30 + 20 * k});
    for (int pl = 0; pl < 6; ++pl) FillRamp(p, colour::kPlayerRamp[pl], 8, kPlayerHue[pl], 0.35, 1.2);
    for (const Ramp& r : kMaterials) FillRamp(p, r.first, r.count, r.base, 0.7, 1.15);
    // Map colours: the middle of each player's ramp; animals brown and grey.
    Set(p, colour::kMapColourPlayer0, p[colour::kPlayerRamp[0] + 4]);
    // Player 0 has an index of its own, so players 1 to 5 take offsets 0 to 4 and the animals
    // follow at 5 and 6.
    for (int pl = 1; pl < 6; ++pl) Set(p, colour::kMapColourFirst + pl - 1, p[colour::kPlayerRamp[pl] + 4]);
    Set(p, colour::kMapColourFirst + 5, kAnimalHue[0]);
    Set(p, colour::kMapColourFirst + 6, kAnimalHue[1]);
    // The game's player colours start as copies, so that nearest-colour searches pick the originals.
    Set(p, colour::kFree, p[colour::kMapColourPlayer0]);
    for (int k = 1; k < 8; ++k) Set(p, colour::kFree + k, p[colour::kMapColourFirst + k - 1]);
    // Cycling: glints, embers, water, fire.
    for (int k = 0; k < 5; ++k) Set(p, colour::kGlint + k, {150 + 20 * k, 200 + 10 * k, 255});
    for (int k = 0; k < 3; ++k) Set(p, colour::kEmber + k, {200 + 25 * k, 60 + 40 * k, 20});
    // Eight steps of an eighth turn make one full sine period, so the last colour leads back into
    // the first without a jump when the entries cycle. At k = 2 the wave peaks at 1, giving 70,
    // 135, 215.
    for (int k = 0; k < 8; ++k) {
        const double wave = 0.5 + 0.5 * std::sin(k * 3.14159265358979 / 4);
        Set(p, colour::kWater + k, {int(40 + 30 * wave), int(95 + 40 * wave), int(170 + 45 * wave)});
    }
    Set(p, colour::kFire, {255, 230, 90});
    Set(p, colour::kFire + 1, {250, 150, 30});
    Set(p, colour::kFire + 2, {210, 60, 20});
    // Unassigned entries: a neutral warm grey, so nothing draws in an odd colour.
    for (int i = 1; i < 255; ++i) {
        const Rgb& c = p[size_t(i)];
        // Pure black marks an entry as unassigned, so a colour set to 0, 0, 0 anywhere but at
        // kBlack is replaced by the grey.
        if (c.r == 0 && c.g == 0 && c.b == 0 && i != colour::kBlack) Set(p, i, {120, 110, 100});
    }
    return p;
}

constexpr double kBrightness[6] = {0.85, 1.0, 1.1, 1.2, 1.3, 1.4};

}  // namespace

// Returns 768 bytes, red, green and blue for each index in turn. Levels outside 0..5 are clamped,
// and level 1 leaves the colours unchanged.
std::vector<uint8_t> PaletteColours(int brightness)
{
    const std::vector<Rgb> layout = Layout();
    const double f = kBrightness[std::clamp(brightness, 0, 5)];
    std::vector<uint8_t> out(768);
    for (int i = 0; i < 256; ++i) {
        // The magenta at both ends keeps its exact value at every level; scaled by 0.85 its 255
        // would become 217.
        const Rgb c = (i == 0 || i == 255) ? layout[size_t(i)] : Scale(layout[size_t(i)], f);
        out[size_t(3 * i)] = uint8_t(c.r);
        out[size_t(3 * i + 1)] = uint8_t(c.g);
        out[size_t(3 * i + 2)] = uint8_t(c.b);
    }
    return out;
}

bool AllowedInPicture(uint8_t index) { return index != 0 && index != 255 && (index < 229 || index > 236); }

void Canvas::Rect(int x, int y, int w, int h, uint8_t c)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) Put(i, j, c);
}

// Expects the first index of a ramp with at least four entries. The dark sides are drawn after the
// light ones, so they win the top right and bottom left corners.
void Canvas::ShadedRect(int x, int y, int w, int h, uint8_t ramp)
{
    Rect(x, y, w, h, uint8_t(ramp + 2));
    Rect(x, y, w, 1, uint8_t(ramp + 3));
    Rect(x, y, 1, h, uint8_t(ramp + 3));
    Rect(x, y + h - 1, w, 1, uint8_t(ramp + 1));
    Rect(x + w - 1, y, 1, h, uint8_t(ramp + 1));
}

// Covers 2 * rx + 1 by 2 * ry + 1 pixels at its widest. A zero radius draws nothing, and the test
// for it also guards the divisions.
void Canvas::Ellipse(int cx, int cy, int rx, int ry, uint8_t c)
{
    for (int j = -ry; j <= ry; ++j)
        for (int i = -rx; i <= rx; ++i)
            if (rx > 0 && ry > 0 && double(i * i) / (rx * rx) + double(j * j) / (ry * ry) <= 1.0) Put(cx + i, cy + j, c);
}

// Three ellipses, each lighter, smaller and further to the upper left. With rx = 10 the middle one
// has radius 8 and centre cx - 2, so it touches the left edge and leaves a dark rim of four pixels
// on the right. The highlight radius is kept at 1 or more so that small shapes still get one.
void Canvas::ShadedEllipse(int cx, int cy, int rx, int ry, uint8_t ramp)
{
    Ellipse(cx, cy, rx, ry, uint8_t(ramp + 1));
    Ellipse(cx - rx / 5, cy - ry / 5, rx * 4 / 5, ry * 4 / 5, uint8_t(ramp + 2));
    Ellipse(cx - rx / 3, cy - ry / 3, std::max(rx / 3, 1), std::max(ry / 3, 1), uint8_t(ramp + 3));
}

// Bresenham's line with both ends included; equal ends give one pixel. From 0,0 to 3,1 it puts
// 0,0, then 1,0, 2,1 and 3,1.
void Canvas::Line(int x0, int y0, int x1, int y1, uint8_t c)
{
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Put(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        // Taken before either step, so both tests see the same error and one pass can move
        // diagonally.
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

void Canvas::Triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint8_t c)
{
    const int minY = std::min({y0, y1, y2}), maxY = std::max({y0, y1, y2});
    const int minX = std::min({x0, x1, x2}), maxX = std::max({x0, x1, x2});
    auto edge = [](int ax, int ay, int bx, int by, int px, int py) { return (bx - ax) * (py - ay) - (by - ay) * (px - ax); };
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            const int a = edge(x0, y0, x1, y1, x, y), b = edge(x1, y1, x2, y2, x, y), d = edge(x2, y2, x0, y0, x, y);
            // All three edge values share a sign inside the triangle, whichever way round the
            // corners are given. Zero counts as inside, so triangles with a common edge both paint
            // its pixels.
            if ((a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0)) Put(x, y, c);
        }
    }
}

void Canvas::Outline(uint8_t c)
{
    // The ring goes into a copy, because painting it in place would make new outline pixels count
    // as neighbours and spread it further. Diagonal neighbours are not tested, so corners stay
    // open.
    std::vector<uint8_t> out = pixels_;
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
            if (At(x, y) != 0) continue;
            if (At(x - 1, y) || At(x + 1, y) || At(x, y - 1) || At(x, y + 1)) out[size_t(y) * w_ + x] = c;
        }
    }
    pixels_ = std::move(out);
}

}  // namespace art
