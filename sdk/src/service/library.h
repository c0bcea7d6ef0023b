#pragma once
// The library-wide state: start-up and clean-up build and tear down the
// pools, the lobby client, the game data socket, the service interface and
// the datagram receiver, in a fixed order, under one start-up lock.

#include <cstdint>
#include <string>
#include <vector>

#include "tavo/tavo.h"

constexpr uint32_t kLibraryVersion = kTavoLibraryVersion;
constexpr uint32_t kStartupGameDataPort = 6112;

// The UDP port peers are addressed on: 6112 unless the lobby names another.
uint32_t GameDataPort();
void SetGameDataPort(uint32_t port);

void TavoStartup();
void TavoCleanup();
uint32_t TavoQueryInterface(ITavoService** service, ITavoGameSession** session, ITavoGameQuery** query);
const char* TavoBanner();
bool TavoStarted();
// The library's module handle: its load address.
void* TavoModuleHandle();

uint32_t TavoIsNetworkActive();
// The rule of TavoIsNetworkActive over dotted interface addresses: 0 when one
// of them is neither "0.0.0.0" nor "127.0.0.1", else 0x80000000.
uint32_t NetworkActiveResult(const std::vector<std::string>& addresses);

void* TavoInitLock(void** handle);
void TavoEnterLock(void** handle, const char* label);
void TavoLeaveLock(void** handle, const char* label);
void TavoDeleteLock(void** handle);
