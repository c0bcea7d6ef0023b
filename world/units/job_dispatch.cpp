// Every tenth tick idle units get work: citizens go to the houses that asked for a worker of
// their type, and idle carriers take the longest-waiting deliveries, each the nearest carrier.

#include "world/units/unit_pool.h"

#include <vector>

#include "world/core/distance.h"
#include "world/houses/transport_job_pool.h"
#include "world/session/game_session.h"
#include "world/units/unit_types.h"

namespace {

// Limits the carriers gathered for one player in a call, and with them the deliveries handed out.
constexpr uint32_t kMaxFreeCarriers = 59;

}  // namespace

void UnitPool::TickJobs()
{
    if (!g_session) return;
    for (uint8_t p = 0; p < g_session->playerCount() && p < kMaxPlayers; ++p) {
        if (g_session->player(p).present) DispatchJobs(p);
    }
}

// Serves worker demands first, with at most one unit per type, and then gives deliveries to idle
// carriers.
void UnitPool::DispatchJobs(uint8_t player)
{
    if (!g_transportJobPool) return;
    uint16_t idleOfType[TransportJobPool::kUnitTypes];
    for (uint16_t& v : idleOfType) v = kNoUnit;
    bool anyIdle = false;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        const Unit* u = GetUsed(uint16_t(i));
        if (!u || u->owner != player || u->action != kActionIdle || u->type >= TransportJobPool::kUnitTypes) continue;
        // The first idle unit found stands for its type, so the lowest slot wins and others of
        // that type wait for a later call.
        if (idleOfType[u->type] == kNoUnit) {
            idleOfType[u->type] = uint16_t(i);
            anyIdle = true;
        }
    }
    if (anyIdle) {
        uint16_t demandOfType[TransportJobPool::kUnitTypes];
        g_transportJobPool->OldestDemands(player, idleOfType, demandOfType);
        for (int t = 0; t < TransportJobPool::kUnitTypes; ++t) {
            TransportJob* demand = g_transportJobPool->GetUsed(demandOfType[t]);
            Unit* u = idleOfType[t] == kNoUnit ? nullptr : GetUsed(idleOfType[t]);
            if (!demand || !u) continue;
            // The age restarts even if the walk then fails, so a house that cannot be reached does
            // not stay the oldest demand and hold back the others.
            demand->age = 0;
            const uint16_t house = demand->destination;
            if (!u->WalkToHouse(house)) continue;
            u->phase = 2;
            u->SetTimedState(kThoughtGoingHome, 200);
            u->home = house;
            // Removed only once the worker is on its way; after a failed walk the demand remains
            // for another try.
            g_transportJobPool->Remove(demandOfType[t]);
        }
    }
    std::vector<uint16_t> free;
    free.reserve(kMaxFreeCarriers);
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity() && free.size() < kMaxFreeCarriers; ++i) {
        const Unit* u = GetUsed(uint16_t(i));
        if (u && u->type == UnitKind::kCarrier && u->owner == player && u->action == kActionIdle) free.push_back(uint16_t(i));
    }
    if (free.empty()) return;
    std::vector<CarrierJobEntry> entries(free.size());
    // Asks for no more jobs than there are free carriers, which is also the size of entries.
    const uint32_t filled = g_transportJobPool->OldestJobs(uint32_t(free.size()), player, entries.data());
    for (uint32_t e = 0; e < filled; ++e) {
        const CarrierJobEntry& entry = entries[e];
        TransportJob* job = g_transportJobPool->GetUsed(entry.job);
        if (entry.job == kNoJob || !job) continue;
        int best = -1;
        uint32_t bestScore = 0;
        for (size_t c = 0; c < free.size(); ++c) {
            if (free[c] == kNoUnit) continue;
            const Unit& carrier = *Get(free[c]);
            const uint32_t score = NearDistance(int(carrier.x) - int(entry.x), int(carrier.y) - int(entry.y)) & 0xFFFF;
            // The strict comparison leaves a tie with the lower slot: scores 12, 5, 5 choose the
            // second carrier.
            if (best < 0 || score < bestScore) {
                best = int(c);
                bestScore = score;
            }
        }
        if (best < 0) break;
        job->age = 0;
        Unit& carrier = *Get(free[size_t(best)]);
        // On failure the carrier stays in the list for the next entry, and the job keeps its
        // state.
        if (!carrier.WalkToHouse(job->source)) continue;
        job->state = JobState::kTaken;
        carrier.SetU16At(UnitField::kCarrierJob, entry.job);
        carrier.thought = kNoThought;
        // Blanked rather than erased: the scan skips kNoUnit, so a carrier gets at most one job
        // per call.
        free[size_t(best)] = kNoUnit;
    }
}
