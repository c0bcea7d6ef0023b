/*
 * Tests mission goals against the player statistics, the group counts and the session tick, and
 * hands a player the rows of the instruction table one after another. Check retires a met goal by
 * setting its type to 255, so it reports true once. A type-1 goal is a sequence instead: while
 * params[1] is 255, Check calls CheckTable, which adds the next row as an ordinary goal and moves
 * params[0] to the row after it. Several tests use g_session unchecked, so a session must exist.
 */
#include "world/session/goal.h"

#include "world/players/player_stats.h"
#include "world/session/game_session.h"
#include "world/units/group_pool.h"

#include <cstring>

// Each row asks for one more finished house of a type; the last row ends the sequence.
const InstructionRow kInstructionTable[Goal::kTableRows] = {
    {0, 501, 13, 1}, {0, 500, 27, 1}, {0, 502, 14, 1}, {0, 503, 9, 1},  {0, 504, 0, 1},  {0, 505, 8, 1},
    {0, 506, 22, 1}, {0, 507, 7, 1},  {0, 508, 16, 1}, {0, 509, 25, 1}, {0, 510, 25, 1}, {255, 0, 0, 0},
};

namespace {

constexpr uint8_t kMessageKind = 0;
constexpr uint8_t kNoPosition = 255;
constexpr uint8_t kServingHouses[] = {1, 2, 3, 4, 10, 12, 18, 19, 20, 21, 23, 25};

const PlayerStatsRecord* StatsOf(uint8_t player)
{
    return player < kMaxPlayers && g_playerStats ? g_playerStats->Get(player) : nullptr;
}

uint16_t GroupsOf(uint8_t player)
{
    return player < kMaxPlayers && g_groupPool ? g_groupPool->groupCount[player] : 0;
}

// The game sums these counts in 16 bits.
uint16_t HouseSum(const PlayerStatsRecord& r, std::initializer_list<uint8_t> types)
{
    uint16_t sum = 0;
    for (uint8_t t : types) sum = uint16_t(sum + r.houses[t]);
    return sum;
}

// Reads the statistics record as a row of 16-bit words: counter 13 is the word at byte 26. The
// last one allowed, 150, covers bytes 300 and 301; 151 would run past the 303-byte record. Without
// a record the goal stays unmet.
bool CounterReached(uint8_t player, uint8_t counter, uint8_t threshold)
{
    const PlayerStatsRecord* r = StatsOf(player);
    if (!r || counter > Goal::kLastCounter) return false;
    uint16_t word;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(r) + 2 * counter, 2);
    return word >= threshold;
}

bool WithoutMainHouses(uint8_t player)
{
    const PlayerStatsRecord* r = StatsOf(player);
    return r && (r->housesTotal == 0 || HouseSum(*r, {11, 13, 21}) == 0);
}

bool WithoutServingHousesOrGroups(uint8_t player)
{
    const PlayerStatsRecord* r = StatsOf(player);
    if (!r || GroupsOf(player) != 0) return false;
    uint16_t sum = 0;
    for (uint8_t t : kServingHouses) sum = uint16_t(sum + r->houses[t]);
    return sum == 0;
}

bool WithoutSerfsOrSchool(uint8_t player)
{
    const PlayerStatsRecord* r = StatsOf(player);
    return r && r->units[0] == 0 && r->houses[13] == 0;
}

bool WithoutStoreSchoolOrInn(uint8_t player)
{
    const PlayerStatsRecord* r = StatsOf(player);
    return r && HouseSum(*r, {11, 13, 27}) == 0;
}

// A goal's message reaches only a local owner; a full log loses the message, not the goal.
void PostMessage(const Goal& g) { g_session->ShowMessage(g.owner, g.textId, kMessageKind, kNoPosition, kNoPosition); }

}  // namespace

uint32_t Goal::Tick() const
{
    uint32_t v;
    std::memcpy(&v, params, 4);
    return v;
}

void Goal::SetTick(uint32_t tick) { std::memcpy(params, &tick, 4); }

bool Goal::Check()
{
    bool met = false;
    bool message = false;
    const uint8_t p = params[0];
    switch (type) {
    case 0: met = CounterReached(owner, params[0], params[1]); break;
    case 1:
        if (params[1] == kReady) CheckTable();
        return false;
    case 2: met = message = g_session->tick() >= Tick(); break;
    case 3: met = message = WithoutMainHouses(p); break;
    case 4: met = message = p < kMaxPlayers && GroupsOf(p) == 0; break;
    case 6: met = WithoutServingHousesOrGroups(p); break;
    case 7: met = WithoutSerfsOrSchool(p); break;
    case 8: met = WithoutStoreSchoolOrInn(p); break;
    default: return false;  // type 5 and unknown types are never met
    }
    if (!met) return false;
    // The type is cleared before the message, which still finds owner and textId in place; a
    // message that gets lost is not tried again.
    type = kGoalEmpty;
    if (message) PostMessage(*this);
    return true;
}

void Goal::CheckTable()
{
    const uint8_t r = params[0];
    // A row past the table (only a damaged save could hold one) ends the sequence.
    const InstructionRow& row = kInstructionTable[r < kTableRows ? r : kTableRows - 1];
    if (row.type == kGoalEmpty) {
        type = kGoalEmpty;
        return;
    }
    const bool local = owner == g_session->localPlayer();
    if (row.type == 2) {
        // params[1] stays 255 here, so the next check goes straight on to the next row.
        params[0] = uint8_t(r + 1);
        if (local) g_session->ShowMessage(owner, row.textId, kMessageKind, kNoPosition, kNoPosition);
        return;
    }
    if (owner >= kMaxPlayers) return;
    Goal made{};
    made.type = row.type;
    made.owner = owner;
    made.textId = row.textId;
    if (row.type == 0) {
        made.params[0] = row.counter;
        made.params[1] = row.threshold;
    }
    PlayerBlock& block = g_session->player(owner);
    const int slot = block.AddGoal(made);
    // No free slot leaves params as they were, and the next check tries the same row again.
    if (slot < 0) return;
    // The step waits for room in the log, so the player never misses an instruction.
    if (row.textId && local &&
        !g_session->ShowMessage(owner, row.textId, kMessageKind, kNoPosition, kNoPosition)) {
        // Takes the goal back out; with params unchanged, the same row comes up again at the next
        // check.
        block.goals[slot].type = kGoalEmpty;
        return;
    }
    // The slot number replaces 255, so no further row is given until the byte is 255 again. Row 0
    // placed in slot 3, for example, leaves params[1] at 3 and params[0] at 1.
    params[1] = uint8_t(slot);
    params[0] = uint8_t(r + 1);
}
