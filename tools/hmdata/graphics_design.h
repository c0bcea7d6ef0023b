#pragma once
// Hearthmoor's look, in one place: the palette layout and its six brightnesses, the shade
// table, the terrain textures and decals, and the seeded generator and canvas the pictures
// are drawn with. Flat shapes, a dark outline, light from the top left.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace art {

// Palette layout. Ramps run dark to light.
namespace colour {
constexpr uint8_t kOutline = 1, kDarkGrey = 2, kBlack = 3, kWhite = 4;
constexpr uint8_t kGreys = 5;  // 5..15
// Player ramps: 8 entries each; the sprites' own ramp is player 0's (24..31).
constexpr uint8_t kPlayerRamp[6] = {24, 32, 104, 16, 96, 209};
constexpr uint8_t kRampFirst = 24;
constexpr uint8_t kMapColourPlayer0 = 40;
constexpr uint8_t kMapColourFirst = 61;  // 61..67: players 1..7
constexpr uint8_t kFree = 229;           // 229..236: the game's player colours
// Material ramps of four.
constexpr uint8_t kSkin = 41, kWood = 45, kBark = 49, kStraw = 53, kRoof = 57;
constexpr uint8_t kGrass = 68, kSoil = 72, kMeadow = 76, kSwamp = 80, kForest = 84, kLeaf = 88, kPine = 92;
constexpr uint8_t kStone = 112, kRock = 116, kCrag = 120, kEdge = 124, kHill = 128, kIronGround = 132,
                  kBarren = 136, kGoldGround = 140, kField = 144, kRipe = 148, kSand = 152, kSprout = 156,
                  kGrape = 160, kCloth = 164, kShore = 168, kDeep = 172, kWaterStill = 176, kRust = 180,
                  kGold = 184, kCoal = 188, kSilver = 192, kPink = 196, kHide = 200, kCoalGround = 204,
                  kMetal = 217, kLeather = 251;
constexpr uint8_t kFlame = 221;  // 221..223
// Cycling ranges.
constexpr uint8_t kGlint = 224, kEmber = 237, kWater = 240, kFire = 248;
}  // namespace colour

// The 768 colour bytes of brightness 0..5.
std::vector<uint8_t> PaletteColours(int brightness);
// Whether a picture may use the index: never 0, 255 or the game's 229..236.
bool AllowedInPicture(uint8_t index);

// A private seeded generator, so the data set is the same on every run.
class Seeded {
public:
    explicit Seeded(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int Below(int n) { return n > 0 ? int(Next() % uint32_t(n)) : 0; }

private:
    uint32_t state_;
};

// An 8-bit drawing canvas; 0 is transparent.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), pixels_(size_t(w) * h, 0) {}
    int width() const { return w_; }
    int height() const { return h_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    uint8_t At(int x, int y) const { return Inside(x, y) ? pixels_[size_t(y) * w_ + x] : 0; }
    void Put(int x, int y, uint8_t c)
    {
        if (Inside(x, y)) pixels_[size_t(y) * w_ + x] = c;
    }
    void Rect(int x, int y, int w, int h, uint8_t c);
    // A rectangle lit from the top left: light top row and left column, dark bottom and right.
    void ShadedRect(int x, int y, int w, int h, uint8_t ramp);
    void Ellipse(int cx, int cy, int rx, int ry, uint8_t c);
    void ShadedEllipse(int cx, int cy, int rx, int ry, uint8_t ramp);
    void Line(int x0, int y0, int x1, int y1, uint8_t c);
    void Triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint8_t c);
    // A dark outline around every drawn pixel (onto transparent neighbours).
    void Outline(uint8_t c = colour::kOutline);

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    int w_, h_;
    std::vector<uint8_t> pixels_;
};

}  // namespace art
