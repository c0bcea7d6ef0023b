/*
 * Keeps the port in one process-wide atomic, so threads read and change it without a lock.
 */
#include "sdk/src/base/library_state.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_gameDataPort{6112};
}

uint32_t GameDataPort() { return g_gameDataPort.load(); }
void SetGameDataPort(uint32_t port) { g_gameDataPort.store(port); }
