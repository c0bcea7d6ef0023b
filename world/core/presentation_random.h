#pragma once
// Chances that only change what the player sees or hears (speech variants and the like).
// Kept apart from GameRandom so presentation never moves the simulation's sequence.

#include <cstdint>

class PresentationRandom {
public:
    uint32_t Below(uint32_t n);

private:
    uint32_t state_ = 0x9E3779B9u;
};

PresentationRandom& ThePresentationRandom();
