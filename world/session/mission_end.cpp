// The end test of a mission, every 100 ticks: goals outside network games, the last player
// standing in them.

#include "world/session/game_session.h"

#include "world/players/player_stats.h"
#include "world/units/group_pool.h"

namespace {

constexpr uint8_t kRunning = 1;
constexpr uint8_t kWonState = 2;
constexpr uint8_t kLostState = 3;

bool HasHouseOrGroup(uint8_t player)
{
    const PlayerStatsRecord* r = g_playerStats ? g_playerStats->Get(player) : nullptr;
    const bool houses = r && r->housesTotal != 0;
    const bool groups = g_groupPool && player < kMaxPlayers && g_groupPool->groupCount[player] != 0;
    return houses || groups;
}

// A met goal lets the instruction goal that waits for its slot go on.
void ReadyWaitingGoal(PlayerBlock& block, int slot)
{
    for (int j = 0; j < 10; ++j) {
        Goal& g = block.goals[j];
        if (j != slot && g.type == 1 && g.params[1] == slot) {
            g.params[1] = Goal::kReady;
            return;
        }
    }
}

}  // namespace

uint8_t GameSession::CheckMissionEnd()
{
    if (network()) return CheckNetworkEnd();
    const uint8_t count = playerCount() < kMaxPlayers ? playerCount() : kMaxPlayers;
    if (count == 0) return kWonState;
    bool won = true;
    for (uint8_t p = 0; p < count; ++p) {
        PlayerBlock& block = image.players[p];
        // Slots are read as they stand: a goal the sequence adds later in the list is tested
        // in this same pass.
        for (int i = 0; i < 10; ++i) {
            Goal& g = block.goals[i];
            if (g.type == kGoalEmpty) continue;
            // Before the test: a victory goal met now still counts as open in this pass.
            if (g.victory) won = false;
            const uint32_t lost = g.lost;
            if (!g.Check()) continue;
            if (lost) return kLostState;
            ReadyWaitingGoal(block, i);
        }
    }
    return won ? kWonState : kRunning;
}

uint8_t GameSession::CheckNetworkEnd()
{
    const uint8_t local = localPlayer();
    if (!HasHouseOrGroup(local)) return kLostState;
    const uint8_t count = playerCount() < kMaxPlayers ? playerCount() : kMaxPlayers;
    if (count == 0) return kWonState;
    for (uint8_t p = 0; p < count; ++p) {
        if (p != local && image.players[p].present && HasHouseOrGroup(p)) return kRunning;
    }
    return kWonState;
}
