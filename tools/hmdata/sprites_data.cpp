// The interface sprite list "data\gfx\res\gui.rx": the interface's pictures and the
// shape masks that the world reads (front areas by facing, target areas, reveal discs).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/resources/sprite_list.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_file.h"
#include "tools/hmdata/data_out.h"
#include "tools/hmdata/gui_pictures.h"
#include "tools/hmdata/house_art.h"
#include "tools/hmdata/sprite_sharing.h"
#include "tools/hmdata/world_content.h"
#include "world/houses/house_types.h"

// The map view's cursors, plan marks, fences and placement markers (gui_art.cpp).
bool AddMapViewPictures(SpriteList& list);
// House, ware and unit icons (icon_art.cpp).
bool AddIconPictures(SpriteList& list);

namespace {

constexpr uint32_t kGuiSprites = 581;
constexpr uint8_t kMaskPixel = 1;

struct Range {
    uint16_t first, last;
};

// Interface pictures: cursors, order icons, buttons, plan marks, formation marks, panel pictures
// by screen mode, tabs, map cursors, ghost markers, message icons, facing cursors, portraits,
// message-panel frames and the speed indicator.
constexpr Range kInterfaceNumbers[] = {
    {0, 8},     {22, 32},   {34, 41},   {48, 48},   {104, 127}, {131, 131},
    {250, 255}, {401, 410}, {438, 442}, {449, 459}, {476, 481},
    {490, 499}, {510, 518}, {520, 570}, {580, 580},
};

bool InsideDisc(int ox, int oy, int r) { return ox * ox + oy * oy <= r * r + r; }

// A mask of w x h whose pixel (px, py) lies on the tile offset (ox, oy) from the
// placing position, marked where `inside` says.
template <typename Inside>
bool AddMask(SpriteList& list, uint16_t number, int w, int h, int left, int top, Inside inside)
{
    std::vector<uint8_t> pixels(size_t(w) * h, 0);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
            if (inside(left + px, top + py)) pixels[size_t(py) * w + px] = kMaskPixel;
    SYS_BITMAP image;
    image.Create(w, h, pixels.data());
    const int ok = list.SetImage(number, image);
    image.Free();
    return ok != 0;
}

bool AddDisc(SpriteList& list, uint16_t number, int r)
{
    const int size = 2 * r + 1;
    return AddMask(list, number, size, size, -r, -r, [r](int ox, int oy) { return InsideDisc(ox, oy, r); });
}

// The area in front of a unit facing the code's direction, reaching r tiles: a
// widening wedge for the four sides, a quarter disc for the diagonals. The box and
// its placement follow the world's placement table, so the unit's own tile is
// never in it.
bool AddFrontArea(SpriteList& list, uint16_t number, int code, int r)
{
    static constexpr int kStep[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    const int dx = kStep[code][0], dy = kStep[code][1];
    const int w = dx == 0 ? 2 * r + 1 : dx > 0 ? r + 1 : r;
    const int h = dy == 0 ? 2 * r + 1 : dy > 0 ? r + 1 : r;
    // Offsets of the box's top-left from the placing position, as the world places it.
    int left = 0, top = 0;
    switch (code) {
    case 0: left = -(w / 2); top = -h; break;
    case 1: left = 0; top = -h; break;
    case 2: left = 0; top = -(h / 2); break;
    case 3: left = 0; top = 0; break;
    case 4: left = -(w / 2); top = 0; break;
    case 5: left = -w; top = 0; break;
    case 6: left = -w; top = -(h / 2); break;
    default: left = -w; top = -h; break;
    }
    const bool diagonal = dx != 0 && dy != 0;
    return AddMask(list, number, w, h, left, top, [=](int ox, int oy) {
        const int along = ox * dx + oy * dy;
        const int across = std::abs(ox * dy - oy * dx);
        if (along < 1 || !InsideDisc(ox, oy, r)) return false;
        return diagonal ? across <= along : across <= along + 1;
    });
}

// Every number the interface draws has its picture, so a number left out here shows as a
// refusal to write the list, not as an empty spot on screen.
bool EveryInterfaceNumberDrawn(const SpriteList& list)
{
    for (const Range& range : kInterfaceNumbers)
        for (uint16_t n = range.first; n <= range.last; ++n)
            if (!list.Get(n)) return false;
    return true;
}

bool BuildGuiList(SpriteList& list)
{
    if (!list.Resize(kGuiSprites)) return false;
    if (!AddInterfacePictures(list) || !AddMapViewPictures(list) || !AddIconPictures(list)) return false;
    if (!EveryInterfaceNumberDrawn(list)) return false;
    // Targets a group watches for, by its facing, and all around it.
    for (int code = 0; code < 8; ++code)
        if (!AddFrontArea(list, uint16_t(50 + code), code, 7)) return false;
    if (!AddDisc(list, 58, 6)) return false;
    // What a group can shoot at (3..11 tiles), and a tower's reach around it.
    for (int code = 0; code < 8; ++code)
        if (!AddFrontArea(list, uint16_t(411 + code), code, 11)) return false;
    if (!AddDisc(list, 419, 8)) return false;
    for (int r = 1; r <= 16; ++r)
        if (!AddDisc(list, uint16_t(419 + r), r)) return false;
    return true;
}

}  // namespace

bool WriteSprites(const DataOut& out)
{
    const char* housesPath = "data\\gfx\\res\\houses.rx";
    SpriteList drawn, houses;
    if (!BuildHouseList(drawn)) return DataOut::Fail(housesPath, "sprite refused");
    content::InstallDefinitions();
    if (!art::KeepNamed(drawn, art::NamedHouseSprites(), houses)) return DataOut::Fail(housesPath, "out of memory");
    if (!out.WriteFile(housesPath, [&](SYS_FILE& file) { return houses.Write(file) != 0; })) return false;

    const char* path = "data\\gfx\\res\\gui.rx";
    SpriteList list;
    if (!BuildGuiList(list)) return DataOut::Fail(path, "sprite refused");
    return out.WriteFile(path, [&](SYS_FILE& file) { return list.Write(file) != 0; });
}
