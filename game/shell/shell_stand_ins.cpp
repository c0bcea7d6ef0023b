#include "game/shell/shell_stand_ins.h"

#include "game/play/command_cursor.h"
#include "game/shell/shell.h"
#include "world/units/group_pool.h"
#include "world/units/unit_pool.h"

namespace standin {

namespace {

bool g_failNextStart = false;
constexpr uint8_t kFirstSoldierPage = 3;
constexpr uint8_t kLastSoldierPage = 8;
constexpr uint8_t kRoadKind = 1;

}  // namespace

ControlPanel* g_controlPanel = nullptr;

void ControlPanel::ShowPage(uint8_t value, uint16_t object)
{
    page = value;
    shown = object;
}

uint16_t ControlPanel::SelectedGroup() const
{
    if (page < kFirstSoldierPage || page > kLastSoldierPage) return kNone;
    const Unit* u = g_unitPool ? g_unitPool->GetUsed(shown) : nullptr;
    if (!u || !u->IsSoldier() || u->owner != player) return kNone;
    const Group* g = g_groupPool ? g_groupPool->GetUsed(u->GroupId()) : nullptr;
    if (!g || g->owner != player || !g_unitPool->GetUsed(g->leader)) return kNone;
    return u->GroupId();
}

void ControlPanel::ResetBuildItem()
{
    if (g_commandCursor) g_commandCursor->BeginPlacement(kRoadKind, 0);
}

void ClearRecords()
{
    g_failNextStart = false;
}

void FailNextSessionStart() { g_failNextStart = true; }

bool TakeSessionStartFailure()
{
    bool fail = g_failNextStart;
    g_failNextStart = false;
    return fail;
}

}  // namespace standin
