/*
 * Draws one frame of the running session into memory and writes it as a PCX picture, without
 * needing a window. The minimap is set up first, because its view position then steers both the
 * terrain and the world renderer. The layers go onto one surface in a fixed order: minimap, filler
 * around it, terrain, then the objects on top. The caller must have g_session in place.
 */
#include "tools/hmsim/shot.h"

#include <vector>

#include "game/resources/display_tables.h"
#include "game/resources/gui_resources.h"
#include "game/resources/picture_formats.h"
#include "game/resources/sprite_list.h"
#include "game/shell/screen_mode.h"
#include "game/view/minimap.h"
#include "game/view/terrain_view.h"
#include "game/view/world_renderer.h"
#include "sys/sys_surface.h"
#include "world/houses/house_pool.h"
#include "world/session/game_session.h"
#include "world/units/unit_pool.h"

namespace {

// A palette index, not a colour value; it fills whatever the view and the minimap leave free.
constexpr uint8_t kFiller = 3;
// Left and top margin of the minimap, in pixels.
constexpr int32_t kBox = 10;
constexpr uint8_t kBrightness = 1;

// Where the local player's town is: its first house, else its first unit.
bool HomeTile(int32_t& x, int32_t& y)
{
    const uint8_t me = g_session->localPlayer();
    if (g_housePool) {
        // highestUsed is itself an index, hence the inclusive test; the capacity bound keeps i
        // inside the pool. Unused entries come back as null and are skipped.
        for (uint32_t i = 0; i <= g_housePool->pool().highestUsed() && i < g_housePool->pool().capacity(); ++i) {
            const House* h = g_housePool->GetUsed(uint16_t(i));
            if (h && h->owner == me) return x = h->x, y = h->y, true;
        }
    }
    if (g_unitPool) {
        for (uint32_t i = 0; i <= g_unitPool->pool().highestUsed() && i < g_unitPool->pool().capacity(); ++i) {
            const Unit* u = g_unitPool->GetUsed(uint16_t(i));
            if (u && u->owner == me) return x = u->x, y = u->y, true;
        }
    }
    // x and y are untouched here, so the caller's view position stands.
    return false;
}

void Fill(SYS_SURFACE& s, int32_t x, int32_t y, int32_t w, int32_t h)
{
    SYS_RECT r = SYS_RECT::FromSize(x, y, w, h);
    s.FillRect(r, kFiller);
}

}  // namespace

bool WriteShot(const ShotOptions& o, std::string& error)
{
    const ScreenMode& m = ScreenModeOf(o.resolution);
    // One byte per pixel with pitch equal to width. The surface only borrows this buffer, which
    // has to outlive all drawing and the write at the end.
    std::vector<uint8_t> pixels(size_t(m.width) * m.height, kFiller);
    SYS_SURFACE surface;
    surface.width = uint16_t(m.width);
    surface.height = uint16_t(m.height);
    surface.pitch = uint16_t(m.width);
    surface.bits = pixels.data();

    GameSessionHeader& h = g_session->image.header;
    DisplayTables tables;
    tables.Init(kBrightness, {h.remap, h.mapColour});
    SpriteList gui;
    gui.LoadFile("data\\gfx\\res\\gui.rx");
    // Gui keeps a pointer to this local list, so it is reset to null before the function returns.
    Gui::SetSpriteList(&gui);
    const uint8_t me = g_session->localPlayer();

    Minimap minimap;
    minimap.Init(kBox, kBox);
    minimap.SetViewSize(m.tilesWide, m.tilesHigh);
    minimap.SetShadeTable(tables.Shade());
    minimap.SetLocalPlayer(me);
    int32_t x = o.viewX, y = o.viewY;
    // An explicit view wins over a centre, and a centre over the player's home. Centring steps
    // back by half the view: centre 100 with 20 tiles across starts at 90.
    if (!o.viewGiven && o.centreGiven) x = o.centreX - m.tilesWide / 2, y = o.centreY - m.tilesHigh / 2;
    else if (!o.viewGiven && HomeTile(x, y)) x -= m.tilesWide / 2, y -= m.tilesHigh / 2;
    minimap.SetViewPos(x, y);
    minimap.RenderAll();
    minimap.Draw(&surface);
    // Four strips above, left, right and below frame the minimap box, covering anything drawn
    // outside it.
    Fill(surface, 0, 0, m.mapViewX, kBox);
    Fill(surface, 0, kBox, kBox, Minimap::kBoxSide);
    Fill(surface, kBox + Minimap::kBoxSide, kBox, m.mapViewX - kBox - Minimap::kBoxSide, Minimap::kBoxSide);
    Fill(surface, 0, kBox + Minimap::kBoxSide, m.mapViewX, m.height - kBox - Minimap::kBoxSide);

    uint8_t* atlases[DisplayTables::kAtlases];
    for (int i = 0; i < DisplayTables::kAtlases; ++i) atlases[i] = tables.MutableAtlas(i);
    TerrainView view;
    view.Init(m.mapViewX, m.mapViewY, m.tilesWide, m.tilesHigh, atlases, tables.Shade());
    view.SetLocalPlayer(me);
    uint8_t counter = 1;
    // The position is read back from the minimap, so terrain and objects use exactly the view it
    // holds.
    view.Update(&surface, minimap.viewX(), minimap.viewY(), &counter);

    WorldRenderer renderer;
    renderer.Init(m.mapViewX, m.mapViewY, m.tilesWide, m.tilesHigh);
    const uint8_t* rows[8];
    const uint8_t* derived[8][2];
    for (int p = 0; p < 8; ++p) rows[p] = tables.PlayerRow(p), derived[p][0] = tables.Derived(p, 0), derived[p][1] = tables.Derived(p, 1);
    renderer.SetPlayerTables(rows, derived);
    FrameState frame;
    frame.localPlayer = me;
    // Taken from the game tick and not from real time, so the frame belongs to the session's
    // state.
    frame.clock = h.tick;
    renderer.Draw(&surface, minimap.viewX(), minimap.viewY(), frame);
    Gui::SetSpriteList(nullptr);

    if (!WritePcxFile(o.path, surface, &tables.Palette().colours[0][0])) {
        error = "cannot write " + o.path;
        return false;
    }
    return true;
}
