/*
 * Derives the lobby key from a seed, expands it into a Blowfish schedule held in protected pages,
 * and runs payloads through it in place. SetSeed or SetKey must succeed before Encipher or
 * Decipher has an effect.
 */
#include "sdk/src/lobby/lobby_cipher.h"

#include <cstring>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

static_assert(sizeof(BF_KEY) == 4168, "a Blowfish key schedule");

void BuildLobbyKey(uint32_t seed, const KeyGeneratorSettings& generator, uint8_t key[kLobbyKeyBytes])
{
    uint32_t state = seed;
    for (size_t word = 0; word < kLobbyKeyBytes / 4; ++word) {
        state = state * generator.multiplier + generator.increment;
        // A state of 0x12345678 gives output 0x1234, stored as 34 12 00 00. The upper two bytes of
        // each word are therefore always zero.
        const uint32_t output = (state >> 16) & 0x7FFF;
        for (int b = 0; b < 4; ++b) key[word * 4 + b] = static_cast<uint8_t>(output >> (8 * b));
    }
}

bool CLobbyKeySchedule::SetSeed(uint32_t seed, const KeyGeneratorSettings& generator)
{
    uint8_t key[kLobbyKeyBytes];
    BuildLobbyKey(seed, generator, key);
    const bool ok = SetKey(key, sizeof key);
    // The key is rebuilt from the seed whenever needed, never kept.
    volatile uint8_t* wipe = key;
    for (size_t i = 0; i < sizeof key; ++i) wipe[i] = 0;
    return ok;
}

bool CLobbyKeySchedule::SetKey(const uint8_t* key, size_t length)
{
    if (!pages_.Allocate(sizeof(BF_KEY))) return false;
    BF_set_key(static_cast<BF_KEY*>(pages_.data()), static_cast<int>(length), key);
    if (!pages_.SetAccess(os::ProtectedPages::Access::None)) {
        // Without its protection the schedule is given up, so HasKey does not report a key after
        // this failure.
        pages_.Free();
        return false;
    }
    return true;
}

void CLobbyKeySchedule::Encipher(uint8_t* bytes, size_t length) { Apply(bytes, length, true); }

void CLobbyKeySchedule::Decipher(uint8_t* bytes, size_t length) { Apply(bytes, length, false); }

void CLobbyKeySchedule::Apply(uint8_t* bytes, size_t length, bool encipher)
{
    // Rounds down to whole blocks: 21 bytes give 16, and the last 5 go through unchanged. Without
    // a key the whole payload does.
    const size_t whole = length / kCipherBlock * kCipherBlock;
    if (!pages_.allocated() || whole == 0) return;
    pages_.SetAccess(os::ProtectedPages::Access::ReadOnly);
    const BF_KEY* schedule = static_cast<const BF_KEY*>(pages_.data());
    for (size_t at = 0; at < whole; at += kCipherBlock)
        BF_ecb_encrypt(bytes + at, bytes + at, schedule, encipher ? BF_ENCRYPT : BF_DECRYPT);
    pages_.SetAccess(os::ProtectedPages::Access::None);
}
