#pragma once
// The set of simulation managers that are created, saved, loaded and freed together.
// See game_session.h for how managers are reached.

#include <cstdint>

class ByteWriter;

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

// Hash of all saved world state and the session image, leaving out what differs between
// machines or only serves presentation (times, redraw marks, view position, page selections,
// network plumbing, the local player's own results, the message log).
uint64_t Hash();

}  // namespace World
