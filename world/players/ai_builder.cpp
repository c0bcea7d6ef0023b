/*
 * Moves one placement job through its states and looks after the houses that already stand. Tick
 * lets AiPlanner::StepJob do the work of the current state, while answers to pushed commands and
 * news about houses come in through the event hooks and change the state between steps. The job
 * remembers its site by plan id first and house id later, and drops each id once it no longer
 * holds. A 32-step cycle gives upkeep and road linking one step each.
 */
#include "world/players/ai_builder.h"

#include <cstring>

#include "world/houses/house_types.h"
#include "world/houses/plan.h"
#include "world/houses/plan_pool.h"
#include "world/map/map_search.h"
#include "world/players/ai_planner.h"
#include "world/players/ai_world.h"

namespace {

constexpr uint8_t kFieldPlan = 3;
constexpr uint8_t kWineFieldPlan = 4;
constexpr uint8_t kFieldSpiral = MapSearch::kPlanFreeA;
constexpr uint8_t kWineSpiral = MapSearch::kPlanFreeB;
constexpr uint8_t kRepairCommand = 1;
constexpr uint8_t kDemolishCommand = 16;
constexpr uint8_t kPlanCommand = 29;

// Slots without a ware are ignored whatever their stock says. An unknown house type counts as
// having no output, so CheckHouses may order it demolished once it is exhausted.
bool HasOutputInStock(const House& h)
{
    const HouseType* t = HouseTypes::Get(h.type);
    if (!t) return false;
    for (int slot = 0; slot < 4; ++slot) {
        if (t->outputs[slot] != HouseType::kNoWare && h.wares.outputStock[slot] != 0) return true;
    }
    return false;
}

}  // namespace

// ---- AiJob -----------------------------------------------------------------------------------

void AiJob::Init(uint8_t p, uint8_t type, uint8_t x, uint8_t y)
{
    // Clears the attempts, the area index and the road counters too, so a restarted job searches
    // from its first square or area again.
    std::memset(this, 0, sizeof *this);
    player = p;
    houseType = type;
    state = AiJobState::kSearching;
    startX = x;
    startY = y;
    house = kNoHouse;
    plan = kNoPlan;
}

void AiJob::OnPlanResult(bool accepted, uint16_t planId)
{
    // Drops an answer that arrives when the job is no longer waiting for one, for example after
    // RestartJob sent it back to searching.
    if (state != AiJobState::kPlanPushed) return;
    if (accepted) {
        state = AiJobState::kPlanAccepted;
        plan = planId;
        return;
    }
    // A refusal uses up an attempt. kFailed is not reported here; the next StepJob turns it into
    // code 5.
    state = NextAttempt() ? AiJobState::kSearching : AiJobState::kFailed;
}

void AiJob::OnRoadPlanned()
{
    // Holding at 0xFFFF keeps the count from wrapping to 0, which would make StepRoads wait all
    // over again.
    if (roadsAccepted < 0xFFFF) ++roadsAccepted;
}

void AiJob::SetHouse(uint16_t houseId)
{
    house = houseId;
    // The builder let the plan go when it made the site; its id may be reused.
    plan = kNoPlan;
}

void AiJob::MarkBuilt(uint16_t houseId)
{
    // A house finished before the job reaches this state is not recorded here; the fields step in
    // StepJob checks for that.
    if (houseId == house && house != kNoHouse && state == AiJobState::kWaitingForHouse) {
        state = AiJobState::kFinished;
    }
}

bool AiJob::NextAttempt()
{
    // Area types step through indexes 0 to 100 and start over, so for them the search ends only
    // when SearchRect finds no area. Other types get the unshifted square and 75 shifted ones: at
    // 75 attempts the call returns false.
    if (UsesAreas(houseType)) {
        areaIndex = uint8_t(areaIndex + 1 > kAreaIndexWrap ? 0 : areaIndex + 1);
        return true;
    }
    if (attempts >= kMaxAttempts) return false;
    ++attempts;
    return true;
}

int AiJob::StepRoads()
{
    if (state == AiJobState::kPlanAccepted) {
        // The road starts on the tile below the plan point. With no house near the job gives up;
        // with houses near but no way to them it tries another site.
        const uint16_t pieces = AiPlanner::ConnectToNearHouses(player, siteX, uint8_t(siteY + 1));
        if (pieces == AiPlanner::kNoHouseNear) {
            Undo();
            return 5;
        }
        if (pieces == AiPlanner::kNoRoad) {
            Undo();
            if (!NextAttempt()) return 5;
            state = AiJobState::kSearching;
            return 0;
        }
        // Zero pieces means the way is already there, and the next call then passes straight on to
        // the fields.
        roadsPlanned = pieces;
        // Pieces planned in front of the house before count for nothing here.
        roadsAccepted = 0;
        state = AiJobState::kWaitingForRoad;
        return 4;
    }
    if (roadsAccepted < roadsPlanned) return 4;
    state = AiJobState::kFields;
    return 0;
}

int AiJob::PlanFields(uint8_t kind)
{
    // Holds x and y in turn, so result i sits at 2i and 2i + 1.
    uint8_t found[2 * (MapSearch::kMaxSpiralResults + 1)];
    const uint8_t spiral = kind == 1 ? kFieldSpiral : kWineSpiral;
    const uint16_t n = MapSearch::Spiral(spiral, siteX, siteY, player, found);
    if (n == 0) return 0;
    const uint8_t planKind = kind == 1 ? kFieldPlan : kWineFieldPlan;
    for (uint16_t i = 0; i < n && i < MapSearch::kMaxSpiralResults; ++i) {
        ai_world::Push(player, kPlanCommand, found[2 * i], found[2 * i + 1], planKind, 0);
    }
    return 1;
}

// Takes back the house if there is one, otherwise the plan. Road pieces already pushed stay, and
// the state is untouched, so the caller has to set the next one.
void AiJob::Undo()
{
    // The ids go first: destroying our own site must not restart this job.
    if (house != kNoHouse) {
        const uint16_t id = house;
        house = kNoHouse;
        plan = kNoPlan;
        if (g_housePool) g_housePool->Destroy(id);
    } else if (plan != kNoPlan) {
        plan = kNoPlan;
        if (g_planPool) g_planPool->RemoveAt(player, siteX, siteY);
    }
}

// ---- AiBuilder -------------------------------------------------------------------------------

void AiBuilder::Init(uint8_t p)
{
    // startX and startY come out as 0 and have to be filled in before StartJob hands them to a
    // job; Reset keeps them.
    std::memset(this, 0, sizeof *this);
    player = p;
    Reset();
}

void AiBuilder::Reset()
{
    std::memset(&job, 0, sizeof job);
    // The zero fill leaves state 0, which is kSearching, so without this line Tick would run an
    // empty job.
    job.state = AiJobState::kNone;
    job.player = player;
    job.startX = startX;
    job.startY = startY;
    job.house = kNoHouse;
    job.plan = kNoPlan;
    cycle = 0;
    std::memset(failed, 0, sizeof failed);
    houseCursor = 0;
}

bool AiBuilder::StartJob(uint8_t type)
{
    // The limit of 29 is the length of failed, which is indexed by house type.
    if (job.Running() || type >= 29) return false;
    job.Init(player, type, startX, startY);
    return true;
}

void AiBuilder::Tick()
{
    cycle = uint8_t((cycle + 1) % kCycles);
    waitFlag = 0;
    if (job.Running()) {
        // Codes 0 and 6 leave the job as it is. After 6, a push that was refused, it is still
        // searching and tries the same square again on the next step.
        switch (AiPlanner::StepJob(job)) {
        case 1:
            job.state = AiJobState::kNone;
            break;
        case 4:
            waitFlag = 1;
            break;
        case 5:
            if (job.houseType < 29) failed[job.houseType] = kFailedMark;
            job.state = AiJobState::kNone;
            break;
        default:
            break;
        }
    }
    if (cycle == kUpkeepCycle) CheckHouses();
    // OnHouseEvent cannot tell a link's road pieces from the job's own, so linking during the wait
    // would let the job move on too early.
    if (cycle == kLinkCycle && waitFlag == 0) AiPlanner::LinkNextHouse(*this);
}

void AiBuilder::CheckHouses()
{
    ai_world::ForEachHouse([&](House& h) {
        if (h.owner != player || h.state < HouseState::kWaitingForWorker) return;
        if (h.repair == 0) ai_world::Push(player, kRepairCommand, h.id);
        // An exhausted house is kept as long as any of its output is still in stock.
        if (h.type != HouseKind::kStorehouse && h.state == HouseState::kExhausted && !HasOutputInStock(h)) {
            ai_world::Push(player, kDemolishCommand, h.id);
        }
    });
}

void AiBuilder::OnHouseEvent(uint8_t kind, bool accepted, uint16_t planId)
{
    if (!job.Running()) return;
    // Answers for fields fall through both branches, as the job does not wait for them.
    if (kind == PlanKind::kHouse) {
        job.OnPlanResult(accepted, planId);
    } else if (kind == PlanKind::kRoad) {
        // A refused piece counts too while the job waits: with a full plan pool a piece that
        // is never accepted would stop this player's building for good.
        if (accepted || job.state == AiJobState::kWaitingForRoad) job.OnRoadPlanned();
    }
}

void AiBuilder::OnEventA(uint16_t houseId)
{
    const House* h = g_housePool ? g_housePool->GetUsed(houseId) : nullptr;
    if (!h || !job.Running() || h->type != job.houseType) return;
    uint8_t px, py;
    // The event brings only a house id, so the job recognises its site by type and plan point.
    h->PlanPoint(&px, &py);
    if (px == job.siteX && py == job.siteY) job.SetHouse(houseId);
}

void AiBuilder::OnEventB(uint16_t houseId)
{
    if (job.Running()) job.MarkBuilt(houseId);
}

void AiBuilder::RestartJob(uint16_t houseId, uint16_t planId)
{
    if (!job.Running()) return;
    // Without the tests for the empty ids, a job that has no house yet would match a call made
    // about a plan alone.
    const bool ours = (houseId != kNoHouse && houseId == job.house) || (planId != kNoPlan && planId == job.plan);
    // Init takes its arguments by value, so its zero fill cannot wipe them before they are used.
    if (ours) job.Init(player, job.houseType, job.startX, job.startY);
}
