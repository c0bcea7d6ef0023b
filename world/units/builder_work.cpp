// Builders at work (action 8, phases 4 and 5): roads, fields and wine fields on plans, the
// levelling of a house site and its construction.

#include "world/players/ai.h"
#include "world/units/unit_pool.h"

#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/plan_pool.h"
#include "world/houses/transport_job_pool.h"
#include "world/map/map_search.h"
#include "world/map/terrain_editor.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_types.h"

using namespace unit_helpers;

namespace {

// Ends the countdown of cells to level; 0 cannot, because it is still a cell to try.
constexpr uint8_t kNoCells = 255;
constexpr uint8_t kSitePost = 61;
constexpr uint8_t kWorkAnimation = 4;

uint8_t Stage(const Unit& u) { return u.U8At(UnitField::kWorkStage); }
uint8_t Counter(const Unit& u) { return u.U8At(UnitField::kWorkCounter); }
void SetCounter(Unit& u, uint8_t v) { u.SetU8At(UnitField::kWorkCounter, v); }

// Phase 4 makes BuilderWork call BuildRoadOrField, which picks its step by the stage. The work
// target is left alone, so a caller that awaits a delivery stores the job id itself.
void BeginPlanStage(Unit& u, uint8_t stage, uint8_t counter)
{
    u.action = kActionWorkOutside;
    u.phase = 4;
    u.SetU8At(UnitField::kWorkStage, stage);
    SetCounter(u, counter);
    u.frame = 0;
}

void SetDecal(uint8_t x, uint8_t y, uint8_t value)
{
    if (Tile* t = TileAt(x, y)) t->decal = value;
}

void RecomputeAround(uint8_t x, uint8_t y, uint8_t owner)
{
    if (!g_terrainMap) return;
    SYS_RECT r = SYS_RECT::FromEdges(x - 1, y - 1, x + 2, y + 2);
    g_terrainMap->RecomputeArea(&r, owner);
}

}  // namespace

// Turns the plan in the work target into work on the spot. The target field changes its meaning on
// the way: a plan id on entry, then a delivery job for stages 2 and 6, or a house id for a site.
// Once the plan is released, a failure further down leaves the builder idle and the plan gone.
void UnitPool::StartPlanWork(uint16_t id)
{
    Unit& u = *Get(id);
    uint16_t planId = u.U16At(UnitField::kWorkTarget);
    const Plan* plan = g_planPool ? g_planPool->GetUsed(planId) : nullptr;
    if (!plan || plan->player != u.owner) {
        u.SetIdle();
        return;
    }
    // Copied because the plan's details are still needed after its pool entry is released.
    const Plan p = *plan;
    g_planPool->Release(planId);
    u.SetU16At(UnitField::kWorkTarget, kNoJob);
    const Tile* tile = TileAt(u.x, u.y);
    switch (p.kind) {
    case PlanKind::kRoad: {
        if (!tile || tile->HasRoad() || !g_transportJobPool) {
            u.SetIdle();
            return;
        }
        const uint16_t job = g_transportJobPool->AddGroundItem(u.x, u.y, u.owner, 1);
        if (job == kNoJob) {
            u.SetIdle();
            return;
        }
        BeginPlanStage(u, 2, 25);
        u.SetU16At(UnitField::kWorkTarget, job);
        break;
    }
    case PlanKind::kHouse: {
        const HouseType* t = HouseTypes::Get(p.houseType);
        u.SetU8At(UnitField::kSiteHouseType, p.houseType);
        if (!t || !MapSearch::CanPlaceHouse(p.x, p.y, p.houseType, p.player, nullptr) || !g_housePool) {
            if (Ai* ai = ComputerPlayerAi(p.player)) ai->builder.RestartJob(kNoHouse, planId);
            u.SetIdle();
            return;
        }
        // The plan marks the entrance, so the entrance offset is taken off to place the house:
        // plan x 20 with entranceX 2 gives 18.
        const uint8_t ax = uint8_t(p.x - t->entranceX), ay = uint8_t(p.y - t->entranceY);
        const uint16_t site = g_housePool->Alloc(ax, ay, p.houseType, p.player);
        if (site == kNoHouse) {
            u.SetIdle();
            return;
        }
        u.action = kActionWorkOutside;
        u.phase = 5;
        u.SetU8At(UnitField::kSiteHeight, g_terrainEditor ? g_terrainEditor->AverageSiteHeight(ax, ay, p.houseType) : 0);
        const int cells = t->CountCells(Footprint::kLevelled);
        // Capped at 254 because 255 in this field means that no cells are left.
        u.SetU8At(UnitField::kLevelCellsLeft, uint8_t(cells > 254 ? 254 : cells));
        u.SetU8At(UnitField::kWorkStage, 9);
        // With the counter at 0, LevelSite begins by choosing a cell.
        SetCounter(u, 0);
        u.SetU16At(UnitField::kWorkTarget, site);
        if (Ai* ai = ComputerPlayerAi(p.player)) ai->builder.OnEventA(site);
        if (g_terrainEditor) g_terrainEditor->MarkSite(p.houseType, p.player, ax, ay, 1);
        break;
    }
    case 3:
        // This work needs no delivery, so the target stays kNoJob and stage 4 just runs its 120
        // ticks.
        BeginPlanStage(u, 4, 120);
        break;
    case 4: {
        const uint16_t job = g_transportJobPool ? g_transportJobPool->AddGroundItem(u.x, u.y, u.owner, 2) : kNoJob;
        if (job == kNoJob) {
            u.SetIdle();
            return;
        }
        BeginPlanStage(u, 6, 97);
        u.SetU16At(UnitField::kWorkTarget, job);
        break;
    }
    default:
        // Kinds without a work step: the plan is gone and the builder free again.
        u.SetIdle();
        return;
    }
    // The first step is done within this call, so a road's counter of 25 is already 24 on return.
    BuilderWork(id);
}

// Puts the builder to work on an existing house of the same owner. If the house is gone or belongs
// to another player, the unit is left exactly as it was, while StartPlanWork would make it idle.
// Counter 0 makes BuildSite choose a standing spot first.
void UnitPool::StartSiteWork(uint16_t id, uint16_t house)
{
    Unit& u = *Get(id);
    const House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    if (!h || h->owner != u.owner) return;
    u.FreeRoute();
    u.action = kActionWorkOutside;
    SetCounter(u, 0);
    u.SetU8At(UnitField::kSiteHouseType, h->type);
    u.phase = 5;
    u.SetU8At(UnitField::kWorkStage, 10);
    u.SetU16At(UnitField::kWorkTarget, house);
    u.SetTimedState(kThoughtGoingToWork, 60);
    BuilderWork(id);
}

// Chooses the work by phase: 4 and 5 need a builder, while 6 runs WorkerStep for whatever type the
// unit has. In other cases the unit is sent home, or becomes idle if GoHomeFree fails.
void UnitPool::UpdateWorkOutside(uint16_t id)
{
    Unit& u = *Get(id);
    if (u.type == UnitKind::kBuilder && (u.phase == 4 || u.phase == 5)) {
        BuilderWork(id);
    } else if (u.phase == 6) {
        WorkerStep(id);
    } else if (!u.GoHomeFree()) {
        u.SetIdle();
    }
}

// Runs one tick of builder work. While the phase's routine runs, 255 in animMode means that no
// animation has been chosen; BuildSite, for one, picks 1, and otherwise kWorkAnimation is used.
void UnitPool::BuilderWork(uint16_t id)
{
    Unit& u = *Get(id);
    if (u.type != UnitKind::kBuilder) {
        u.SetIdle();
        return;
    }
    u.action = kActionWorkOutside;
    const uint8_t modeBefore = u.animMode;
    u.animMode = 255;
    if (u.phase == 4) {
        BuildRoadOrField(id, u);
    } else if (u.phase == 5 && Stage(u) == 9) {
        LevelSite(id, u);
    } else if (u.phase == 5 && Stage(u) == 10) {
        BuildSite(id, u);
    } else {
        u.SetIdle();
    }
    // The routine has ended the work, for example through SetIdle. The earlier animation comes
    // back unless a new one was chosen, and frame and sound stay untouched.
    if (u.action != kActionWorkOutside) {
        if (u.animMode == 255) u.animMode = modeBefore;
        return;
    }
    if (u.animMode == 255) u.animMode = kWorkAnimation;
    u.animExtra = 255;
    ++u.frame;
    WorkSound(u);
}

void UnitPool::WorkSound(Unit& u)
{
    const UnitType* t = UnitTypes::Get(u.type);
    // Animation numbers past the table would wrap into another animation's sounds.
    if (!t || u.animMode >= UnitType::kActions) return;
    const Animation& a = t->Anim(u.animMode, u.facing);
    // An empty animation would make the modulo below divide by zero.
    if (a.frameCount == 0) return;
    const int sound = t->sounds.Lookup(a.FrameAt(u.frame % a.frameCount));
    if (sound >= 0) PlaySoundAt(uint8_t(sound), u.x, u.y);
}

// Each stage counts down once per tick and ties its map changes to exact counter values, so each
// change happens once. Roads go from stage 2 to 3 and work of plan kind 4 from stage 6 to 7, both
// waiting for a delivery in between; stage 4 stands alone.
void UnitPool::BuildRoadOrField(uint16_t id, Unit& u)
{
    (void)id;
    const uint8_t counter = Counter(u);
    const uint16_t awaited = u.U16At(UnitField::kWorkTarget);
    switch (Stage(u)) {
    case 2:
    case 6: {
        const bool road = Stage(u) == 2;
        if (counter > 0) {
            SetCounter(u, uint8_t(counter - 1));
            // Starting from 25, the decals change on the 5th and the 15th tick.
            if (road && counter - 1 == 20) SetDecal(u.x, u.y, 2);
            if (road && counter - 1 == 10) SetDecal(u.x, u.y, 4);
            if (!road && counter - 1 == 5 && g_terrainMap) {
                if (Tile* t = TileAt(u.x, u.y)) {
                    t->SetSheet(0);
                    t->SetTerrainIndex(55);
                    t->SetVariant(0);
                }
                RecomputeAround(u.x, u.y, u.owner);
            }
            return;
        }
        if (awaited != kNoJob && !(g_transportJobPool && g_transportJobPool->GetUsed(awaited))) {
            // The awaited delivery is gone without being handed over.
            u.SetIdle();
            return;
        }
        // StartPlanWork stored a real job id, so kNoJob here means the delivery was handed over
        // and the next stage can begin.
        if (awaited == kNoJob) {
            u.SetU8At(UnitField::kWorkStage, road ? 3 : 7);
            SetCounter(u, road ? 30 : 97);
            u.frame = 0;
            u.animMode = 5;
            if (road) u.thought = kNoThought;
        } else if (u.thought == kNoThought) {
            u.SetTimedState(road ? kThoughtWaitingForStone : kThoughtWaitingForWare, 31);
        }
        return;
    }
    case 3:
        if (counter == 0) {
            u.SetIdle();
            return;
        }
        SetCounter(u, uint8_t(counter - 1));
        if (counter - 1 == 20) SetDecal(u.x, u.y, 6);
        if (counter - 1 == 10) SetDecal(u.x, u.y, 8);
        // Starting from 30, the road is laid on the 25th tick; the remaining five only finish the
        // work.
        if (counter - 1 == 5 && g_terrainEditor) g_terrainEditor->LayRoad(u.x, u.y, u.owner);
        ++u.frame;
        return;
    case 4:
        if (counter == 0) {
            u.SetIdle();
            return;
        }
        SetCounter(u, uint8_t(counter - 1));
        if (counter - 1 == 60) SetDecal(u.x, u.y, 2);
        if (counter - 1 == 30) SetDecal(u.x, u.y, 4);
        if (counter - 1 == 5 && g_terrainEditor) g_terrainEditor->LayOverlay(u.owner, 1, u.x, u.y);
        return;
    case 7:
        if (counter == 0) {
            u.SetIdle();
            return;
        }
        SetCounter(u, uint8_t(counter - 1));
        if (counter - 1 == 5 && g_terrainEditor) g_terrainEditor->LayOverlay(u.owner, 2, u.x, u.y);
        return;
    default:
        u.SetIdle();
        return;
    }
}

// Alternates between two steps. At counter 0 it takes the next cell and walks there; then 32 ticks
// pass on the spot, and the last of them changes the map. A house that is gone or no longer in
// state kSite makes the builder idle.
void UnitPool::LevelSite(uint16_t id, Unit& u)
{
    const uint16_t houseId = u.U16At(UnitField::kWorkTarget);
    House* h = g_housePool ? g_housePool->GetUsed(houseId) : nullptr;
    const HouseType* t = h ? HouseTypes::Get(h->type) : nullptr;
    if (!h || !t || h->state != HouseState::kSite) {
        u.SetIdle();
        return;
    }
    const uint8_t counter = Counter(u);
    if (counter == 0) {
        const uint8_t left = u.U8At(UnitField::kLevelCellsLeft);
        if (left == kNoCells) {
            h->StartConstruction();
            u.SetIdle();
            return;
        }
        uint8_t px, py;
        h->PlanPoint(&px, &py);
        // A cell that is refused or cannot be walked to leaves the counter at 0, so the next call
        // goes on to the following cell.
        if (t->LevelCell(px, py, left) && u.WalkTo(px, py, 1, 0)) SetCounter(u, 32);
        // Starting at 3, the calls try 3, 2, 1 and 0, then store 255, and the choice after that
        // starts construction.
        u.SetU8At(UnitField::kLevelCellsLeft, left == 0 ? kNoCells : uint8_t(left - 1));
        return;
    }
    SetCounter(u, uint8_t(counter - 1));
    // This is the value from before the decrement, so 1 marks the last of the 32 ticks.
    if (counter != 1 || !g_terrainMap) return;
    const Tile* here = TileAt(u.x, u.y);
    if (!here) return;
    const uint8_t target = u.U8At(UnitField::kSiteHeight);
    // Moves the ground halfway to the site height: 40 with a target of 20 becomes 30.
    g_terrainMap->SetHeight(u.x, u.y, uint8_t((here->height + target) / 2));
    uint8_t ex, ey;
    h->GetEntrance(&ex, &ey);
    // The road check keeps later cells from laying the entrance road again.
    if (const Tile* entrance = TileAt(ex, ey); entrance && !entrance->HasRoad() && g_terrainEditor) {
        g_terrainEditor->LayRoad(ex, ey, u.owner);
    }
    SYS_RECT square = SYS_RECT::FromSize(u.x, u.y, 2, 2);
    g_terrainMap->Flatten(&square);
    // Converts the map position to a footprint cell. Signed arithmetic lets a tile left of or
    // above the footprint come out negative and fail the range check below.
    const int cx = int(u.x) - (int(h->x) - Footprint::kAnchor);
    const int cy = int(u.y) - (int(h->y) - Footprint::kAnchor);
    if (cx >= 0 && cy >= 0 && cx < Footprint::kSize && cy < Footprint::kSize && (t->Cell(cx, cy) & Footprint::kHouse)) {
        if (Tile* tile = TileAt(u.x, u.y)) tile->element = kSitePost;
        g_terrainMap->UpdatePassability(SYS_RECT::FromEdges(u.x - 1, u.y - 1, u.x + 2, u.y + 2));
    }
    (void)id;
}

// Works in rounds of 60 ticks: at counter 0 it picks a random standing spot and walks there if
// needed, then it builds until the counter is 0 again. The builder becomes idle when the house is
// gone, needs no builder, or offers no spot that can be reached.
void UnitPool::BuildSite(uint16_t id, Unit& u)
{
    const uint16_t houseId = u.U16At(UnitField::kWorkTarget);
    House* h = g_housePool ? g_housePool->GetUsed(houseId) : nullptr;
    const HouseType* t = h ? HouseTypes::Get(h->type) : nullptr;
    if (!h || !t) {
        u.SetIdle();
        return;
    }
    const uint8_t counter = Counter(u);
    if (counter > 0) {
        // The counter is 60 only on the first tick of a round, so the turn towards the house is
        // made once.
        if (counter == 60 && g_terrainMap) u.TurnTowards(g_terrainMap->HouseSideToward(u.x, u.y, h->x, h->y));
        SetCounter(u, uint8_t(counter - 1));
        ++u.frame;
        u.animMode = 1;
        // The frame moves by two per tick, once here and once in BuilderWork, so this test hits
        // every 11th tick, five or six times a round. A build step that fails ends the work early.
        if (u.frame % 11 == 4 && h->NeedsBuilder() && !h->BuildStep()) u.SetIdle();
        return;
    }
    if (!h->NeedsBuilder()) {
        u.SetIdle();
        return;
    }
    uint8_t sx = h->x, sy = h->y;
    if (!t->RandomStandSpot(sx, sy)) {
        u.SetIdle();
        return;
    }
    if (sx == u.x && sy == u.y) {
        SetCounter(u, 60);
        return;
    }
    if (!u.WalkTo(sx, sy, 1, 0)) {
        u.SetIdle();
        return;
    }
    SetCounter(u, 60);
    (void)id;
}
