#pragma once
// The simulation's only random source. Every machine seeds it alike and draws in the same
// order, so equal command streams give equal games. Presentation code must never draw here.

#include <cstdint>

class ByteReader;
class ByteWriter;

class GameRandom {
public:
    static constexpr uint32_t kWorldSeed = 666;
    static constexpr uint32_t kSavedSize = 12;

    explicit GameRandom(uint32_t seed = kWorldSeed);

    uint16_t Next();
    // n = 0 has no meaning; it returns 0 and leaves the sequence untouched.
    uint16_t Below(uint16_t n);

    void Save(ByteWriter& out) const;
    // A short read returns false and keeps the current state.
    bool Load(ByteReader& in);

    uint16_t word(int i) const { return w_[i]; }

private:
    uint16_t w_[6];  // last Below result, seed low half, four state words
};

extern GameRandom* g_gameRandom;
