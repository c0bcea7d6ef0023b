#pragma once
// The set of simulation managers that are created, saved, loaded and freed together.
// See game_session.h for how managers are reached.

#include <cstdint>
#include <memory>

class ByteReader;
class ByteWriter;
class CommandQueue;
class GameRandom;
class GroupPool;
class ProjectilePool;
class HousePool;
class PlanPool;
class StorePool;
class TransportJobPool;
class PlayerStats;
class RoutePool;
class TerrainMap;
class UnitPool;

namespace World {

constexpr uint32_t kEmptyMapSize = 96;

// Builds the world from a map file, or the empty 96 x 96 world without one.
bool Load(const char* mapPath);
void CreateManagers();
void FreeManagers();
void Reset();
void Destroy();
bool Exists();

// The saved form of every manager, in the fixed world order.
void Save(ByteWriter& out);

// Managers read from a saved world and checked, not yet part of the running game.
struct SavedState {
    SavedState();
    ~SavedState();
    std::unique_ptr<TerrainMap> map;
    std::unique_ptr<GameRandom> random;
    std::unique_ptr<UnitPool> units;
    std::unique_ptr<RoutePool> routes;
    std::unique_ptr<TransportJobPool> jobs;
    std::unique_ptr<StorePool> stores;
    std::unique_ptr<CommandQueue> commands;
    std::unique_ptr<PlanPool> plans;
    std::unique_ptr<GroupPool> groups;
    std::unique_ptr<ProjectilePool> projectiles;
    std::unique_ptr<HousePool> houses;
    std::unique_ptr<PlayerStats> stats;
};

// Reads the world order; false at the first manager that is short or does not fit its
// table. The running world is not touched either way.
bool ReadState(ByteReader& in, SavedState& out);
// Replaces every manager by the read ones; the pointer tile goes back to (10, 10) and the
// map cursor is made anew for the loaded map.
void InstallState(SavedState& state);
// Both, so that a bad saved world leaves the running one as it was.
bool LoadState(ByteReader& in);

// Hash of all saved world state and the session image, leaving out what differs between
// machines or only serves presentation (times, redraw marks, view position, page selections,
// network plumbing, the local player's own results, the message log).
uint64_t Hash();

}  // namespace World
