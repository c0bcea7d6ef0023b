/*
 * Lays out a saved session byte for byte: one packed header, then a block for each player slot.
 * With no padding, a field's offset is the sum of the sizes before it, so inserting or widening a
 * field moves everything behind it. The static_asserts pin both sizes and many of the offsets, and
 * stop the build when a layout change would no longer match the file.
 */
#pragma once
// The session's saved image: a file format, so every offset is fixed. Pointer fields are
// 32-bit placeholders; the live objects are held beside the image by the GameSession.

#include "world/session/net_message.h"
#include "world/session/player_block.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// Packing leaves some wide fields unaligned: ticksPerStep starts at 133, right after the single
// byte panelState1. Copy such a field out instead of keeping a pointer to it.
struct GameSessionHeader {
    uint32_t now;
    uint32_t periodCount;
    uint32_t tick;
    uint32_t reservedTimeMark;
    uint32_t last100;
    uint32_t stepMark;
    uint32_t last50;
    uint32_t screenshotRequest;
    uint8_t interfaceRedraw;
    uint8_t minimapRedraw;
    // Eight rows of 8 bytes fill offsets 34 to 97, so the format also fixes kMaxPlayers at 8.
    uint8_t remap[kMaxPlayers][8];  // 255 in a row's first byte: no remap
    uint8_t mapColour[kMaxPlayers];
    uint16_t results[8];
    uint32_t tacticMission;
    uint8_t savedViewX;
    uint8_t savedViewY;
    uint8_t playerCount;
    uint8_t localPlayer;
    uint8_t mode;
    uint8_t panelState0;
    uint8_t panelState1;
    uint32_t ticksPerStep;
    uint32_t stepDue;
    uint8_t panelState2;
    uint8_t missionNumber;
    uint32_t transport;
    uint32_t nextTurnTick;
    uint32_t sequence;
    uint32_t threadHandle;
    uint32_t threadId;
    uint32_t mergedReceived;
    uint32_t mergedReady;
    uint32_t sendTurn;
    uint32_t mainWaiting;
    uint32_t stallNotice;
    uint32_t threadOutsideLock;
    uint32_t reservedFlag;
    // The twelve messages span 191 to 862, which is 672 bytes or 56 each. Changing the size of
    // NetMessage therefore changes the file format.
    NetMessage slots[12];
    uint16_t exchangeState;
};

// The player blocks follow the header directly: 9041 - 865 leaves 8176 bytes, or 1022 for each of
// the 8 blocks.
struct GameSessionImage {
    GameSessionHeader header;
    PlayerBlock players[kMaxPlayers];
};
#pragma pack(pop)

static_assert(sizeof(GameSessionHeader) == 865);
static_assert(sizeof(GameSessionImage) == 9041);
static_assert(offsetof(GameSessionHeader, tick) == 8);
static_assert(offsetof(GameSessionHeader, reservedTimeMark) == 12);
static_assert(offsetof(GameSessionHeader, last100) == 16);
static_assert(offsetof(GameSessionHeader, stepMark) == 20);
static_assert(offsetof(GameSessionHeader, last50) == 24);
static_assert(offsetof(GameSessionHeader, screenshotRequest) == 28);
static_assert(offsetof(GameSessionHeader, interfaceRedraw) == 32);
static_assert(offsetof(GameSessionHeader, minimapRedraw) == 33);
static_assert(offsetof(GameSessionHeader, remap) == 34);
static_assert(offsetof(GameSessionHeader, mapColour) == 98);
static_assert(offsetof(GameSessionHeader, results) == 106);
static_assert(offsetof(GameSessionHeader, tacticMission) == 122);
static_assert(offsetof(GameSessionHeader, savedViewX) == 126);
static_assert(offsetof(GameSessionHeader, savedViewY) == 127);
static_assert(offsetof(GameSessionHeader, playerCount) == 128);
static_assert(offsetof(GameSessionHeader, localPlayer) == 129);
static_assert(offsetof(GameSessionHeader, mode) == 130);
static_assert(offsetof(GameSessionHeader, panelState0) == 131);
static_assert(offsetof(GameSessionHeader, panelState1) == 132);
static_assert(offsetof(GameSessionHeader, ticksPerStep) == 133);
static_assert(offsetof(GameSessionHeader, stepDue) == 137);
static_assert(offsetof(GameSessionHeader, panelState2) == 141);
static_assert(offsetof(GameSessionHeader, missionNumber) == 142);
static_assert(offsetof(GameSessionHeader, transport) == 143);
static_assert(offsetof(GameSessionHeader, nextTurnTick) == 147);
static_assert(offsetof(GameSessionHeader, sequence) == 151);
static_assert(offsetof(GameSessionHeader, threadHandle) == 155);
static_assert(offsetof(GameSessionHeader, threadId) == 159);
static_assert(offsetof(GameSessionHeader, mergedReceived) == 163);
// Six 4-byte fields fill the 24 bytes from 163 to here; the order of the five after mergedReceived
// has to be kept by hand.
static_assert(offsetof(GameSessionHeader, reservedFlag) == 187);
static_assert(offsetof(GameSessionHeader, slots) == 191);
static_assert(offsetof(GameSessionHeader, exchangeState) == 863);
static_assert(offsetof(GameSessionImage, players) == 865);

// One byte wide, like the header's mode field.
enum GameMode : uint8_t { kModeSingle = 0, kModeLoaded = 1, kModeNetwork = 2 };
