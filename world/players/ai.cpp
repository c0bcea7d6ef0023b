/*
 * Runs a computer player: one tick advances the town, the trainer and the army, the last two on
 * countdowns of their own. The town part either continues the running building job or picks a new
 * house type, asking the supply part for shortages as a last resort. The trainer issues one
 * training command at a time and reads the army's recruit count to decide whether barracks demands
 * matter. Each part keeps its own player byte, and these must be valid table indices, which
 * loading checks.
 */
#include "world/players/ai.h"

#include "world/houses/house_types.h"
#include "world/houses/transport_job_pool.h"
#include "world/players/ai_world.h"
#include "world/session/game_session.h"
#include "world/session/player_block.h"
#include "world/houses/unit_houses.h"
#include "sys/byte_io.h"

#include <cstring>

namespace {

constexpr uint8_t kNone = 255;
// The pass counter runs from 0 to 149 and then starts over.
constexpr uint32_t kJobPassWrap = 150;
constexpr uint8_t kSchool = 13;
constexpr uint8_t kSerf = 0;
constexpr uint8_t kBuilder = 9;
constexpr uint8_t kRecruit = 13;
constexpr uint8_t kTrainCommand = 17;
constexpr int kShortagesAsked = 5;
// The unread parameter's high byte carries "builds no houses" through a save, so that a
// passive computer player stays passive after loading; files without it read as building.
constexpr size_t kNoBuildMarkAt = offsetof(AiParameters, unread) + 1;
constexpr uint8_t kNoBuildMark = 1;

}  // namespace

const AiParameters Ai::kDefaultParameters = {
    9, 7, 2, 2, 2, 15, 12, 14, 8, 7, 40, 0, 50, {9, 9, 6, 12}, {3, 3, 3, 4}, 250, 500,
};

std::unique_ptr<Ai> Ai::InitForMission(uint8_t player)
{
    auto ai = std::make_unique<Ai>();
    ai->header.player = player;
    ai->header.params = kDefaultParameters;
    ai->header.build = 1;
    ai->builder.Init(player);
    ai->supply.player = player;
    ai->trainer.player = player;
    // Type 0 is a real unit type, so "nothing pending" needs the marker 255 rather than 0.
    ai->trainer.pending = kNone;
    ai->army.Init(player);
    return ai;
}

void Ai::Save(ByteWriter& out) const
{
    // The ai fields are cleared in copies, so the running parts keep theirs and the file carries
    // zeros. The order of the writes below must match the reads in LoadFromSave.
    AiTrainer t = trainer;
    t.ai = 0;
    AiArmy a = army;
    a.ai = 0;
    out.Record(builder);
    out.Record(supply);
    out.Record(t);
    out.Record(a);
    out.U8(header.player);
    AiParameters params = header.params;
    // The mark goes into the copy; the live parameters stay unmarked.
    if (!builds()) reinterpret_cast<uint8_t*>(&params)[kNoBuildMarkAt] = kNoBuildMark;
    out.Record(params);
    out.U8(header.buildOrder);
    out.U32(header.jobPasses);
    out.U16(header.townCountdown);
    out.U16(header.trainerCountdown);
    out.U16(header.armyCountdown);
}

std::unique_ptr<Ai> Ai::LoadFromSave(ByteReader& in)
{
    auto ai = std::make_unique<Ai>();
    in.Record(ai->builder);
    in.Record(ai->supply);
    in.Record(ai->trainer);
    in.Record(ai->army);
    ai->header.player = in.U8();
    in.Record(ai->header.params);
    ai->header.buildOrder = in.U8();
    ai->header.jobPasses = in.U32();
    ai->header.townCountdown = in.U16();
    ai->header.trainerCountdown = in.U16();
    ai->header.armyCountdown = in.U16();
    // Each part indexes player tables with its own player byte.
    const uint8_t players[] = {ai->header.player, ai->builder.player, ai->supply.player,
                               ai->trainer.player, ai->army.player};
    if (!in.ok()) return nullptr;
    for (uint8_t p : players) {
        if (p >= kMaxPlayers) return nullptr;
    }
    uint8_t* params = reinterpret_cast<uint8_t*>(&ai->header.params);
    // The mark is turned back into the build flag and then erased, so it does not linger in the
    // live parameters.
    ai->header.build = params[kNoBuildMarkAt] == kNoBuildMark ? 0 : 1;
    params[kNoBuildMarkAt] = 0;
    ai->trainer.ai = 0;
    ai->army.ai = 0;
    return ai;
}

// Worked through by position, so a repeated type asks for another house: type 14 stands twice in a
// row and is started twice.
const uint8_t Ai::kBuildOrder[18] = {27, 13, 14, 14, 9, 9, 0, 8, 22, 7, 28, 8, 16, 8, 22, 7, 8, 24};
const uint8_t Ai::kBasicSet[14] = {3, 5, 15, 3, 19, 25, 20, 21, 4, 1, 12, 2, 10, 0};
// Indexed by ware; 255 means no house type is listed for it. Wares 14 and 15 share producer 16.
const uint8_t Ai::kProducer[28] = {9,   14,  0,   4,   5,   3,   1,   15,  28,  8,   7,   22,  25,  24,
                                   16,  16,  255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0,   0};

Ai* ComputerPlayerAi(uint8_t player)
{
    if (!g_session || player >= kMaxPlayers || !g_session->player(player).computer) return nullptr;
    return g_session->ai[player].get();
}

// ---- the pass --------------------------------------------------------------------------------

void Ai::Tick()
{
    TownPart();
    // The countdown is reloaded on the tick that does the work, so an interval of 3 gives one run
    // every 4 ticks, and an interval of 0 gives one on each tick.
    if (header.trainerCountdown == 0) {
        header.trainerCountdown = header.params.trainingInterval;
        trainer.Tick(*this);
    } else {
        --header.trainerCountdown;
    }
    if (header.armyCountdown == 0) {
        header.armyCountdown = header.params.armyInterval;
        army.Tick(header.params);
    } else {
        --header.armyCountdown;
    }
}

void Ai::TownPart()
{
    if (header.townCountdown != 0) {
        --header.townCountdown;
        return;
    }
    // A player that does not build stops here on each tick, while training and the army go on in
    // Tick.
    if (!builds()) return;
    header.townCountdown = header.params.townInterval;
    if (builder.job.Running()) {
        header.jobPasses = (header.jobPasses + 1) % kJobPassWrap;
        builder.Tick();
        return;
    }
    header.jobPasses = 0;
    const int type = ChooseHouse();
    // Decided before StartJob, whose outcome then settles the rest: the position moves on only if
    // its own entry was started. A house picked by a later rule while the entry is marked failed
    // leaves the position where it is.
    const bool fromOrder = header.buildOrder < 18 && type == kBuildOrder[header.buildOrder] &&
                           !builder.HasFailed(uint8_t(type));
    if (type >= 0 && builder.StartJob(uint8_t(type)) && fromOrder) ++header.buildOrder;
    builder.Tick();
}

int Ai::ChooseHouse() const
{
    const PlayerStatsRecord* s = ai_world::Stats(header.player);
    if (!s) return -1;
    const AiParameters& p = header.params;
    auto usable = [&](uint8_t type) { return !builder.HasFailed(type); };
    // a: enough sites under way.
    if (s->sitesTotal >= p.siteLimit) return -1;
    // b: the build order, position by position; a failed entry holds the position.
    if (header.buildOrder < 18 && usable(kBuildOrder[header.buildOrder])) return kBuildOrder[header.buildOrder];
    // c: the first entry of the order the player has none of.
    for (uint8_t type : kBuildOrder) {
        if (s->houses[type] == 0 && usable(type)) return type;
    }
    // d: inns, towers and storehouses in proportion to the town; a divisor of 0 skips its rule.
    const struct {
        uint8_t type;
        uint16_t per;
    } ratios[] = {{27, p.housesPer27}, {17, p.housesPer17}, {11, p.housesPer11}};
    for (const auto& r : ratios) {
        if (r.per == 0 || !usable(r.type)) continue;
        // The guard keeps the unsigned subtraction from wrapping. With a divisor of 10, one house
        // of the type and 25 others, 25 / 10 = 2 exceeds 1, so another is chosen; with none of the
        // type, 10 others are enough.
        const uint32_t others = uint32_t(s->housesTotal >= s->houses[r.type] ? s->housesTotal - s->houses[r.type] : 0);
        if (others / r.per > s->houses[r.type]) return r.type;
    }
    // e: the basic set, then the producers of the wares most in shortage.
    bool hasAll = true;
    for (uint8_t type : kBasicSet) {
        if (s->houses[type] != 0) continue;
        hasAll = false;
        if (usable(type)) return type;
    }
    // A basic house that is missing but marked failed holds back the shortage rule as well.
    if (!hasAll) return -1;
    uint8_t shortages[kShortagesAsked];
    supply.FindShortages(shortages, kShortagesAsked);
    for (uint8_t ware : shortages) {
        // Unused places hold 255 and come after the found wares, so the first one ends the list.
        if (ware >= kWareCount) break;
        const uint8_t producer = kProducer[ware];
        if (producer != kNone && usable(producer)) return producer;
    }
    return -1;
}

void Ai::OnAttacked(uint16_t attackerGroup, uint8_t x, uint8_t y) { army.RaiseAlarm(attackerGroup, x, y); }

void Ai::OnGroupGone(uint16_t group) { army.ClearAlarmsOfGroup(group); }

void Ai::OnHouseBuilt(uint16_t house)
{
    const House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    if (!h) return;
    builder.OnEventB(house);
    army.ExtendArea(h->x, h->y);
}

// ---- supply and training ---------------------------------------------------------------------

int AiSupply::FindShortages(uint8_t* out, int n) const
{
    // Filled up front, so a caller can read all n places even when fewer shortages are found.
    for (int i = 0; i < n; ++i) out[i] = kNone;
    // Byte counters, as the game keeps them: the difference is read as 8 bits.
    uint8_t demand[kWareCount] = {};
    uint8_t supplied[kWareCount] = {};
    ai_world::ForEachHouse([&](House& h) {
        if (h.owner != player) return;
        const HouseType* t = HouseTypes::Get(h.type);
        if (!t) return;
        for (int slot = 0; slot < 4; ++slot) {
            const uint8_t in = t->inputs[slot], made = t->outputs[slot];
            // A house that takes in ware 0 or 9 counts as two units of demand.
            if (in < kWareCount) demand[in] = uint8_t(demand[in] + (in == 0 || in == 9 ? 2 : 1));
            if (made < kWareCount) ++supplied[made];
        }
    });
    int found = 0;
    while (found < n) {
        int best = -1, bestGap = 0;
        for (int w = 0; w < kWareCount; ++w) {
            // Demand 5 against supply 2 gives 3; demand 2 against supply 5 gives 253, which reads
            // as -3 and is no shortage.
            const int gap = int8_t(uint8_t(demand[w] - supplied[w]));
            // Only a larger gap replaces the best, so equal gaps go to the lower ware number and a
            // gap of 0 is not reported.
            if (gap > bestGap) bestGap = gap, best = w;
        }
        if (best < 0) break;
        out[found++] = uint8_t(best);
        // Takes the ware out of the next round: with supply 2 its gap becomes -2.
        demand[best] = 0;
    }
    return found;
}

int AiTrainer::Tick(const Ai& owner)
{
    if (ai_world::FinishedHouses(player, kSchool) == 0) return 0;
    // While a type is pending no new command is issued. The first school found for the player is
    // watched, and once it is not training the marker is cleared; the next choice waits for the
    // following call.
    if (pending != kNone) {
        House* school = nullptr;
        ai_world::ForEachHouse([&](House& h) {
            if (!school && h.owner == player && h.type == kSchool) school = &h;
        });
        if (!school || school->state < HouseState::kWaitingForWorker) return 0;
        if (School(*school).IsTraining()) return 1;
        pending = kNone;
        return 1;
    }
    int type = MostWantedUnit(owner);
    const PlayerStatsRecord* s = ai_world::Stats(player);
    const AiParameters& p = owner.header.params;
    if (type < 0 && s) {
        // Multiplying before dividing keeps precision: 20 houses and a factor of 9 give 200 / 9 =
        // 22, so this type is asked for while there are fewer than 22. Open demands come first,
        // since this runs only when none was found.
        if (p.workerFactor != 0 && uint32_t(s->housesTotal) * 10 / p.workerFactor > s->units[kSerf]) {
            type = kSerf;
        } else if (s->units[kBuilder] < p.constructors) {
            type = kBuilder;
        }
    }
    if (type < 0) return 0;
    pending = uint8_t(type);
    ai_world::Push(player, kTrainCommand, pending);
    return 1;
}

int AiTrainer::MostWantedUnit(const Ai& owner) const
{
    if (!g_transportJobPool) return -1;
    const AiParameters& p = owner.header.params;
    // recruitCount is compared with the session tick, so it acts as the earliest time for
    // recruits, while recruits is the number to reach.
    const bool recruitsWanted = owner.army.recruitsCounted < p.recruits &&
                                (g_session ? g_session->tick() : 0) >= p.recruitCount;
    const ObjectPool& pool = g_transportJobPool->pool();
    int best = -1;
    uint32_t bestAge = 0;
    // highestUsed is inclusive, so the capacity check bounds the index as well.
    for (uint32_t i = 0; i <= pool.highestUsed() && i < pool.capacity(); ++i) {
        const TransportJob* j = g_transportJobPool->GetUsed(uint16_t(i));
        if (!j || j->kind != JobKind::kDemand || j->state != JobState::kOpen || j->owner != player) continue;
        const House* h = g_housePool ? g_housePool->GetUsed(j->destination) : nullptr;
        // Only recruit demands from barracks are held back; those for other destinations still
        // compete.
        if (j->ware == kRecruit && h && h->type == HouseKind::kBarracks && !recruitsWanted) continue;
        // The oldest demand wins, and at equal age the later slot does. The job's ware number is
        // returned as the unit type to train.
        if (best < 0 || j->age >= bestAge) best = j->ware, bestAge = j->age;
    }
    return best;
}
