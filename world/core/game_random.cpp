/*
 * Turns six 16-bit words into a repeatable sequence: Next steps them, Below reduces one draw to a
 * range, and Save and Load carry all six, so a restored game continues alike.
 */
#include "world/core/game_random.h"

#include "sys/byte_io.h"

GameRandom* g_gameRandom = nullptr;

GameRandom::GameRandom(uint32_t seed)
{
    uint16_t low = static_cast<uint16_t>(seed);
    w_[0] = 0;
    w_[1] = low;
    w_[2] = 0;
    w_[3] = low;
    w_[4] = 0;
    w_[5] = 0xFEDC;
}

// Returns the old w_[2], so a new generator's first draw is 0 for every seed; seed 666 then gives
// 33101 (666 >> 1 with the top bit of 0xFEDC).
uint16_t GameRandom::Next()
{
    uint16_t r = w_[2];
    uint16_t x = static_cast<uint16_t>(w_[2] ^ w_[3]);
    w_[2] = static_cast<uint16_t>((x >> 1) | (w_[5] & 0x8000));
    w_[5] = static_cast<uint16_t>((w_[5] & 0x7FFF) | ((x & 1) << 15));
    w_[3] = r;
    w_[4] = r;
    return r;
}

uint16_t GameRandom::Below(uint16_t n)
{
    if (n == 0) return 0;
    w_[0] = static_cast<uint16_t>(Next() % n);
    return w_[0];
}

void GameRandom::Save(ByteWriter& out) const
{
    for (uint16_t w : w_) out.U16(w);
}

bool GameRandom::Load(ByteReader& in)
{
    uint16_t w[6];
    for (uint16_t& v : w) v = in.U16();
    if (!in.ok()) return false;
    for (int i = 0; i < 6; ++i) w_[i] = w[i];
    return true;
}
