/*
 * Paints pictures of the in-game screen and sets them under fixed numbers in a sprite list. A
 * drawing function fills its own Canvas from the palette ramps and passes it to Store, which wraps
 * the pixels in a bitmap with an offset. On panel backgrounds Grain goes first and bevels, boxes
 * or grooves go over it, so painting order decides what stays visible. The bool from Store travels
 * up to AddInterfacePictures, which draws nothing more after the first failure but leaves the
 * pictures already set in the list.
 */
#include "tools/hmdata/gui_pictures.h"

#include <cmath>
#include <cstdint>

#include "game/resources/sprite_list.h"
#include "sys/sys_bitmap.h"
#include "tools/hmdata/graphics_design.h"

namespace {

using art::Canvas;
namespace colour = art::colour;

bool Store(SpriteList& list, uint32_t number, const Canvas& c, int xOffset = 0, int yOffset = 0)
{
    SYS_BITMAP image;
    image.Create(c.width(), c.height(), c.pixels().data());
    image.xOffset = xOffset;
    image.yOffset = yOffset;
    // The result is kept in ok so that the bitmap is freed on failure as well as on success.
    const int ok = list.SetImage(number, image);
    image.Free();
    return ok != 0;
}

// A ramp of four, varied by a seeded grain along the rows (wood) or in blotches (stone).
void Grain(Canvas& c, int x0, int y0, int w, int h, uint8_t ramp, uint32_t seed, bool rows)
{
    // The seed alone fixes the grain, so changing the number or order of draws below changes the
    // whole picture.
    art::Seeded random(seed);
    for (int y = y0; y < y0 + h; ++y) {
        int shade = random.Below(4);
        for (int x = x0; x < x0 + w; ++x) {
            // With rows, the shade holds along the line and moves on by 1 or 2 at about one pixel
            // in nine. Without rows, each pixel draws a fresh shade of 0 to 2.
            if (!rows || random.Below(9) == 0) shade = rows ? (shade + 1 + random.Below(2)) % 4 : random.Below(3);
            // The sum stays within the ramp's four entries: shade 2 on row 3 gives 2 + 1 = 3, the
            // highest possible, and shade 3 wraps to 0. The (y / 3) % 2 term makes bands three
            // rows high.
            c.Put(x, y, uint8_t(ramp + (rows ? (shade % 3) + ((y / 3) % 2) : shade)));
        }
    }
}

// A three-pixel frame lit from the top left.
void Frame(Canvas& c, int x, int y, int w, int h)
{
    // Ring by ring inwards, the light sides go 14, 12, 10 and the dark sides 6, 7, 8. The dark
    // sides are drawn last and so own the top right and bottom left corners.
    for (int i = 0; i < 3; ++i) {
        c.Rect(x + i, y + i, w - 2 * i, 1, uint8_t(colour::kGreys + 9 - 2 * i));
        c.Rect(x + i, y + i, 1, h - 2 * i, uint8_t(colour::kGreys + 9 - 2 * i));
        c.Rect(x + i, y + h - 1 - i, w - 2 * i, 1, uint8_t(colour::kGreys + 1 + i));
        c.Rect(x + w - 1 - i, y + i, 1, h - 2 * i, uint8_t(colour::kGreys + 1 + i));
    }
}

bool LeftColumn(SpriteList& list, uint32_t number, int w, int h)
{
    Canvas c(w, h);
    Grain(c, 0, 0, w, h, colour::kWood, number, true);
    Frame(c, 0, 0, w, h);
    // The inner box starts 3 pixels further in and is 6 smaller, which leaves a border 3 pixels
    // wide on every side.
    c.Rect(7, 7, 182, 182, colour::kOutline);  // round the minimap box
    c.Rect(10, 10, 176, 176, colour::kBlack);
    return Store(list, number, c);
}

bool Filler(SpriteList& list, uint32_t number, int w, int h)
{
    Canvas c(w, h);
    Grain(c, 0, 0, w, h, colour::kStone, number, false);
    Frame(c, 0, 0, w, h);
    // Grooves stand 24 rows apart, and the loop test keeps them off the bottom edge: a height of
    // 168 gets them at 12, 36 and so on to 132.
    for (int y = 12; y + 12 < h; y += 24) c.Rect(12, y, w - 24, 2, colour::kGreys + 2);
    return Store(list, number, c);
}

bool ControlPanelPicture(SpriteList& list, uint32_t number, int w)
{
    Canvas c(w, 448);
    Grain(c, 0, 0, w, 448, colour::kWood, number + 7, true);
    Frame(c, 0, 0, w, 448);
    return Store(list, number, c);
}

bool PanelPicture(SpriteList& list, uint32_t number, int w)
{
    Canvas c(w, 170);
    Grain(c, 0, 0, w, 170, colour::kStraw, number, false);
    Frame(c, 0, 0, w, 170);
    return Store(list, number, c);
}

bool PanelFrame(SpriteList& list, uint32_t number, int w, int h)
{
    Canvas c(w, h);
    Grain(c, 0, 0, w, h, colour::kWood, number, true);
    // Only edge lines here, since Frame's two three-pixel sides would take 6 of the 17 or 20 rows.
    c.Rect(0, h - 2, w, 2, colour::kOutline);
    c.Rect(0, 0, w, 1, colour::kGreys + 9);
    return Store(list, number, c);
}

bool Texture(SpriteList& list)
{
    Canvas c(256, 256);
    Grain(c, 0, 0, 256, 256, colour::kStone, 401, false);
    return Store(list, 401, c);
}

// A sealed letter whose seal tells the kind.
bool MessageIcon(SpriteList& list, int kind)
{
    // Indexed by kind without a check, so kind must be 0..9; a new kind needs an entry here and a
    // free number after 499.
    static constexpr uint8_t kSeal[10] = {colour::kRoof,  colour::kGold, colour::kLeaf,  colour::kDeep, colour::kRust,
                                          colour::kGrape, colour::kSilver, colour::kFlame, colour::kCloth, colour::kPink};
    Canvas c(30, 48);
    c.ShadedRect(3, 8, 24, 32, colour::kStraw);
    c.Line(3, 8, 15, 22, colour::kWood);
    c.Line(26, 8, 15, 22, colour::kWood);
    // Drawn after the flap lines so that the seal covers the point where they meet at (15, 22).
    c.ShadedEllipse(15, 26, 6, 6, kSeal[kind]);
    c.Outline();
    return Store(list, 490 + uint32_t(kind), c);
}

// An hourglass whose sand dot circles by the frame.
bool SpeedFrame(SpriteList& list, int frame)
{
    Canvas c(24, 24);
    c.Triangle(4, 3, 20, 3, 12, 12, colour::kGold + 2);
    c.Triangle(4, 21, 20, 21, 12, 12, colour::kGold + 1);
    // Sixteen frames make a full turn, clockwise from the top: frame 0 puts the dot at (12, 4),
    // frame 4 at (20, 12).
    const double a = frame * 3.14159265 / 8;
    c.Ellipse(12 + int(std::lround(8 * std::sin(a))), 12 - int(std::lround(8 * std::cos(a))), 2, 2, colour::kWhite);
    c.Outline();
    return Store(list, 555 + uint32_t(frame), c);
}

// An arrow from the centre towards a facing (0 north, clockwise), hotspot in the middle.
bool FacingCursor(SpriteList& list, int facing)
{
    static constexpr int kStep[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    Canvas c(25, 25);
    c.Ellipse(12, 12, 3, 3, colour::kWhite);
    // Facing 8 has no direction and keeps just the centre dot; the test also guards kStep, which
    // has eight rows.
    if (facing < 8) {
        const int dx = kStep[facing][0], dy = kStep[facing][1];
        c.Line(12, 12, 12 + 10 * dx, 12 + 10 * dy, colour::kWhite);
        // A second line beside the first thickens the shaft: for facing 2 the first ends at (22,
        // 12) and this one at (22, 11).
        c.Line(12 + dx, 12 + dy, 12 + 10 * dx + dy, 12 + 10 * dy - dx, colour::kWhite);
        c.Ellipse(12 + 9 * dx, 12 + 9 * dy, 2, 2, colour::kGold + 3);
    }
    c.Outline();
    return Store(list, 510 + uint32_t(facing), c, -12, -12);
}

// The pointer arrow with a sign beside it telling what a click does.
enum class Sign { kNone, kCross, kRing, kSword, kFlag, kArrows };

bool MapCursor(SpriteList& list, uint32_t number, Sign sign, uint8_t tint, bool centred)
{
    Canvas c(25, 25);
    if (!centred) {
        c.Triangle(0, 0, 0, 14, 9, 9, colour::kWhite);
        c.Line(4, 9, 8, 16, colour::kWhite);
    }
    // Beside the pointer the sign is centred on (16, 16). The arrows reach 8 pixels out, to the
    // last column there, so they have room for an outline only when centred.
    const int cx = centred ? 12 : 16, cy = centred ? 12 : 16;
    switch (sign) {
    case Sign::kCross:
        c.Line(cx - 5, cy - 5, cx + 5, cy + 5, tint);
        c.Line(cx - 5, cy + 5, cx + 5, cy - 5, tint);
        break;
    // Colour 0 cuts the middle back to transparent, leaving a ring that Outline then edges on the
    // inside too.
    case Sign::kRing: c.Ellipse(cx, cy, 5, 5, tint); c.Ellipse(cx, cy, 3, 3, 0); break;
    case Sign::kSword:
        c.Line(cx - 6, cy + 6, cx + 6, cy - 6, tint);
        c.Line(cx - 6, cy - 2, cx - 2, cy + 6, tint);
        break;
    case Sign::kFlag: c.Line(cx - 4, cy - 6, cx - 4, cy + 6, tint); c.Rect(cx - 3, cy - 6, 8, 5, tint); break;
    case Sign::kArrows:
        c.Line(cx - 8, cy, cx + 8, cy, tint);
        c.Line(cx, cy - 8, cx, cy + 8, tint);
        break;
    case Sign::kNone: break;
    }
    c.Outline();
    // The offset puts the hotspot on the pointer's tip at (0, 0), or on the middle of a centred
    // sign.
    return Store(list, number, c, centred ? -12 : 0, centred ? -12 : 0);
}

// One soldier of the unit page's formation display, seen from above: a helmet with a tunic
// rim, smaller for larger formations (250 for up to two rows, 255 for seven and more).
bool FormationMarks(SpriteList& list)
{
    static constexpr int kSizes[6] = {12, 10, 8, 7, 6, 5};
    for (int k = 0; k < 6; ++k) {
        // Halving rounds down, so size 7 gives r = 3 with the centre at (4, 4), and the offset of
        // -4 puts that centre on the mark's point.
        const int d = kSizes[k], r = d / 2;
        Canvas mark(d + 2, d + 2);
        mark.Ellipse(r + 1, r + 1, r, r, colour::kCloth + 2);
        mark.ShadedEllipse(r + 1, r + 1, r - 1, r - 1, colour::kSilver);
        mark.Outline();
        if (!Store(list, uint32_t(250 + k), mark, -(r + 1), -(r + 1))) return false;
    }
    return true;
}

bool Marks(SpriteList& list)
{
    Canvas lock(20, 20);
    lock.Ellipse(10, 7, 5, 5, colour::kMetal + 1);
    lock.Ellipse(10, 7, 3, 3, 0);
    // The body must follow the cut-out above, which reaches down to row 10 and would otherwise
    // bite into it.
    lock.ShadedRect(4, 9, 13, 9, colour::kMetal);
    lock.Outline();
    Canvas cross(12, 12);
    cross.Line(1, 1, 10, 10, colour::kRoof + 2);
    cross.Line(1, 10, 10, 1, colour::kRoof + 2);
    cross.Line(2, 1, 10, 9, colour::kRoof + 1);
    cross.Line(1, 9, 9, 1, colour::kRoof + 1);
    Canvas knob(12, 16);
    knob.ShadedRect(1, 1, 10, 14, colour::kMetal);
    knob.Outline();
    return Store(list, 40, lock, -10, -10) && Store(list, 48, cross) && Store(list, 131, knob, -6, -8) &&
           FormationMarks(list);
}

}  // namespace

bool AddInterfacePictures(SpriteList& list)
{
    bool ok = Texture(list) && Marks(list) && AddPanelPictures(list);
    static constexpr int kPanelWidths[3] = {200, 224, 200};
    static constexpr int kColumnHeights[3] = {600, 768, 1024};
    static constexpr int kWideWidths[3] = {600, 800, 1080};
    static constexpr int kFrameHeights[3] = {20, 17, 17};
    // One pass per screen mode; the tables share the index m. For m = 1 it sets 403 at 224 by 448,
    // 406 at 224 by 768, 409 at 800 by 170 and 551 at 800 by 17.
    for (int m = 0; m < 3 && ok; ++m)
        ok = ControlPanelPicture(list, uint32_t(402 + m), kPanelWidths[m]) &&
             LeftColumn(list, uint32_t(405 + m), kPanelWidths[m], kColumnHeights[m]) &&
             PanelPicture(list, uint32_t(408 + m), kWideWidths[m]) &&
             PanelFrame(list, uint32_t(550 + m), kWideWidths[m], kFrameHeights[m]);
    ok = ok && Filler(list, 553, 224, 168) && Filler(list, 554, 200, 360) && Filler(list, 580, 200, 424);
    for (int kind = 0; kind < 10 && ok; ++kind) ok = MessageIcon(list, kind);
    for (int frame = 0; frame < 16 && ok; ++frame) ok = SpeedFrame(list, frame);
    for (int facing = 0; facing <= 8 && ok; ++facing) ok = FacingCursor(list, facing);
    struct Cursor {
        uint32_t number;
        Sign sign;
        uint8_t tint;
        bool centred;
    };
    static constexpr Cursor kCursors[] = {
        {449, Sign::kCross, colour::kRoof + 2, false}, {450, Sign::kArrows, colour::kWhite, true},
        {451, Sign::kRing, colour::kWood + 3, false},  {452, Sign::kRing, colour::kGold + 3, false},
        {453, Sign::kNone, colour::kWhite, false},      {454, Sign::kFlag, colour::kLeaf + 3, false},
        {455, Sign::kNone, colour::kWhite, false},      {456, Sign::kSword, colour::kRoof + 3, false},
        {457, Sign::kNone, colour::kWhite, false},      {458, Sign::kCross, colour::kGreys + 6, false},
        {459, Sign::kFlag, colour::kGold + 3, false},
    };
    for (const Cursor& cursor : kCursors)
        ok = ok && MapCursor(list, cursor.number, cursor.sign, cursor.tint, cursor.centred);
    return ok;
}
