#pragma once
// The lobby stream's cipher: Blowfish in ECB mode over the whole 8-byte
// blocks of a frame payload, under a 40-byte key that both ends derive from
// the connection seed. The seed travels in the clear, so this hides nothing
// from a listener; the protocol needs it all the same.

#include <cstddef>
#include <cstdint>

#include "platform/os/vm_protect.h"
#include "sdk/src/base/tavo_settings.h"

constexpr size_t kLobbyKeyBytes = 40;
constexpr size_t kCipherBlock = 8;

// Ten little-endian words, each one 15-bit output (bits 16 to 30) of a linear
// congruential generator started at the seed and stepped before each output.
void BuildLobbyKey(uint32_t seed, const KeyGeneratorSettings& generator, uint8_t key[kLobbyKeyBytes]);

// The key schedule lives in pages of its own that are readable only while a
// payload is enciphered or deciphered.
class CLobbyKeySchedule {
public:
    bool SetSeed(uint32_t seed, const KeyGeneratorSettings& generator);
    bool SetKey(const uint8_t* key, size_t length);
    void Clear() { pages_.Free(); }
    bool HasKey() const { return pages_.allocated(); }

    // Both work on the first length / 8 * 8 bytes; the tail stays as it is.
    void Encipher(uint8_t* bytes, size_t length);
    void Decipher(uint8_t* bytes, size_t length);

private:
    void Apply(uint8_t* bytes, size_t length, bool encipher);

    os::ProtectedPages pages_;
};
