/*
 * Turns mouse buttons and motion over the map into queued player commands, panel page changes,
 * sounds and cursor images. OnMouse compares the buttons with the previous call and lets `mode`
 * decide what a left press means; the panel sets that mode through BeginPlacement or SetMode. A
 * walk order takes two stages: a press starts a facing drag, TrackFacingDrag gathers motion, and
 * EndFacingDrag sends the command. `unit` carries the ordered soldier between these calls, and its
 * group is looked up when the command is sent.
 */
#include "game/play/command_cursor.h"

#include "game/play/control_panel_link.h"
#include "game/play/map_view_area.h"
#include "game/resources/gui_resources.h"
#include "game/view/minimap.h"
#include "sys/sys_mouse.h"
#include "world/houses/house_pool.h"
#include "world/houses/plan_pool.h"
#include "world/map/pointer_tile.h"
#include "world/map/terrain_map.h"
#include "world/session/command_queue.h"
#include "world/units/group_pool.h"
#include "world/units/unit_pool.h"

CommandCursor* g_commandCursor = nullptr;

namespace {

constexpr uint8_t kCommandJoin = 4;
constexpr uint8_t kCommandWalk = 7;
constexpr uint8_t kCommandAttack = 8;
constexpr uint8_t kCommandPlacePlan = 29;
constexpr uint8_t kCommandRemovePlan = 30;
constexpr uint8_t kPlanRemoveTool = 0;
constexpr uint8_t kPlanHouse = 2;
constexpr uint8_t kPageBuild = 0;
constexpr uint8_t kPageHouse = 1;
constexpr uint8_t kPageUnit = 3;
constexpr uint8_t kFirstSoldierPage = 3;
constexpr uint8_t kLastSoldierPage = 8;

// Facing from the signs of the gathered motion: row dy + 1, column dx + 1.
constexpr uint8_t kFacingOf[3][3] = {{7, 0, 1}, {6, 255, 2}, {5, 4, 3}};

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

uint8_t PointerX() { return g_pointerTile ? uint8_t(g_pointerTile->x) : 0; }
uint8_t PointerY() { return g_pointerTile ? uint8_t(g_pointerTile->y) : 0; }

// Null for an unused id and also when there is no pool, so callers need a single test.
Unit* UsedUnit(uint16_t id) { return g_unitPool ? g_unitPool->GetUsed(id) : nullptr; }

}  // namespace

void CommandCursor::Init()
{
    mode = kNone;
    previousLeft = previousRight = previousMiddle = false;
    scrollDrag = facingDrag = false;
    // No image counts as set, so the next SetCursor reaches the mouse even for the default arrow,
    // number 0.
    image = kNoImage;
}

// Leaves `unit` as it is; AttackClick, JoinClick and EndFacingDrag still show that unit's page
// after cancelling.
void CommandCursor::Cancel()
{
    mode = kNone;
    ResetCursor();
}

void CommandCursor::SetMode(uint8_t value, uint16_t unitId)
{
    mode = value;
    unit = unitId;
}

void CommandCursor::BeginPlacement(uint8_t kind, uint8_t type)
{
    mode = kPlacement;
    planKind = kind;
    houseType = type;
    ResetCursor();
}

void CommandCursor::SetCursor(uint16_t value)
{
    // Hovering calls this again and again, so an unchanged number stops here.
    if (value == image) return;
    image = value;
    if (links.mouse) links.mouse->SetCursor(const_cast<SYS_BITMAP*>(Gui::Sprite(value)));
}

void CommandCursor::Push(uint8_t code, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) const
{
    if (g_commandQueue) g_commandQueue->Push(links.localPlayer, code, a0, a1, a2, a3);
}

void CommandCursor::Sound(uint16_t sound) const
{
    if (links.playSound) links.playSound(sound);
}

void CommandCursor::Speech(uint16_t unitId, uint8_t kind) const
{
    const Unit* u = UsedUnit(unitId);
    if (u && links.playSpeech) links.playSpeech(u->type, kind, u->x, u->y);
}

void CommandCursor::ShowPage(uint8_t page, uint16_t object) const
{
    if (links.panel) links.panel->ShowPage(page, object);
}

bool CommandCursor::Pick(PickedObject& out) const
{
    return links.mapView && links.mouse && links.mapView->PickObject(links.mouse->x, links.mouse->y, out);
}

// Anything that is not a unit is looked up as a house. An object that no longer exists is not
// hostile.
bool CommandCursor::IsHostile(const PickedObject& o) const
{
    if (o.kind == PickedObject::kUnit) {
        const Unit* u = UsedUnit(o.index);
        return u && u->IsHostileTo(links.localPlayer);
    }
    const House* h = g_housePool ? g_housePool->GetUsed(o.index) : nullptr;
    return h && h->IsHostileTo(links.localPlayer);
}

bool CommandCursor::OwnObject(const PickedObject& o, uint8_t kind) const
{
    if (o.kind != kind) return false;
    if (kind == PickedObject::kUnit) {
        const Unit* u = UsedUnit(o.index);
        return u && u->owner == links.localPlayer;
    }
    const House* h = g_housePool ? g_housePool->GetUsed(o.index) : nullptr;
    return h && h->owner == links.localPlayer;
}

bool CommandCursor::PointerWalkable() const
{
    if (!g_terrainMap || !g_pointerTile) return false;
    const Tile* t = g_terrainMap->Tile(PointerX(), PointerY());
    return t && t->IsWalkable();
}

// 0xFFFF stands for no group when the unit is gone, and callers push it as it is.
uint16_t CommandCursor::CursorGroup() const
{
    const Unit* u = UsedUnit(unit);
    return u ? u->GroupId() : 0xFFFF;
}

// The clicked unit must be the player's own soldier, in another group of the same group type as
// the ordered unit. HoverImage uses the same test, so cursor and click agree.
bool CommandCursor::JoinAccepted(const PickedObject* o) const
{
    if (!o || o->kind != PickedObject::kUnit) return false;
    const Unit* clicked = UsedUnit(o->index);
    const Unit* own = UsedUnit(unit);
    return clicked && own && clicked->owner == links.localPlayer && clicked->IsSoldier() &&
           clicked->GroupId() != own->GroupId() && clicked->GroupTypeOf() == own->GroupTypeOf();
}

// Plans are checked here before a command is queued, and a refused click only gives the error
// sound. The mode stays on after a click, except after a house is placed.
void CommandCursor::PlacementClick(uint8_t x, uint8_t y)
{
    const uint8_t player = links.localPlayer;
    if (!g_planPool || !g_terrainMap) return;
    if (planKind == kPlanRemoveTool) {
        // Asking CanPlace for kind 0 is the test for whether there is something to remove at this
        // tile.
        if (g_planPool->CanPlace(player, kPlanRemoveTool, x, y, 0)) Push(kCommandRemovePlan, x, y);
        else Sound(kErrorSound);
    } else if (planKind == kPlanHouse) {
        if (g_planPool->CanPlace(player, kPlanHouse, x, y, houseType)) {
            Push(kCommandPlacePlan, x, y, kPlanHouse, houseType);
            // A house is placed once per selection, so placement ends and the panel's item is
            // reset. The other plan kinds can be clicked in a row.
            Cancel();
            if (links.panel) links.panel->ResetBuildItem();
        } else {
            Sound(kErrorSound);
        }
    } else if (g_terrainMap->Tile(x, y)->PlanKind(player) == planKind) {
        // Clicking a tile that already has this kind of plan takes the plan away, so the same tool
        // both sets and clears.
        Push(kCommandRemovePlan, x, y);
    } else if (g_planPool->CanPlace(player, planKind, x, y, houseType)) {
        Push(kCommandPlacePlan, x, y, planKind, houseType);
    } else {
        Sound(kErrorSound);
    }
}

void CommandCursor::AttackClick(const PickedObject* o, uint8_t x, uint8_t y)
{
    if (!o || !IsHostile(*o)) {
        Sound(kErrorSound);
        return;
    }
    Push(kCommandAttack, CursorGroup(), x, y);
    Speech(unit, kSpeechAttack);
    Cancel();
    ShowPage(kPageUnit, unit);
}

// Both groups are read when the command is pushed: first the ordered unit's, then the clicked
// unit's. JoinAccepted has already proved that both units exist.
void CommandCursor::JoinClick(const PickedObject* o)
{
    if (!JoinAccepted(o)) {
        Sound(kErrorSound);
        return;
    }
    Push(kCommandJoin, CursorGroup(), UsedUnit(o->index)->GroupId());
    Speech(unit, kSpeechJoin);
    Cancel();
    ShowPage(kPageUnit, unit);
}

// Returns 1 for empty ground or an own object whose page is shown, and 0 for an object that is not
// the player's.
int CommandCursor::SelectClick(const PickedObject* o)
{
    if (!o) return 1;
    if (OwnObject(*o, PickedObject::kHouse)) {
        ShowPage(kPageHouse, o->index);
        return 1;
    }
    if (OwnObject(*o, PickedObject::kUnit)) {
        ShowPage(kPageUnit, o->index);
        return 1;
    }
    return 0;
}

int CommandCursor::LeftPress()
{
    const uint8_t x = PointerX(), y = PointerY();
    if (mode == kPlacement) {
        PlacementClick(x, y);
        return 0;
    }
    PickedObject picked;
    const PickedObject* o = Pick(picked) ? &picked : nullptr;
    switch (mode) {
    case kWalk:
        // No command yet: it is sent by EndFacingDrag, once the facing is known.
        if (PointerWalkable()) BeginFacingDrag();
        else Sound(kErrorSound);
        break;
    case kAttack: AttackClick(o, x, y); break;
    case kJoin: JoinClick(o); break;
    default: return SelectClick(o);
    }
    // Order clicks return 0 on an object and 1 on none, whether or not the order was accepted.
    return o ? 0 : 1;
}

void CommandCursor::HoverImage()
{
    PickedObject picked;
    const PickedObject* o = Pick(picked) ? &picked : nullptr;
    switch (mode) {
    case kWalk: SetCursor(PointerWalkable() ? kWalkPossible : kRefused); break;
    case kAttack: SetCursor(o && IsHostile(*o) ? kAttackTarget : kRefused); break;
    case kJoin: SetCursor(JoinAccepted(o) ? kJoinPossible : kJoinRefused); break;
    default:
        if (o && OwnObject(*o, PickedObject::kHouse)) SetCursor(kOwnHouse);
        else if (o && OwnObject(*o, PickedObject::kUnit)) SetCursor(kOwnUnit);
        else ResetCursor();
    }
}

int CommandCursor::OnMouse(bool left, bool right, bool middle)
{
    int result = 0;
    // Walk mode also reacts while the button is held, so sliding onto walkable ground with the
    // button down starts the facing drag. Other modes need a fresh press.
    if (left && (!previousLeft || mode == kWalk)) {
        result = LeftPress();
    } else if (right && !previousRight) {
        if (mode == kPlacement) {
            ShowPage(kPageBuild, 0xFFFF);
            // Comes after ShowPage because building the build page selects an item, and that calls
            // BeginPlacement.
            Cancel();
        } else {
            OnRightClick(PointerX(), PointerY(), false);
        }
    } else if (mode != kPlacement) {
        HoverImage();
    }
    previousLeft = left;
    previousRight = right;
    previousMiddle = middle;
    return result;
}

// Orders the panel's selected group directly, without a mode chosen first: attack on a hostile
// object, otherwise walk. It needs a soldier page, a group of the local player and a living
// leader. A minimap click skips picking, as the mouse is not over the map view then.
int CommandCursor::OnRightClick(uint8_t x, uint8_t y, bool fromMinimap)
{
    if (!links.panel) return 1;
    const uint8_t page = links.panel->Page();
    if (page < kFirstSoldierPage || page > kLastSoldierPage) return 1;
    const uint16_t g = links.panel->SelectedGroup();
    const Group* group = g_groupPool ? g_groupPool->GetUsed(g) : nullptr;
    if (!group || group->owner != links.localPlayer || !UsedUnit(group->leader)) return 1;
    const uint16_t leader = group->leader;
    PickedObject picked;
    if (!fromMinimap && Pick(picked) && IsHostile(picked)) {
        Push(kCommandAttack, g, x, y);
        Speech(leader, kSpeechAttack);
        Cancel();
        ShowPage(kPageUnit, leader);
        return 1;
    }
    const bool inMap = g_terrainMap && x < g_terrainMap->Width() && y < g_terrainMap->Height();
    // The bounds test comes first, so Tile is asked only for coordinates inside the map.
    if (!inMap || !g_terrainMap->Tile(x, y)->IsWalkable()) {
        Sound(kErrorSound);
        return 1;
    }
    if (fromMinimap) {
        // The minimap has no facing drag, so the command goes out at once without a facing.
        Push(kCommandWalk, g, x, y, kNoFacing);
        Speech(leader, kSpeechSend);
    } else {
        // Stores the leader in `unit`, from which EndFacingDrag finds the group and the page to
        // show.
        SetMode(kAttack, leader);
        BeginFacingDrag();
        ShowPage(kPageUnit, leader);
    }
    return 1;
}

void CommandCursor::BeginFacingDrag()
{
    facingDrag = true;
    if (links.mouse) links.mouse->Freeze();
    facingX = facingY = 0;
    facing = kNoFacing;
    SetCursor(kFacingNone);
}

void CommandCursor::TrackFacingDrag()
{
    if (links.mouse) {
        facingX += links.mouse->dx;
        facingY += links.mouse->dy;
    }
    // With gathered motion -14, 5 and a step of 12, the divisions give -1 and 0, so row 1, column
    // 0 yields facing 6 and image 516. Less than a full step on both axes gives no facing.
    const int32_t sx = Sign(facingX / kFacingStep), sy = Sign(facingY / kFacingStep);
    const uint8_t f = kFacingOf[sy + 1][sx + 1];
    if (f == facing) return;
    // Motion is pulled back to one step at each change. In the example it becomes -12, 0, so
    // moving right by 1 already returns to no facing, however far the mouse went before.
    facingX = kFacingStep * sx;
    facingY = kFacingStep * sy;
    facing = f;
    SetCursor(f == kNoFacing ? kFacingNone : uint16_t(kFacingBase + f));
}

void CommandCursor::EndFacingDrag()
{
    facingDrag = false;
    // The mouse stays frozen if a scroll drag is still running, as that drag froze it too.
    if (links.mouse && !scrollDrag) links.mouse->frozen = 0;
    // Must come before Cancel. Without enough motion the facing is still 255, which sends a walk
    // without one.
    Push(kCommandWalk, CursorGroup(), PointerX(), PointerY(), facing);
    Speech(unit, kSpeechSend);
    Cancel();
    ShowPage(kPageUnit, unit);
}

void CommandCursor::BeginScrollDrag()
{
    if (links.mouse) links.mouse->Freeze();
    SetCursor(kScrollDrag);
    scrollDrag = true;
    scrollX = scrollY = 0;
}

void CommandCursor::TrackScrollDrag()
{
    const int32_t a = scrollX + (links.mouse ? links.mouse->dx : 0);
    const int32_t b = scrollY + (links.mouse ? links.mouse->dy : 0);
    // Only whole steps scroll, and the rest is carried over. With 5 kept and 14 new, 19 / 8
    // scrolls 2 and keeps 3; -19 scrolls -2 and keeps -3, so slow motion is not lost in either
    // direction.
    if ((a / kScrollStep || b / kScrollStep) && links.minimap) links.minimap->ScrollBy(a / kScrollStep, b / kScrollStep);
    scrollX = a % kScrollStep;
    scrollY = b % kScrollStep;
}

void CommandCursor::EndScrollDrag()
{
    if (links.mouse) links.mouse->frozen = 0;
    scrollDrag = false;
    ResetCursor();
}
