/*
 * Draws xorshift numbers below n; n = 0 gives 0 but still advances the state.
 */
#include "world/core/presentation_random.h"

uint32_t PresentationRandom::Below(uint32_t n)
{
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return n ? state_ % n : 0;
}

PresentationRandom& ThePresentationRandom()
{
    static PresentationRandom random;
    return random;
}
