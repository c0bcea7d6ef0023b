// The control panel's own pictures in the interface sprite list: the four tabs and the back
// button, the soldiers' order icons, the choice and house buttons, the plan tools, and a
// portrait of every person type in player 0's colours (the panel remaps them).
#include <cstdint>

#include "game/resources/sprite_list.h"
#include "sys/sys_bitmap.h"
#include "tools/hmdata/graphics_design.h"
#include "tools/hmdata/gui_pictures.h"

namespace {

using art::Canvas;
namespace colour = art::colour;

bool Store(SpriteList& list, uint32_t number, const Canvas& c)
{
    SYS_BITMAP image;
    image.Create(c.width(), c.height(), c.pixels().data());
    const int ok = list.SetImage(number, image);
    image.Free();
    return ok != 0;
}

// An arrow across the box, pointing left (-1) or right (1).
void Arrow(Canvas& c, int x, int y, int w, int h, int direction, uint8_t tint)
{
    const int mid = y + h / 2;
    const int tip = direction < 0 ? x : x + w - 1;
    const int base = direction < 0 ? x + h / 2 : x + w - 1 - h / 2;
    c.Triangle(tip, mid, base, y, base, y + h - 1, tint);
    const int from = direction < 0 ? base : x, to = direction < 0 ? x + w - 1 : base;
    c.Rect(from < to ? from : to, mid - h / 6, (to > from ? to - from : from - to) + 1, h / 3 + 1, tint);
}

void House(Canvas& c, int x, int y, int w, int h)
{
    c.ShadedRect(x, y + h / 3, w, h - h / 3, colour::kWood);
    c.Triangle(x - 2, y + h / 3, x + w / 2, y, x + w + 1, y + h / 3, colour::kRoof + 1);
    c.Rect(x + w / 2 - 2, y + h - 7, 5, 7, colour::kBark);
}

Canvas Tab(int kind)
{
    Canvas c(42, 36);
    c.ShadedRect(0, 0, 42, 36, colour::kStone);
    switch (kind) {
    case 0: House(c, 12, 7, 18, 22); break;
    case 1:  // who gets which ware: one line splitting into three
        c.Rect(8, 17, 12, 3, colour::kGold + 2);
        c.Line(20, 18, 33, 8, colour::kGold + 2);
        c.Line(20, 18, 33, 18, colour::kGold + 2);
        c.Line(20, 18, 33, 28, colour::kGold + 2);
        break;
    case 2:  // bars
        for (int i = 0; i < 4; ++i) c.ShadedRect(8 + 7 * i, 28 - 5 * (i + 1), 5, 5 * (i + 1), colour::kLeaf);
        break;
    case 3:  // a menu's lines
        for (int i = 0; i < 4; ++i) c.Rect(9, 8 + 6 * i, 24, 3, colour::kGreys + 10);
        break;
    default: Arrow(c, 8, 9, 26, 18, -1, colour::kGold + 2); break;
    }
    c.Outline();
    return c;
}

Canvas OrderIcon(int n)
{
    Canvas c(28, 28);
    const uint8_t ink = colour::kGold + 2, steel = colour::kSilver + 2;
    switch (n) {
    case 22:  // turn left: a bent arrow
    case 23: {
        const int d = n == 22 ? -1 : 1;
        c.Rect(12, 10, 4, 14, ink);
        Arrow(c, d < 0 ? 3 : 12, 4, 13, 10, d, ink);
        break;
    }
    case 24:  // attack: a sword
        c.Line(5, 22, 22, 5, steel);
        c.Line(6, 22, 23, 5, steel);
        c.Line(5, 15, 12, 22, colour::kWood + 2);
        break;
    case 25: c.ShadedRect(7, 5, 14, 18, colour::kRoof); break;  // halt
    case 26: Arrow(c, 3, 7, 22, 14, 1, ink); break;             // walk
    case 27:                                                     // storm: two arrows
        Arrow(c, 2, 3, 22, 10, 1, colour::kRoof + 2);
        Arrow(c, 4, 15, 22, 10, 1, colour::kRoof + 2);
        break;
    case 28: c.ShadedEllipse(14, 15, 10, 7, colour::kStraw); break;  // feed: a loaf
    case 29:                                                          // join: two into one
        c.ShadedEllipse(7, 8, 4, 4, ink);
        c.ShadedEllipse(7, 20, 4, 4, ink);
        c.ShadedEllipse(21, 14, 5, 5, ink);
        break;
    case 30:  // split: one into two
        c.ShadedEllipse(7, 14, 5, 5, ink);
        c.ShadedEllipse(21, 8, 4, 4, ink);
        c.ShadedEllipse(21, 20, 4, 4, ink);
        break;
    default: {  // 31 one column more, 32 one column less
        const int columns = n == 31 ? 4 : 2;
        for (int i = 0; i < columns; ++i)
            for (int r = 0; r < 3; ++r) c.ShadedRect(3 + 6 * i, 5 + 7 * r, 4, 5, ink);
        break;
    }
    }
    c.Outline();
    return c;
}

Canvas Button(int n)
{
    Canvas c(26, 26);
    switch (n) {
    case 34: Arrow(c, 2, 5, 22, 16, -1, colour::kGold + 2); break;
    case 35: Arrow(c, 2, 5, 22, 16, 1, colour::kGold + 2); break;
    case 36:
    case 37:  // deliveries: a cart, crossed while refused
        c.ShadedRect(3, 8, 20, 10, colour::kWood);
        c.ShadedEllipse(8, 20, 3, 3, colour::kGreys + 3);
        c.ShadedEllipse(18, 20, 3, 3, colour::kGreys + 3);
        if (n == 36) {
            c.Line(2, 2, 23, 23, colour::kRoof + 2);
            c.Line(23, 2, 2, 23, colour::kRoof + 2);
        }
        break;
    case 38:
    case 39:  // repair: a hammer, bright while on
        c.Line(6, 22, 16, 8, colour::kWood + 2);
        c.ShadedRect(11, 3, 12, 7, n == 38 ? colour::kSilver : colour::kGreys + 2);
        break;
    default:  // 41: a tick
        c.Line(4, 13, 10, 20, colour::kLeaf + 3);
        c.Line(10, 20, 22, 5, colour::kLeaf + 3);
        break;
    }
    c.Outline();
    return c;
}

Canvas Tool(int n)
{
    Canvas c(28, 28);
    switch (n) {
    case 334:  // road: paving
        for (int i = 0; i < 4; ++i) c.ShadedRect(3 + 6 * i, 10 + (i % 2) * 3, 5, 5, colour::kStone);
        break;
    case 335:  // vines
        for (int i = 0; i < 3; ++i) c.ShadedEllipse(7 + 7 * i, 14, 3, 5, colour::kGrape);
        break;
    case 336:  // a field
        for (int i = 0; i < 5; ++i) c.Rect(3, 5 + 4 * i, 22, 2, colour::kRipe + 1);
        break;
    default:  // 339 remove
        c.Line(4, 4, 23, 23, colour::kRoof + 2);
        c.Line(23, 4, 4, 23, colour::kRoof + 2);
        c.Line(5, 4, 23, 22, colour::kRoof + 1);
        break;
    }
    c.Outline();
    return c;
}

// A person from the knees up in player 0's ramp; soldiers carry steel, the rest a tool.
Canvas Portrait(int type)
{
    Canvas c(54, 100);
    const uint8_t ramp = colour::kRampFirst;
    c.ShadedRect(0, 0, 54, 100, colour::kStraw);
    c.ShadedEllipse(27, 24, 11, 13, colour::kSkin);
    c.Rect(20, 22, 3, 2, colour::kBlack);
    c.Rect(31, 22, 3, 2, colour::kBlack);
    c.ShadedRect(12, 40, 30, 60, ramp + 2);
    c.Rect(12, 40, 30, 4, uint8_t(ramp + 5));
    const bool soldier = type >= 14 && type <= 29;
    if (soldier) {
        c.ShadedEllipse(27, 14, 12, 6, colour::kSilver);  // helmet
        c.Line(46, 30, 46, 90, colour::kSilver + 3);
        c.Line(47, 30, 47, 90, colour::kSilver + 1);
        if (type % 3 == 0) c.ShadedEllipse(12, 66, 9, 14, colour::kWood);  // a shield
    } else {
        c.Rect(16, 8, 22, 6, uint8_t(colour::kCloth + type % 4));  // cap
        c.Line(44, 50, 50, 92, colour::kWood + 2);
    }
    // Every type a little different: a belt at its own height.
    c.Rect(12, 60 + (type % 5) * 6, 30, 3, colour::kLeather);
    c.Outline();
    return c;
}

}  // namespace

bool AddPanelPictures(SpriteList& list)
{
    for (int k = 0; k < 5; ++k)
        if (!Store(list, uint32_t(438 + k), Tab(k))) return false;
    for (int n = 22; n <= 32; ++n)
        if (!Store(list, uint32_t(n), OrderIcon(n))) return false;
    for (int n : {34, 35, 36, 37, 38, 39, 41})
        if (!Store(list, uint32_t(n), Button(n))) return false;
    for (int n : {334, 335, 336, 339})
        if (!Store(list, uint32_t(n), Tool(n))) return false;
    for (int t = 0; t < 30; ++t)
        if (!Store(list, uint32_t(520 + t), Portrait(t))) return false;
    return true;
}
