#pragma once
// The online client's own copies of the service's rooms, users and games,
// which the lobby pages read.

#include <cstdint>

struct OnlineRoom {
    static constexpr uint32_t kNeedsText = 0x40;
    static constexpr uint32_t kHidden = 4;

    char name[256] = {};
    char text[64] = {};
    uint32_t flags = 0;
    uint32_t userCount = 0;
};

struct OnlineUser {
    char name[100] = {};
    uint32_t icon = 0;
    uint32_t number = 0;
    uint32_t numberIcon = 0;
    uint32_t flags = 0;
    uint32_t userId = 0;
    uint8_t used = 0;
};

struct OnlineGame {
    // The service's seven values in order; the second is the id to join by.
    uint32_t values[7] = {};
    char host[16] = {};
    char title[32] = {};
    char text[16] = {};
    char settings[512] = {};
};
