#pragma once
// Library-wide values that several parts of the library read and change.

#include <cstdint>

constexpr uint32_t kLibraryVersion = 0x10020422;

// The UDP port peers are addressed on: 6112 unless the lobby names another.
uint32_t GameDataPort();
void SetGameDataPort(uint32_t port);
