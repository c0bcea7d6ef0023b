#pragma once
// Mono RIFF WAVE files in IMA ADPCM (four bits a sample, blocks of 512 bytes), which the
// game's stream decoder plays: the music tracks take a quarter of their PCM size.

#include <cstdint>
#include <vector>

namespace media {

inline constexpr int kAdpcmBlockBytes = 512;
// The header sample and two samples per byte after the 4-byte header.
inline constexpr int kAdpcmBlockSamples = 1 + 2 * (kAdpcmBlockBytes - 4);

// The file of the samples; the last block is filled out with the last sample, and the
// "fact" chunk gives the true length.
std::vector<uint8_t> MakeAdpcmWav(int rate, const std::vector<int16_t>& samples);

}  // namespace media
