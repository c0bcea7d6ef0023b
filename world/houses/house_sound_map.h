#pragma once
// Animation frame id to sound number map of house and unit types.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct HouseSoundMap {
    static constexpr int kEntries = 12;
    static constexpr uint8_t kNoSound = 255;
    static constexpr uint16_t kNoKey = 0xFFFF;

    uint8_t values[kEntries];
    uint16_t keys[kEntries];

    HouseSoundMap() { Reset(); }

    void Reset()
    {
        for (int i = 0; i < kEntries; ++i) {
            values[i] = kNoSound;
            keys[i] = kNoKey;
        }
    }

    // -1 when the key is none or absent; the first empty key ends the list.
    int Lookup(uint16_t key) const
    {
        if (key == kNoKey) return -1;
        for (int i = 0; i < kEntries; ++i) {
            if (keys[i] == kNoKey) return -1;
            if (keys[i] == key) return values[i];
        }
        return -1;
    }
};
#pragma pack(pop)

static_assert(sizeof(HouseSoundMap) == 36);
static_assert(offsetof(HouseSoundMap, keys) == 12);
