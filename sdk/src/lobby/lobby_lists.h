#pragma once
// The lobby client's six lists, rebuilt whole from received messages. The
// client's lobby lock guards them; entries handed out stay valid until the
// next list of their kind replaces them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tavo/tavo.h"

struct CUserEntry {
    char name[32] = {};
    char text[128] = {};
    uint32_t address = 0;
    uint32_t userId = 0;
    uint32_t icon = 0;
    uint32_t pingMs = 0;
    uint32_t flags = 0;
    uint32_t lastPingSeconds = 0;
};

struct CPropertyEntry {
    char name[64] = {};
    char value[512] = {};
};

// Ids of room users count from 1 for the life of the process and are never reused.
uint32_t NextUserId();
// The id the next user will get, for tests.
uint32_t PeekNextUserId();

struct CLobbyLists {
    std::vector<std::unique_ptr<CUserEntry>> users;
    std::vector<std::unique_ptr<CRoomEntry>> rooms;
    std::vector<std::unique_ptr<CPropertyEntry>> properties;
    std::vector<std::unique_ptr<CGameEntry>> games;
    std::vector<std::unique_ptr<CListEntry>> entries;
    std::vector<std::unique_ptr<CPropertyEntry>> pendingNames;

    CUserEntry* FindUser(const std::string& name);
    bool RemoveUser(const std::string& name);
    void Clear();
};
