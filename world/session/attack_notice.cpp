#include "world/session/attack_notice.h"

#include "world/core/distance.h"
#include "world/session/game_session.h"
#include "world/map/terrain_map.h"
#include "world/core/presentation_random.h"


namespace {

constexpr uint32_t kHoldOffTicks = 300;
constexpr uint32_t kOnScreenDistance = 28;
constexpr const char* kSpeech[6] = {"UNITS00", "UNITS01", "TOWN00", "TOWN01", "CITIZ00", "CITIZ01"};

}  // namespace

void AttackNotice::Reset()
{
    x = 0;
    y = 0;
    holdOffTick = 0;
}

void AttackNotice::Notify(uint8_t kind, uint8_t px, uint8_t py)
{
    GameSession& s = *g_session;
    if (kind > 2) return;
    if (kind == 0 && s.image.header.tacticMission) return;
    if (s.tick() <= holdOffTick) return;
    MapView view = s.host().MinimapView();
    int32_t dx = static_cast<int32_t>(px) - (view.x + view.width / 2);
    int32_t dy = static_cast<int32_t>(py) - (view.y + view.height / 2);
    if (NearDistance(dx, dy) <= kOnScreenDistance) return;
    const char* name = kSpeech[2 * kind + ThePresentationRandom().Below(2)];
    if (!s.host().PlaySpeechFile(name)) return;
    x = px;
    y = py;
    holdOffTick = s.tick() + kHoldOffTicks;
    s.NormalSpeed();
    s.host().TerrainViewRedrawAll();
}

bool AttackNotice::CenterView()
{
    if (x == 0 && y == 0) return false;
    if (!g_terrainMap || !g_terrainMap->InInner(x, y)) return false;
    WorldHost& host = g_session->host();
    MapView view = host.MinimapView();
    host.MoveMinimapView(x - view.width / 2, y - view.height / 2);
    return true;
}
