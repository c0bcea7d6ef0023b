#pragma once
// RIFF WAVE files with PCM data, parsed in place.

#include <cstddef>
#include <cstdint>

namespace audio {

struct WavData {
    int rate = 0;
    int channels = 0;  // 1 or 2
    int bits = 0;      // 8 (unsigned) or 16 (signed little endian)
    const uint8_t* pcm = nullptr;
    uint32_t frames = 0;
};

// False unless the bytes are a RIFF WAVE of 8- or 16-bit PCM, mono or stereo.
// A data chunk that claims more than the file holds is cut to what is there.
bool ParseWav(const void* data, size_t size, WavData* out);

}  // namespace audio

#include <vector>

namespace audio {

// The RIFF WAVE bytes of the given PCM data; the generator of test and game sounds.
std::vector<uint8_t> MakeWav(int rate, int channels, int bits, const void* pcm, size_t bytes);

}  // namespace audio
