// The interface's icons in "data\gfx\res\gui.rx": a house by its size, materials and the
// sign of its ware; a ware by its shape and material; a unit as it stands facing south.
#include <algorithm>
#include <cstdint>

#include "game/resources/gui_resources.h"
#include "game/resources/sprite_list.h"
#include "sys/sys_bitmap.h"
#include "tools/hmdata/graphics_design.h"
#include "tools/hmdata/unit_art.h"
#include "tools/hmdata/world_content.h"

namespace {

using namespace art;
namespace c = art::colour;
namespace w = content::ware;

bool Put(SpriteList& list, uint32_t number, const Canvas& k, int xOffset, int yOffset)
{
    // A picture already in the list counts as success, so a false result means only that SetImage
    // refused the image.
    if (list.Get(number)) return true;  // drawn by the interface's own pictures
    SYS_BITMAP image;
    image.Create(k.width(), k.height(), k.pixels().data());
    image.xOffset = xOffset;
    image.yOffset = yOffset;
    // The result is held so that the image is freed on success and on failure alike.
    const int ok = list.SetImage(number, image);
    image.Free();
    return ok != 0;
}

Canvas CutToDrawn(const Canvas& k)
{
    // The bounds start inside out, so the first drawn pixel sets all four. Colour 0 counts as
    // empty.
    int left = k.width(), top = k.height(), right = -1, bottom = -1;
    for (int y = 0; y < k.height(); ++y)
        for (int x = 0; x < k.width(); ++x)
            if (k.At(x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    // Nothing was drawn. Going on would ask for a canvas of negative size: for a width of 28, -1 -
    // 28 + 1 = -28.
    if (right < 0) return k;
    Canvas cut(right - left + 1, bottom - top + 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) cut.Put(x - left, y - top, k.At(x, y));
    return cut;
}

// The first real output names the house, and inputs count only when it makes nothing. With neither
// the result is kNone, and HouseIcon then leaves the sign off.
uint8_t SignWare(const content::HouseDesign& d)
{
    for (uint8_t ware : d.outputs)
        if (ware != w::kNone) return ware;
    for (uint8_t ware : d.inputs)
        if (ware != w::kNone) return ware;
    return w::kNone;
}

// The owner's pennant is drawn in player 0's ramp, so plan marks show it in the owner's colours.
Canvas HouseIcon(int t)
{
    const content::HouseDesign& d = content::kHouses[t];
    const int width = d.size == content::Size::kSmall ? 18 : d.size == content::Size::kMedium ? 22 : 26;
    // Centres the house on the 28-pixel canvas: a width of 18 spans columns 5 to 22, and 26 spans
    // 1 to 26. The roof reaches one column further on each side, so 26 is the widest that fits.
    const int left = (28 - width) / 2, right = left + width - 1;
    const int wallTop = 15;
    Canvas k(28, 28);
    k.ShadedRect(left + 1, wallTop, width - 2, 27 - wallTop, d.stoneCost > d.timberCost ? c::kStone : c::kWood);
    const uint8_t roof = d.size == content::Size::kSmall ? c::kStraw : c::kRoof;
    // The two roof halves meet at column 14 and differ by one shade, which makes the ridge
    // visible.
    k.Triangle(left - 1, wallTop, 14, 5, 14, wallTop, uint8_t(roof + 2));
    k.Triangle(14, 5, right + 1, wallTop, 14, wallTop, uint8_t(roof + 1));
    k.Rect(12, 21, 4, 6, c::kOutline);
    k.Rect(14, 0, 1, 6, c::kBark);
    k.Rect(15, 0, 5, 3, uint8_t(c::kRampFirst + 4));
    const uint8_t ware = SignWare(d);
    if (ware != w::kNone) k.ShadedRect(left + 2, wallTop + 2, 6, 5, WareColour(ware));
    k.Outline();
    return k;
}

Canvas WareIcon(int ware)
{
    Canvas k(18, 18);
    const uint8_t m = WareColour(ware);
    switch (ware) {
    case w::kLogs:
        // The centres come out at (5,12), (9,12) and (9,7): two logs below and one above.
        for (int i = 0; i < 3; ++i) k.ShadedEllipse(5 + 4 * (i % 2) + 4 * (i / 2), 12 - 5 * (i / 2), 3, 3, m);
        break;
    case w::kStone:
    case w::kIron:
    case w::kGold:
        k.ShadedRect(2, 9, 7, 6, m);
        k.ShadedRect(9, 9, 7, 6, m);
        k.ShadedRect(5, 3, 8, 6, m);
        break;
    case w::kTimber: k.ShadedRect(1, 6, 16, 5, m); k.ShadedRect(1, 11, 16, 4, uint8_t(m)); break;
    case w::kWoodenShield:
    case w::kIronShield: k.ShadedEllipse(9, 9, 6, 7, m); k.Put(9, 9, uint8_t(c::kMetal + 3)); break;
    case w::kLeatherArmour:
    case w::kMailArmour:
        k.ShadedRect(4, 4, 10, 12, m);
        k.Rect(1, 4, 3, 6, m);
        k.Rect(14, 4, 3, 6, m);
        break;
    case w::kHandAxe: k.Line(4, 16, 12, 4, c::kWood); k.ShadedRect(10, 2, 6, 5, m); break;
    case w::kSword: k.Line(3, 15, 14, 2, uint8_t(m + 3)); k.Line(3, 11, 7, 15, c::kLeather); break;
    case w::kPike:
    case w::kHalberd:
        k.Line(2, 16, 15, 1, c::kWood);
        // Neither shaft nor head uses the ware's colour, so pike and halberd get the same icon.
        k.Triangle(12, 1, 16, 1, 15, 5, uint8_t(c::kMetal + 2));
        break;
    case w::kBow:
    case w::kCrossbow:
        k.Line(4, 2, 4, 15, c::kBark);
        // The comparisons add 0, 3 or 5 to the column: x is 5 at both tips, 8 on rows 5-6 and
        // 11-12, and 10 on rows 7-10, which bends the bow.
        for (int y = 2; y <= 15; ++y) k.Put(5 + (y > 4 && y < 13) * 3 + (y > 6 && y < 11) * 2, y, m);
        break;
    case w::kWater:
    case w::kWine:
        k.ShadedRect(4, 3, 10, 13, c::kWood);
        // Only this strip near the top takes the ware's colour; it is what tells water from wine.
        k.Rect(5, 4, 8, 3, m);
        break;
    default:
        k.ShadedEllipse(6, 12, 4, 3, m);
        k.ShadedEllipse(12, 12, 4, 3, m);
        k.ShadedEllipse(9, 7, 4, 3, m);
        break;
    }
    k.Outline();
    return k;
}

}  // namespace

// Each picture's number is its group's base plus the type, so the order of houses, wares and units
// fixes the numbers. The first failure ends the work, and pictures already added stay in the list.
bool AddIconPictures(SpriteList& list)
{
    for (int t = 0; t < content::kHouseTypes; ++t)
        if (!Put(list, Gui::kHouseIconBase + uint32_t(t), HouseIcon(t), -14, -24)) return false;
    for (int ware = 0; ware < w::kCount; ++ware)
        if (!Put(list, Gui::kWareIconBase + uint32_t(ware), WareIcon(ware), -9, -9)) return false;
    for (int type = 0; type < content::unit::kCount; ++type) {
        // Cut before the offsets are taken, since they come from the cut size: 16 by 30 gives -8
        // and -30, the middle of the lowest drawn row.
        const Canvas k = CutToDrawn(UnitIcon(type));
        if (!Put(list, Gui::kUnitIconBase + uint32_t(type), k, -k.width() / 2, -k.height())) return false;
    }
    return true;
}
