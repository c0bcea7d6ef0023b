// "data\gfx\res\units.rx" (people, soldiers, animals, missiles, carried wares, thoughts) and
// "data\gfx\res\trees.rx" (map elements), drawn from the graphics design.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/resources/sprite_list.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_file.h"
#include "tools/hmdata/data_out.h"
#include "tools/hmdata/graphics_design.h"
#include "tools/hmdata/sprite_sharing.h"
#include "tools/hmdata/unit_art.h"
#include "tools/hmdata/world_content.h"
#include "world/map/map_element_table.h"

namespace {

using namespace art;
namespace c = art::colour;
namespace pic = art::unit_picture;

constexpr int kW = 24, kH = 32;
constexpr int kFootX = 12, kFootY = 31;
// The definitions place unit pictures 20 left and 36 above the foot point.
constexpr int kUnitAnimX = -20, kUnitAnimY = -36;
// Person also compares clothes with this value to tell soldiers from civilians, so a civilian look
// must not use it.
constexpr uint8_t kRamp = c::kRampFirst;

// Stored cut to the drawn pixels, the offsets moved by the cut.
bool Store(SpriteList& list, uint32_t number, const Canvas& canvas, int footX, int footY, int animX, int animY)
{
    // The box starts inside out, so the first drawn pixel sets all four edges. Colour 0 counts as
    // undrawn.
    int left = canvas.width(), top = canvas.height(), right = -1, bottom = -1;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.At(x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    // An empty canvas still yields a 1 by 1 image, its single pixel being 0, so the sizes below
    // stay positive.
    if (right < 0) left = top = right = bottom = 0;
    const int w = right - left + 1, h = bottom - top + 1;
    std::vector<uint8_t> cut(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) cut[size_t(y) * w + x] = canvas.At(left + x, top + y);
    SYS_BITMAP image;
    image.Create(w, h, cut.data());
    // Adding left and top makes up for the columns and rows cut away, and the animation offset
    // cancels out on drawing. For a unit the x offset is 20 - 12 + left: canvas column 12 is
    // stored at 12 - left, and 12 - left + 8 + left - 20 gives 0, the object's position.
    image.xOffset = -animX - footX + left;
    image.yOffset = -animY - footY + top;
    // The result is held back so that the image is freed whether or not the list took it.
    const int ok = list.SetImage(number, image);
    image.Free();
    return ok != 0;
}

enum class Tool : uint8_t { kNone, kAxe, kPick, kScythe, kHammer, kLadle, kBasket, kRod, kCrook, kMug, kSword, kPike, kBow, kSling };

struct PersonLook {
    uint8_t clothes;   // material ramp, or the player ramp for soldiers
    uint8_t hat;       // 0 none
    Tool tool;
    bool shield = false;
    bool mounted = false;
};

// Types 0 to 13 get a material ramp and the rest the player ramp. The default serves type 29 and
// also swallows an unknown number, so a new type needs its own case.
PersonLook LookOf(int type)
{
    switch (type) {
    case 0: return {c::kCloth, 0, Tool::kNone};
    case 1: return {c::kLeaf, c::kBark, Tool::kAxe};
    case 2: return {c::kStone, c::kGreys + 3, Tool::kPick};
    case 3: return {c::kStraw, c::kStraw + 1, Tool::kScythe};
    case 4: return {c::kCoal, c::kMetal, Tool::kPick};
    case 5: return {c::kLeather, 0, Tool::kHammer};
    case 6: return {c::kWhite - 4 + c::kGreys + 6, c::kGreys + 10, Tool::kLadle};
    case 7: return {c::kGrape, 0, Tool::kBasket};
    case 8: return {c::kWaterStill, c::kStraw, Tool::kRod};
    case 9: return {c::kWood, c::kStraw + 2, Tool::kHammer};
    case 10: return {c::kMeadow, c::kBark, Tool::kCrook};
    case 11: return {c::kRoof, 0, Tool::kMug};
    case 12: return {c::kHide, c::kLeather, Tool::kHammer};
    case 13: return {c::kSoil, 0, Tool::kNone};
    case 14: return {kRamp, 0, Tool::kSword};
    case 15: return {kRamp, c::kMetal, Tool::kAxe};
    case 16: return {kRamp, c::kMetal, Tool::kSword, true};
    case 17: return {kRamp, c::kLeaf, Tool::kBow};
    case 18: return {kRamp, c::kMetal, Tool::kBow, true};
    case 19: return {kRamp, 0, Tool::kPike};
    case 20: return {kRamp, c::kMetal, Tool::kPike, true};
    case 21: return {kRamp, 0, Tool::kSword, false, true};
    case 22: return {kRamp, c::kMetal, Tool::kPike, true, true};
    case 23: return {kRamp, c::kGold, Tool::kSword, true};
    case 24: return {kRamp, c::kStraw, Tool::kPike};
    case 25: return {kRamp, 0, Tool::kSling};
    case 26: return {kRamp, c::kHide, Tool::kAxe};
    case 27: return {kRamp, c::kHide, Tool::kSword, false, true};
    case 28: return {kRamp, c::kLeather, Tool::kBow};
    default: return {kRamp, c::kMetal, Tool::kHammer, true};
    }
}

// -1 west-ish, 1 east-ish, 0 north or south.
int Side(int facing) { return facing == 0 || facing == 4 ? 0 : facing < 4 ? 1 : -1; }

// Draws from the hand at (hx, hy) towards dir, which Person passes as 1 or -1. Tools that use (ex,
// ey) swing between the raised and the lowered tip; basket, rod, mug, pike and bow ignore it and
// look the same in both phases.
void DrawTool(Canvas& k, Tool tool, int hx, int hy, int dir, bool raised)
{
    // For someone on foot facing east the hand is at (17, 17), so the tip is at (20, 8) when
    // raised and at (22, 14) when lowered.
    const int ex = hx + dir * (raised ? 3 : 5), ey = raised ? hy - 9 : hy - 3;
    switch (tool) {
    case Tool::kNone: break;
    case Tool::kAxe: k.Line(hx, hy, ex, ey, c::kWood + 1); k.Rect(ex - 1, ey - 1, 3, 3, c::kMetal + 2); break;
    case Tool::kPick: k.Line(hx, hy, ex, ey, c::kWood + 1); k.Line(ex - 2, ey, ex + 2, ey, c::kMetal + 1); break;
    case Tool::kScythe: k.Line(hx, hy + 2, ex, ey - 2, c::kWood + 2); k.Line(ex, ey - 2, ex - 3 * dir - (dir == 0), ey, c::kMetal + 3); break;
    case Tool::kHammer: k.Line(hx, hy, ex, ey, c::kWood); k.Rect(ex - 1, ey - 1, 3, 2, c::kGreys + 4); break;
    case Tool::kLadle: k.Line(hx, hy, ex, ey, c::kGreys + 8); k.Put(ex, ey - 1, c::kGreys + 9); break;
    case Tool::kBasket: k.Rect(hx - 2, hy, 4, 3, c::kStraw + 1); break;
    case Tool::kRod: k.Line(hx, hy, hx + dir * 8 + (dir == 0) * 6, hy - 12, c::kWood + 2); break;
    case Tool::kCrook: k.Line(hx, hy + 4, ex, ey - 6, c::kWood + 1); k.Put(ex + dir, ey - 7, c::kWood + 1); break;
    case Tool::kMug: k.Rect(hx - 1, hy - 2, 3, 3, c::kWood + 3); break;
    case Tool::kSword: k.Line(hx, hy, ex, ey - 3, c::kMetal + 3); k.Line(hx - 1, hy, hx + 1, hy, c::kGold + 1); break;
    // The head is tied to row 0 and not to the hand, so the shaft spans up to the canvas top for
    // riders and walkers alike.
    case Tool::kPike: k.Line(hx, hy + 5, hx + dir * 2, 1, c::kWood + 1); k.Put(hx + dir * 2, 0, c::kMetal + 3); break;
    case Tool::kBow: k.Line(hx + dir * 2, hy - 6, hx + dir * 2, hy + 4, c::kWood + 2); k.Line(hx, hy - 6, hx, hy + 4, c::kGreys + 9); break;
    case Tool::kSling: k.Line(hx, hy, ex, ey, c::kLeather + 2); break;
    }
}

// A person standing on the foot point (12, 31); pose 0 rest, 1 and 2 strides or the two
// phases of a blow or of work.
Canvas Person(int type, int facing, int pose, bool action)
{
    const PersonLook look = LookOf(type);
    Canvas k(kW, kH);
    const int side = Side(facing);
    // A rider sits 6 rows higher. On foot the body fills rows 12 to 22 and the legs follow from
    // row 23 to 30, just above the foot row.
    const int top = look.mounted ? 6 : 12;
    if (look.mounted) {
        k.ShadedEllipse(12, 24, 9, 4, c::kHide);
        // Halved below, this moves the two left legs and the two right legs one pixel in opposite
        // directions: pose 1 draws the pairs together, pose 2 spreads them.
        const int legs = pose == 0 ? 0 : pose == 1 ? 2 : -2;
        for (int x : {6, 9, 15, 18}) k.Rect(x + (x < 12 ? legs : -legs) / 2, 26, 1, 5, c::kBark + 1);
        k.Put(12 + 9 * (side == 0 ? 1 : side), 22, c::kBark);
    } else {
        const int stride = pose == 0 ? 0 : 2;
        const int lift = pose == 1 ? -1 : pose == 2 ? 1 : 0;
        if (side == 0) {
            k.Rect(9, 23 - (lift < 0), 2, 8 + (lift < 0), c::kLeather + 1);
            k.Rect(13, 23 - (lift > 0), 2, 8 + (lift > 0), c::kLeather + 1);
        } else {
            k.Rect(10 - stride * side / 2, 23, 2, 8, c::kLeather);
            k.Rect(12 + stride * side / 2, 23, 2, 8, c::kLeather + 2);
        }
    }
    // Body: clothes, with the owner's colour as belt and collar (soldiers wear it whole).
    k.ShadedRect(8, top, 8, 11, look.clothes);
    // The ramp decides here, not the type number, so LookOf alone settles who is dressed as a
    // soldier. On a body already in the owner's colour the belt is leather to stay visible.
    if (look.clothes != kRamp) {
        k.Rect(8, top + 7, 8, 1, uint8_t(kRamp + 4));
        k.Rect(10, top, 4, 1, uint8_t(kRamp + 5));
    } else {
        k.Rect(8, top + 7, 8, 1, c::kLeather + 1);
    }
    // Head, seen from behind when facing north.
    k.ShadedEllipse(12 + side, top - 4, 3, 3, c::kSkin);
    // Hair goes over the face for north and its two neighbours, and before the hat so that the hat
    // stays on top.
    if (facing == 0 || facing == 1 || facing == 7) k.Ellipse(12 + side, top - 5, 3, 2, c::kBark + 1);
    if (look.hat) k.Rect(9 + side, top - 8, 7, 2, look.hat);
    // The shield takes the side away from the tool: columns 5 to 9 when the hand is at 17, columns
    // 14 to 18 when it is at 7.
    if (look.shield) k.ShadedRect(side >= 0 ? 5 : 14, top + 2, 5, 6, c::kMetal);
    // North and south have no side of their own and hold the tool as if facing east.
    const int dir = side == 0 ? 1 : side;
    // Only the first phase lifts the tool. UnitFrameSprite shows that phase for the first half of
    // an attack, so the blow falls in the second half.
    const bool raised = action && pose == 0;
    DrawTool(k, look.tool, 12 + 5 * dir, top + 5, dir, raised);
    k.Outline();
    return k;
}

// Stage 0 sinks to the knees; stages 1 and 2 lie flat with the body 5 and then 4 rows high, its
// lowest row at 30. There is no facing, hat, tool or horse, as a type has just three dying
// pictures for all directions.
Canvas Dying(int type, int stage)
{
    const PersonLook look = LookOf(type);
    Canvas k(kW, kH);
    if (stage == 0) {
        k.ShadedRect(8, 18, 8, 9, look.clothes);
        k.ShadedEllipse(12, 15, 3, 3, c::kSkin);
        k.Rect(8, 27, 8, 3, c::kLeather);
    } else {
        const int h = stage == 1 ? 5 : 4;
        k.ShadedRect(3, 31 - h, 14, h, look.clothes);
        k.ShadedEllipse(19, 31 - h / 2, 3, 2, c::kSkin);
    }
    k.Outline();
    return k;
}

// The picture does not depend on the type; AddType stores a copy in each person's block.
Canvas Flag(int flutter)
{
    Canvas k(kW, kH);
    k.Line(4, 2, 4, 22, c::kWood + 1);
    for (int x = 0; x < 9; ++x) {
        // Every third column hangs one pixel lower, and the dip moves a column towards the pole
        // with each flutter: columns 0, 3, 6, then 2, 5, 8, then 1, 4, 7. After three pictures the
        // wave closes, which suits the frame % 3 in UnitFrameSprite.
        const int wave = (x + flutter) % 3 == 0 ? 1 : 0;
        k.Rect(5 + x, 2 + wave, 1, 6, uint8_t(kRamp + 3 + (x % 3)));
    }
    k.Outline();
    return k;
}

// Unit steps by facing, clockwise from north with y growing downward. The order must agree with
// Side, where 1 to 3 are east.
constexpr int kStep[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

// The direction indexes kStep unmasked and must be 0 to 7. Type 25 throws a round stone that looks
// the same in all directions.
Canvas Missile(int type, int direction)
{
    Canvas k(kW, kH);
    const int dx = kStep[direction][0], dy = kStep[direction][1];
    if (type == 25) {
        k.ShadedEllipse(12, 20, 2, 2, c::kStone);
    } else {
        // The shaft is centred on (12, 20). For direction 1 it runs from the white tail at (7, 25)
        // to the metal point at (17, 15).
        k.Line(12 - 5 * dx, 20 - 5 * dy, 12 + 5 * dx, 20 + 5 * dy, c::kWood + 2);
        k.Put(12 + 5 * dx, 20 + 5 * dy, c::kMetal + 3);
        k.Put(12 - 5 * dx, 20 - 5 * dy, c::kWhite);
    }
    k.Outline();
    return k;
}

// The radii are those of the body ellipse; head, legs and wings are derived from them. A flying
// animal is lifted off the ground and gets wings in place of legs.
struct AnimalLook {
    uint8_t ramp;
    int rx, ry;
    bool flies;
};

AnimalLook AnimalOf(int type)
{
    switch (type) {
    case 30: return {c::kCloth, 4, 3, false};     // duck
    case 31: return {c::kSilver, 3, 1, false};    // fish shoal
    case 32: return {c::kHide, 8, 4, false};      // deer
    case 33: return {c::kHide, 3, 2, false};      // hare
    case 34: return {c::kBark, 7, 4, false};      // boar
    case 35: return {c::kRust, 5, 3, false};      // fox
    case 36: return {c::kSprout, 4, 1, false};    // lizard
    case 37: return {c::kCloth, 6, 4, false};     // goat
    case 38: return {c::kCoal, 4, 2, true};       // crow
    case 39: return {c::kGreys + 9, 4, 3, true};  // stork
    default: return {c::kGrape, 2, 2, true};      // butterfly
    }
}

Canvas Animal(int type, int facing, int pose, bool dead)
{
    const AnimalLook a = AnimalOf(type);
    Canvas k(kW, kH);
    const int side = Side(facing) == 0 ? 1 : Side(facing);
    // Fliers hover 10, 12 or 14 rows up depending on the pose, so they bob as the wings beat.
    const int lift = a.flies ? 10 + 2 * pose : 0;
    // Leaves 3 rows under the body for legs. A deer with ry 4 has its centre at 24, its belly at
    // 28 and legs on rows 28 to 30.
    const int cy = 31 - a.ry - 3 - lift;
    // The shoal returns before the dead test, so its dying pictures are the same as its rest pose.
    // Each pose shifts the three fish one pixel to the right.
    if (type == 31) {
        for (int i = 0; i < 3; ++i) k.Ellipse(6 + 5 * i + pose, 26 - (i % 2) * 3, 3, 1, uint8_t(a.ramp + 2 + i % 2));
        k.Outline(c::kWaterStill);
        return k;
    }
    // A carcass is flattened and placed on the ground without the lift, so a bird does not die in
    // mid-air. Facing and pose have no effect.
    if (dead) {
        k.ShadedEllipse(12, 28, a.rx, std::max(a.ry - 1, 1), a.ramp);
        k.Outline();
        return k;
    }
    k.ShadedEllipse(12, cy, a.rx, a.ry, a.ramp);
    // The head sits one pixel beyond the body's end at the height of its top. The minimum of 1
    // matters for small animals: a butterfly's 2 / 3 would round to a radius of 0.
    k.ShadedEllipse(12 + side * (a.rx + 1), cy - a.ry, std::max(a.rx / 3, 1), std::max(a.ry * 2 / 3, 1), a.ramp);
    if (a.flies) {
        // Wing tips are above their roots in poses 0 and 2 and below them in pose 1, which makes
        // the beat.
        k.Line(12 - a.rx, cy - 1, 12 - a.rx - 3, cy - 3 + 4 * (pose == 1), uint8_t(a.ramp + 1));
        k.Line(12 + a.rx, cy - 1, 12 + a.rx + 3, cy - 3 + 4 * (pose == 1), uint8_t(a.ramp + 1));
    } else {
        const int stride = pose == 0 ? 0 : pose == 1 ? 1 : -1;
        for (int x : {12 - a.rx / 2, 12 + a.rx / 2}) k.Rect(x + stride, cy + a.ry, 1, 31 - cy - a.ry, uint8_t(a.ramp));
    }
    // Horns for deer and goat, rising from the head and leaning the way the animal faces.
    if (type == 32 || type == 37) k.Line(12 + side * (a.rx + 1), cy - a.ry - 2, 12 + side * (a.rx + 3), cy - a.ry - 5, c::kBark);
    k.Outline();
    return k;
}

// Fills one type's block in the unit_picture layout that UnitFrameSprite reads, so the two must
// change together. The list must already be large enough; the first refused picture ends the work.
bool AddType(SpriteList& list, int type)
{
    const uint32_t base = kUnitSpriteBase + kUnitSpritesPerType * type;
    auto put = [&](int picture, const Canvas& k) { return Store(list, base + picture, k, kFootX, kFootY, kUnitAnimX, kUnitAnimY); };
    const bool animal = type >= 30;
    for (int f = 0; f < 8; ++f) {
        // Type 3 facing 2 in pose 1 is stored at 10300 + 300 + 3 * 2 + 1 = 10607.
        for (int pose = 0; pose < 3; ++pose)
            if (!put(pic::kWalk + 3 * f + pose, animal ? Animal(type, f, pose, false) : Person(type, f, pose, false)))
                return false;
        // Animals have only walking and dying pictures; the other numbers of their block stay
        // empty.
        if (animal) continue;
        for (int pose = 0; pose < 2; ++pose) {
            if (!put(pic::kAttack + 2 * f + pose, Person(type, f, pose, true))) return false;
            // Work is drawn exactly like a blow, raised and then lowered, but under its own
            // numbers.
            if (!put(pic::kWork + 2 * f + pose, Person(type, f, pose == 0 ? 0 : 1, true))) return false;
        }
        if (!put(pic::kMissile + f, Missile(type, f))) return false;
    }
    for (int s = 0; s < 3; ++s)
        if (!put(pic::kDying + s, animal ? Animal(type, 2, 0, true) : Dying(type, s))) return false;
    if (!animal)
        for (int s = 0; s < 3; ++s)
            if (!put(pic::kFlag + s, Flag(s))) return false;
    return true;
}

bool AddCarried(SpriteList& list)
{
    for (int w = 0; w < content::ware::kCount; ++w) {
        Canvas k(10, 8);
        k.ShadedRect(1, 1, 8, 6, WareColour(w));
        // Row 7 is the canvas bottom. The foot row of 33 lies outside the canvas, which is fine
        // because Store only calculates with it: 7 - 33 gives the 26 rows above the foot, and the
        // -28 cancels out.
        k.Outline();
        // The load's bottom row rests on the head, 26 above the foot.
        if (!Store(list, kCarrySpriteBase + w, k, 5, 7 + 26, 0, -28)) return false;
    }
    return true;
}

// Stores eight frames for each thought, numbered 8 * t + f from the base: thought 2 in frame 3 is
// 6250 + 19 = 6269.
bool AddThoughts(SpriteList& list)
{
    static const uint8_t kSign[kThoughts] = {c::kRipe, c::kRoof, c::kMetal, c::kGreys, c::kGreys, c::kRipe, c::kWaterStill};
    for (int t = 0; t < kThoughts; ++t) {
        for (int f = 0; f < 8; ++f) {
            Canvas k(16, 15);
            // The bubble swells by one row above and below in frames 3 and 7, so it pulses twice
            // per cycle.
            const int puff = f % 4 == 3 ? 1 : 0;
            k.Ellipse(8, 6, 7, 5 + puff, c::kWhite);
            k.Put(4, 13, c::kWhite);
            k.Put(3, 14, c::kWhite);
            // Signs 3 and 4 share the grey ramp and differ by shade only, starting 4 and 8 steps
            // into it; the others start at their own colour.
            k.ShadedRect(6, 4, 4, 4, uint8_t(kSign[t] + (t == 3 || t == 4 ? 4 * (t - 2) : 0)));
            k.Outline(c::kGreys + 2);
            if (!Store(list, kThoughtSpriteBase + 8 * t + f, k, 4, 14, 0, 0)) return false;
        }
    }
    return true;
}

// Map elements: trees by stage, bushes, boulders, logs, flowers, crops, vines, rubble, ruins.
Canvas ElementPicture(int id, int frame)
{
    using namespace content::element;
    Canvas k(36, 48);
    const int cx = 18, foot = 46;
    // A stage of -1 means that the id is in no tree chain. Chains are looked up first, so a tree
    // id never reaches the fixed ranges further down.
    int stage = -1, stages = 1;
    for (const Chain& ch : kTreeChains)
        if (id >= ch.head && id < ch.head + ch.stages) stage = id - ch.head, stages = ch.stages;
    const int sway = frame % 2;
    if (stage >= 0) {
        // Growth is spread evenly over the chain and ends at 16 whatever its length: four stages
        // give 7, 10, 13 and 16.
        const int size = 4 + 12 * (stage + 1) / stages;
        // The tens digit picks the shape, so ids 70 to 79 would be pines and 80 to 89 leaf trees.
        const bool pine = (id / 10) % 2 == 1;
        k.Rect(cx - 1, foot - size - 2, 3, size + 2, c::kBark + 1);
        if (pine) {
            // Three tiers from the top down, each wider and overlapping the one before. At size 16
            // the tips are at rows 10, 18 and 26, the bases at 30, 35 and 40, and the half widths
            // are 8, 10 and 12. Only the tips sway.
            for (int i = 0; i < 3; ++i)
                k.Triangle(cx + sway, foot - 2 * size - 4 + i * size / 2, cx - size / 2 - i * 2, foot - size + i * size / 3,
                           cx + size / 2 + i * 2, foot - size + i * size / 3, uint8_t(c::kPine + 1 + (i == 0)));
        } else {
            k.ShadedEllipse(cx + sway, foot - size - size / 2, size * 2 / 3 + 1, size * 2 / 3, c::kLeaf);
        }
    } else if (id == 126 || id == 128 || id == 130) {
        k.ShadedRect(cx - 3, foot - 4, 7, 4, c::kBark);
    } else if (id >= 10 && id <= 19) {
        k.ShadedEllipse(cx, foot - 5, 7, 5, c::kForest);
    } else if ((id >= 20 && id <= 29) || (id >= 141 && id <= 148)) {
        // The width follows id % 3, so neighbouring ids do not look alike.
        k.ShadedEllipse(cx, foot - 5, 6 + id % 3, 5, c::kRock);
    } else if ((id >= 30 && id <= 39) || (id >= 201 && id <= 220)) {
        k.ShadedRect(cx - 8, foot - 4, 16, 4, c::kWood);
    } else if (id >= kWineFirst && id <= kWineRipe) {
        k.Line(cx - 3, foot, cx - 3, foot - 10, c::kWood);
        k.ShadedEllipse(cx - 3, foot - 9, 3, 3, id == kWineRipe ? c::kGrape : c::kLeaf);
    } else if (id == kCropFirst || id == kCropRipe) {
        for (int i = 0; i < 3; ++i) k.Line(cx - 3 + 3 * i, foot, cx - 3 + 3 * i + sway, foot - 8, id == kCropRipe ? uint8_t(c::kRipe + 3) : uint8_t(c::kSprout + 2));
    } else if (id >= kRubbleFirst && id <= kRubbleLast) {
        // The first rubble id has 8 stones and each later one has one less. Steps of 5 modulo 16
        // scatter them sideways and i % 3 stacks them in three layers.
        for (int i = 0; i < 8 - (id - kRubbleFirst); ++i) k.ShadedRect(cx - 8 + (i * 5) % 16, foot - 3 - (i % 3) * 2, 4, 3, c::kStone);
    } else if (id >= 241 && id <= 253) {
        k.ShadedRect(cx - 9, foot - 12, 5, 12, c::kStone);
        k.ShadedRect(cx + 3, foot - 7, 6, 7, c::kStone);
    } else if (id >= 132 && id <= 140) {
        k.ShadedEllipse(cx, foot - 4, 5, 4, c::kMeadow);
    } else if ((id <= 4) || (id >= 60 && id <= 67) || (id >= 221 && id <= 240)) {
        for (int i = 0; i < 3; ++i) k.Line(cx - 2 + 2 * i, foot, cx - 3 + 3 * i, foot - 4, uint8_t(c::kGrass + 3));
    } else {
        k.Line(cx, foot, cx, foot - 5, c::kGrass + 1);
        // Whatever no range claimed becomes a flower: white for odd ids, yellowish for even ones,
        // with a bloom one pixel wider on odd frames.
        k.Ellipse(cx, foot - 6, 1 + sway, 1, id % 2 ? c::kWhite : uint8_t(c::kRipe + 3));
    }
    k.Outline();
    return k;
}

bool BuildTrees(SpriteList& list)
{
    // The frame numbers and offsets read below come from the element table, so the drawing
    // definitions must be installed before either pass.
    content::InstallDrawingDefinitions();
    // The first pass only finds the highest number named, so that the list is sized once before
    // anything is stored in it.
    uint32_t highest = 0;
    for (uint32_t e = 0; e < MapElementTable::kElements; ++e) {
        const Animation& a = MapElementTable::Get(e)->animation;
        for (int f = 0; f < a.frameCount && f < Animation::kMaxFrames; ++f) highest = std::max<uint32_t>(highest, a.frames[f]);
    }
    if (!list.Resize(highest + 1)) return false;
    for (uint32_t e = 0; e < MapElementTable::kElements; ++e) {
        const MapElement& m = *MapElementTable::Get(e);
        const Animation& a = m.animation;
        for (int f = 0; f < a.frameCount && f < Animation::kMaxFrames; ++f) {
            // Elements may share a frame number. The first one to name it draws it, with its own
            // shape and offsets, and later ones reuse the picture.
            if (list.Get(a.frames[f])) continue;
            // Elements stand on the tile's centre (20, 20 from its corner), cluster copies
            // on the point they are drawn at.
            const int centre = m.drawAsCluster ? 0 : 20;
            // On a tile the foot passed is (-2, 26), which puts canvas point (18, 46) at 20, 20
            // from the tile's corner. For clusters it is (18, 46) itself.
            if (!Store(list, a.frames[f], ElementPicture(int(e), f), 18 - centre, 46 - centre, a.offsetX, a.offsetY))
                return false;
        }
    }
    return true;
}

bool BuildUnits(SpriteList& list)
{
    // The size ends just past the last type's block. Carried wares and thoughts are numbered from
    // 7300 and 6250, below the first block, so they need no room of their own.
    if (!list.Resize(kUnitSpriteBase + kUnitSpritesPerType * content::unit::kCount)) return false;
    for (int t = 0; t < content::unit::kCount; ++t)
        if (!AddType(list, t)) return false;
    return AddCarried(list) && AddThoughts(list);
}

}  // namespace

uint8_t art::WareColour(int ware)
{
    static const uint8_t kColours[28] = {c::kBark, c::kStone, c::kWood, c::kGold, c::kRust, c::kCoal, c::kMetal,
                                         c::kGold, c::kSilver, c::kRipe, c::kStraw, c::kGrape, c::kHide, c::kPink,
                                         c::kPink, c::kWaterStill, c::kWood, c::kMetal, c::kLeather, c::kMetal,
                                         c::kMetal, c::kMetal, c::kWood, c::kMetal, c::kWood, c::kWood, c::kLeather,
                                         c::kRoof};
    // The remainder must match the table's 28 entries. Larger ware numbers wrap round to the
    // start; a negative one is not allowed.
    return kColours[ware % 28];
}

art::Canvas art::UnitIcon(int type)
{
    // Facing 4 is south, and without an action the tool is held low. The canvas is returned whole,
    // not cut as Store would do.
    return type >= 30 ? Animal(type, 4, 0, false) : Person(type, 4, 0, false);
}

bool art::StoreCut(SpriteList& list, uint32_t number, const Canvas& canvas, int footX, int footY, int animX, int animY)
{
    return Store(list, number, canvas, footX, footY, animX, animY);
}

bool art::BuildUnitList(SpriteList& list) { return BuildUnits(list); }

bool art::BuildTreeList(SpriteList& list) { return BuildTrees(list); }

bool WriteUnitSprites(const DataOut& out)
{
    const char* unitsPath = "data\\gfx\\res\\units.rx";
    const char* treesPath = "data\\gfx\\res\\trees.rx";
    // The drawn lists hold every picture, the other two receive the selection that is written.
    SpriteList drawnUnits, drawnTrees, units, trees;
    if (!BuildUnits(drawnUnits)) return DataOut::Fail(unitsPath, "sprite refused");
    if (!BuildTrees(drawnTrees)) return DataOut::Fail(treesPath, "sprite refused");
    // The definitions are switched only after BuildTrees has finished with the drawing ones, and
    // before the named numbers are asked for.
    content::InstallDefinitions();
    if (!art::KeepNamed(drawnUnits, art::NamedUnitSprites(), units)) return DataOut::Fail(unitsPath, "out of memory");
    if (!art::KeepNamed(drawnTrees, art::NamedTreeSprites(), trees)) return DataOut::Fail(treesPath, "out of memory");
    // Both lists are complete before the first file is touched, and a failed units file leaves the
    // trees file unwritten.
    return out.WriteFile(unitsPath, [&](SYS_FILE& f) { return units.Write(f) != 0; }) &&
           out.WriteFile(treesPath, [&](SYS_FILE& f) { return trees.Write(f) != 0; });
}
