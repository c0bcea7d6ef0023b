#pragma once
// Two armies of mixed groups on the battlefield map, set up with the world's own operations,
// and a director that gives their orders through the command queue only. The director keeps
// no state, so a battle loaded from a save is directed as the one that saved it.

#include <cstdint>
#include <string>
#include <vector>

namespace battle {

// small, large; for measurements also large-noranged (no ranged groups) and march (400 of
// player 0 walking to and fro with no enemy).
bool Known(const std::string& name);

// Loads the battlefield into the started session's world and sets both armies down; false
// with a message when the map is missing.
bool SetUp(const std::string& name, std::string& error);

// Called before each tick with that tick's number: on every 20th tick the groups without an
// order are given one.
void Direct(const std::string& name, uint32_t comingTick);

struct Count {
    uint32_t soldiers[2] = {};
    // The side that still has soldiers when the other has none, else -1.
    int Winner() const;
};

// The soldiers that fell in a tick, told apart by whether a missile landed on their tile.
class DeathWatch {
public:
    // Before the tick: who lives, and where missiles land in it.
    void Before();
    // After the tick: who fell.
    void After();
    uint32_t byBlows = 0;
    uint32_t byMissiles = 0;

private:
    std::vector<uint16_t> living_;
    std::vector<uint16_t> landing_;  // x | y << 8
};

// Soldiers of players 0 and 1 that are not dying.
Count CountSoldiers();
uint32_t MissilesInFlight();

}  // namespace battle
