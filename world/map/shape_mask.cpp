/*
 * Looks up shape masks at the session host and works out the map rectangle that one covers for a
 * placement code.
 */
#include "world/map/shape_mask.h"

#include "world/session/game_session.h"

ShapeMask MaskSprite(uint16_t id)
{
    if (!g_session) return {};
    const ShapeMask m = g_session->host().Sprite(id);
    return MaskIsEmpty(m) ? ShapeMask{} : m;
}

// Codes 0 to 7 run clockwise from above the point. The far edges are exclusive, so a 3 x 3 mask
// centred on (10, 10) spans 9 to 12.
bool PlaceMask(const ShapeMask& m, int32_t x, int32_t y, uint8_t code, SYS_RECT& area)
{
    const int32_t w = m.width, h = m.height;
    int32_t left = 0, top = 0;
    switch (code) {
    case 0: left = x - w / 2; top = y - h; break;
    case 1: left = x; top = y - h; break;
    case 2: left = x; top = y - h / 2; break;
    case 3: left = x; top = y; break;
    case 4: left = x - w / 2; top = y; break;
    case 5: left = x - w; top = y; break;
    case 6: left = x - w; top = y - h / 2; break;
    case 7: left = x - w; top = y - h; break;
    case 8: left = x - w / 2; top = y - h / 2; break;
    default: return false;
    }
    area.left = left;
    area.top = top;
    area.right = left + w;
    area.bottom = top + h;
    return true;
}
