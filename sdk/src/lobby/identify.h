#pragma once
// The identify message (1) and the integrity checksums it carries: CRC-32
// with seed 0 over the whole program file and the whole library file.

#include <cstdint>

#include "sdk/src/lobby/lobby_message.h"

struct IdentifyFields {
    uint32_t gameId = 0;
    uint32_t gameVersion = 0;
    char countryCode[4] = {};
    uint8_t gameGuid[16] = {};
    uint8_t installationGuid[16] = {};
    uint32_t fileKindMask = 0;
    uint32_t programChecksum = 0;
    uint32_t libraryChecksum = 0;
};

constexpr size_t kIdentifyBytes = 80;

void BuildIdentify(const IdentifyFields& fields, CLobbyMessage& message);
uint32_t ProgramFileChecksum();
uint32_t LibraryFileChecksum();
