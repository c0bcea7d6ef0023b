// "data\gfx\res\houses.rx": each house type's picture, its timber frame and the two stage
// masks construction reads; the timber and stone stacks of a site; ware piles; the house
// animations (work, smoke, flags, fires) shared by houses of one size; farm animals.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/resources/sprite_list.h"
#include "sys/sys_bitmap.h"
#include "tools/hmdata/graphics_design.h"
#include "tools/hmdata/house_art.h"
#include "tools/hmdata/unit_art.h"
#include "tools/hmdata/world_content.h"
#include "world/houses/house_types.h"

namespace {

using namespace art;
namespace c = art::colour;

// A house's canvas: the whole picture, with the anchor tile's top-left at (ox, oy).
struct Frame {
    int w, h, ox, oy;
    int wallTop() const { return h - 2 - h * 9 / 20; }
    int doorX() const { return ox + 20; }
    int chimneyX() const { return w * 7 / 10; }
    int chimneyTop() const { return h / 8; }
};

Frame FrameOf(content::Size size)
{
    // The base stands over the footprint's front row; the door on the anchor column.
    switch (size) {
    case content::Size::kSmall: return {70, 60, 35, 60 - 38};
    case content::Size::kMedium: return {100, 80, 30, 80 - 38};
    case content::Size::kLarge: return {130, 90, 65, 90 - 38};
    }
    return {70, 60, 35, 22};
}

bool StoreWhole(SpriteList& list, uint16_t number, const Frame& f, const std::vector<uint8_t>& pixels)
{
    SYS_BITMAP image;
    image.Create(f.w, f.h, pixels.data());
    image.xOffset = -f.ox;
    image.yOffset = -f.oy;
    const int ok = list.SetImage(number, image);
    image.Free();
    return ok != 0;
}

// Roof rows run from the apex to the wall top; x0, x1 the roof's edges on row y.
void RoofSpan(const Frame& f, int y, int& x0, int& x1)
{
    const int apex = 3, top = f.wallTop();
    const int half = (f.w / 2 - 1) * std::max(y - apex, 0) / std::max(top - apex, 1);
    x0 = f.w / 2 - half;
    x1 = f.w / 2 + half;
}

bool InsideHouse(const Frame& f, int x, int y)
{
    if (y >= f.wallTop()) return x >= 4 && x <= f.w - 5 && y < f.h - 1;
    int x0, x1;
    RoofSpan(f, y, x0, x1);
    return y >= 3 && x >= x0 && x <= x1;
}

uint8_t SignWare(const content::HouseDesign& d)
{
    for (uint8_t w : d.outputs)
        if (w != content::ware::kNone) return w;
    for (uint8_t w : d.inputs)
        if (w != content::ware::kNone) return w;
    return content::ware::kNone;
}

Canvas HousePicture(int t, const Frame& f)
{
    const content::HouseDesign& d = content::kHouses[t];
    Seeded rnd(uint32_t(700 + t));
    Canvas k(f.w, f.h);
    const bool stone = d.stoneCost > d.timberCost;
    const uint8_t wall = stone ? c::kStone : c::kWood;
    const uint8_t roof = d.size == content::Size::kSmall ? c::kStraw : c::kRoof;
    const int top = f.wallTop();
    k.ShadedRect(4, top, f.w - 8, f.h - 1 - top, wall);
    for (int y = top + 5; y < f.h - 2; y += 5)  // boards or courses, sparse
        for (int x = 6; x < f.w - 6; ++x)
            if (stone ? (x + (y / 5) * 4) % 9 != 0 : rnd.Below(7) != 0) k.Put(x, y, uint8_t(wall + 1));
    k.Rect(f.chimneyX(), f.chimneyTop(), 6, top - f.chimneyTop(), uint8_t(c::kStone + 1));
    k.Rect(f.chimneyX(), f.chimneyTop(), 6, 2, uint8_t(c::kStone + 3));
    for (int y = 3; y < top; ++y) {
        int x0, x1;
        RoofSpan(f, y, x0, x1);
        for (int x = x0; x <= x1; ++x) k.Put(x, y, uint8_t(roof + (x < f.w / 2 ? 2 : 1)));
        if ((y - 3) % 4 == 0)
            for (int x = x0; x <= x1; x += 2) k.Put(x, y, roof);
    }
    k.Line(f.w / 2, 3, 0, top, uint8_t(roof + 3));
    k.Rect(0, top, f.w, 2, uint8_t(roof));
    const int dx = f.doorX();
    k.ShadedRect(dx - 6, f.h - 16, 12, 15, c::kBark);
    k.Rect(dx - 4, f.h - 14, 8, 13, c::kOutline);
    for (int wx = 12; wx + 8 < f.w - 6; wx += 22) {
        if (wx + 8 >= dx - 7 && wx <= dx + 7) continue;
        k.Rect(wx, top + 8, 8, 7, uint8_t(c::kWood + 3));
        k.Rect(wx + 1, top + 9, 6, 5, uint8_t(c::kGreys + 1));
        k.Put(wx + 1, top + 9, uint8_t(c::kGreys + 5));
    }
    const uint8_t ware = SignWare(d);
    if (ware != content::ware::kNone) {
        const int sx = dx + 8 < f.w - 18 ? dx + 8 : dx - 20;
        k.ShadedRect(sx, top + 4, 12, 9, c::kWood);
        k.ShadedRect(sx + 3, top + 6, 6, 5, WareColour(ware));
    }
    k.Outline();
    return k;
}

// The timber frame the builders raise first: posts, beams and rafters on the house's shape.
Canvas TimberFrame(const Frame& f)
{
    Canvas k(f.w, f.h);
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
            if (InsideHouse(f, x, y) && (x % 12 == 4 || y == f.wallTop() || y == f.h - 2 || (y < f.wallTop() && (x + y) % 14 == 0)))
                k.Put(x, y, uint8_t(c::kWood + 1 + (x + y) % 2));
    k.Outline();
    return k;
}

bool AddHouseType(SpriteList& list, int t)
{
    const HouseType& type = *HouseTypes::Get(uint32_t(t));
    const Frame f = FrameOf(content::kHouses[t].size);
    const int w = f.w, h = f.h;
    std::vector<uint8_t> masks[2];
    for (int p = 0; p < 2; ++p) masks[p].assign(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * w + x;
            for (int p = 0; p < 2; ++p) {
                const int steps = type.buildSteps[p] > 0 ? type.buildSteps[p] : 1;
                masks[p][at] = uint8_t(1 + (h - 1 - y) * steps / h);
            }
        }
    }
    const uint16_t base = HousePictureSprite(t);
    return StoreWhole(list, base, f, HousePicture(t, f).pixels()) &&
           StoreWhole(list, uint16_t(base + 1), f, TimberFrame(f).pixels()) &&
           StoreWhole(list, uint16_t(base + 2), f, masks[0]) && StoreWhole(list, uint16_t(base + 3), f, masks[1]);
}

// Site stacks of 1..6 logs or blocks, standing on their pile position.
bool AddStacks(SpriteList& list)
{
    for (int n = 1; n <= 6; ++n) {
        Canvas logs(22, 14), blocks(22, 14);
        for (int i = 0; i < n; ++i) {
            const int row = i < 3 ? 0 : i < 5 ? 1 : 2, col = i < 3 ? i : i < 5 ? i - 3 : 0;
            const int x = 4 + 6 * col + 3 * row, y = 11 - 4 * row;
            logs.ShadedEllipse(x + 2, y, 3, 2, c::kBark);
            logs.Put(x + 2, y, uint8_t(c::kWood + 3));
            blocks.ShadedRect(x, y - 3, 6, 4, c::kStone);
        }
        logs.Outline();
        blocks.Outline();
        if (!StoreCut(list, uint32_t(kTimberStackSprite + n - 1), logs, 10, 12, 0, 0) ||
            !StoreCut(list, uint32_t(kStoneStackSprite + n - 1), blocks, 10, 12, 0, 0))
            return false;
    }
    return true;
}

// Piles of 1..5 wares in front of the house, each ware at its own place along the front.
bool AddWarePiles(SpriteList& list)
{
    for (int w = 0; w < content::ware::kCount; ++w) {
        for (int n = 1; n <= 5; ++n) {
            Canvas k(16, 12);
            for (int i = 0; i < n; ++i) {
                const int row = i < 3 ? 0 : 1, col = i < 3 ? i : i - 3;
                k.ShadedRect(1 + 5 * col + 2 * row, 7 - 4 * row, 4, 4, WareColour(w));
            }
            k.Outline();
            const int hx = -38 + 9 * (w % 9), hy = 36 + 2 * (w / 9 % 2);
            if (!StoreCut(list, uint32_t(kWarePileSprite + 5 * w + n - 1), k, 0, 11, -hx, -hy)) return false;
        }
    }
    return true;
}

void Flame(Canvas& k, int x, int y, int size, int frame)
{
    const int lick = (frame % 3) - 1;
    k.Triangle(x - size, y, x + size, y, x + lick, y - 2 * size - frame % 2, uint8_t(c::kFire + frame % 3));
    k.Triangle(x - size / 2, y, x + size / 2, y, x - lick, y - size, uint8_t(c::kFlame + 2));
}

// Animation a, frame n of a house of the frame's size, on the house's canvas.
Canvas AnimationPicture(const Frame& f, int a, int n)
{
    Canvas k(f.w, f.h + 40);
    const int lift = 40;  // room above the picture for smoke and flags
    const int dx = f.doorX();
    if (a <= 4) {  // the worker busy at the door, in the owner's colours
        const int bx = dx + 10, by = f.h - 2 + lift;
        k.ShadedRect(bx - 2, by - 10, 5, 7, c::kRampFirst + 2);
        k.ShadedEllipse(bx, by - 13, 2, 2, c::kSkin);
        k.Rect(bx - 2, by - 3, 2, 3, c::kLeather);
        k.Rect(bx + 1, by - 3, 2, 3, c::kLeather);
        const int swing = (n + a) % 2;
        k.Line(bx + 3, by - 8, bx + 6, by - 12 + 6 * swing, c::kMetal + 2);
    } else if (a == 5) {  // glints while the ware is made
        for (int i = 0; i < 3; ++i) k.Put(dx - 6 + 6 * i, lift + f.wallTop() - 3 - (n + 2 * i) % 6, uint8_t(c::kGlint + (n + i) % 5));
    } else if (a == 6) {  // smoke rising from the chimney
        const int cx = f.chimneyX() + 3, cy = f.chimneyTop() + lift;
        for (int p = 0; p < 3; ++p) {
            const int age = n + 4 * p;
            k.Ellipse(cx + age / 2, cy - 3 - 3 * age, 2 + age / 4, 2 + age / 5, uint8_t(c::kGreys + 9 - std::min(age / 2, 5)));
        }
    } else if (a == 7) {  // the owner's flag on the roof while the worker is in
        const int px = f.w / 2, py = lift + 3;
        k.Rect(px, py - 16, 1, 16, c::kBark);
        for (int y = 0; y < 6; ++y) {
            const int wave = (y + n) % 4 < 2 ? 0 : 1;
            k.Rect(px + 1, py - 16 + y + wave, 9, 1, uint8_t(c::kRampFirst + 3 + (y < 3)));
        }
    } else if (a >= 11) {  // fires spreading over the house as the damage grows
        const int s = a - 10;
        const int x = 8 + (s * 37) % (f.w - 16);
        const int y = lift + (s % 2 ? f.wallTop() + 4 : f.h - 4 - (s * 7) % 12);
        Flame(k, x, y, 3 + s / 3, n);
    }
    k.Outline();
    return k;
}

bool AddAnimations(SpriteList& list)
{
    for (int s = 0; s < 3; ++s) {
        const Frame f = FrameOf(content::Size(s));
        for (int a = 0; a < HouseType::kAnimations; ++a) {
            if (a >= 8 && a <= 10) continue;  // no house type has these
            for (int n = 0; n < 8; ++n) {
                const Canvas k = AnimationPicture(f, a, n);
                const int animX = -10 * (a % 3), animY = -20;
                if (!StoreCut(list, HouseAnimationSprite(s, a, n), k, f.ox, f.oy + 40, animX, animY)) return false;
            }
        }
    }
    return true;
}

// Pigs for records 0..14, cattle for 15..29; three growth levels per animal place.
bool AddAnimals(SpriteList& list)
{
    for (int r = 0; r < HouseTypes::kAnimals; ++r) {
        const bool cattle = r >= 15;
        const int level = r % 3;
        const uint8_t ramp = cattle ? c::kHide : c::kPink;
        const int rx = (cattle ? 5 : 4) + level, ry = (cattle ? 3 : 2) + level / 2;
        const int animX = 8 * (r % 5) - 16, animY = 6;
        for (int n = 0; n < 4; ++n) {
            Canvas k(24, 16);
            const int cy = 15 - 3 - ry;
            k.ShadedEllipse(11, cy, rx, ry, ramp);
            k.ShadedEllipse(11 + rx + 1, cy - 1 - (n == 2), std::max(rx / 2, 2), std::max(ry, 2), ramp);
            const int stride = n % 2;
            for (int x : {11 - rx / 2, 11 + rx / 2}) k.Rect(x + stride, cy + ry, 1, 15 - cy - ry, uint8_t(ramp));
            if (cattle) k.Put(11 + rx + 2, cy - ry - 2, c::kStone + 3);
            k.Outline();
            const int hx = animX, hy = 28 + animY + 2 * (r / 5 % 3);
            if (!StoreCut(list, uint32_t(kAnimalSprite + 10 * r + n), k, 11, 15, animX - hx, animY - hy))
                return false;
        }
    }
    return true;
}

}  // namespace

uint16_t art::HousePictureSprite(int type) { return uint16_t(kHousePictureBase + 4 * type); }

uint16_t art::HouseAnimationSprite(int size, int animation, int frame)
{
    return uint16_t(kHouseAnimationBase + 200 * size + 10 * animation + frame);
}

bool BuildHouseList(SpriteList& list)
{
    content::InstallDrawingDefinitions();
    if (!list.Resize(kAnimalSprite + 10 * HouseTypes::kAnimals)) return false;
    for (int t = 0; t < content::kHouseTypes; ++t)
        if (!AddHouseType(list, t)) return false;
    return AddStacks(list) && AddWarePiles(list) && AddAnimations(list) && AddAnimals(list);
}
