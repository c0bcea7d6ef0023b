/*
 * Builds a mono WAV file in memory with 4-bit IMA ADPCM sound from 16-bit samples. MakeAdpcmWav
 * cuts the samples into fixed blocks, runs one Encoder over them, and puts the RIFF, fmt, fact and
 * data parts around the result. A block starts with a plain sample and the step index, so decoding
 * can begin at it.
 */
#include "tools/hmdata/adpcm_wav.h"

#include <algorithm>

#include "sys/byte_io.h"

namespace media {

namespace {

constexpr uint16_t kImaAdpcmTag = 0x0011;

constexpr int kIndexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kStepSize[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The encoder follows the decoder's reconstruction exactly, so its errors do not add up.
class Encoder {
public:
    void Start(int16_t first, uint8_t index)
    {
        predictor_ = first;
        index_ = index;
    }
    uint8_t index() const { return index_; }

    uint8_t Next(int16_t sample)
    {
        const int step = kStepSize[index_];
        int diff = sample - predictor_;
        uint8_t nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        // The decoder adds ((2 m + 1) step) / 8 for magnitude m: the nearest of those.
        const int magnitude = std::min(7, 4 * diff / step);
        nibble |= uint8_t(magnitude);
        const int delta = ((2 * magnitude + 1) * step) >> 3;
        predictor_ = std::clamp(predictor_ + (nibble & 8 ? -delta : delta), -32768, 32767);
        index_ = uint8_t(std::clamp(index_ + kIndexStep[magnitude], 0, 88));
        return nibble;
    }

private:
    int predictor_ = 0;
    uint8_t index_ = 0;
};

}  // namespace

std::vector<uint8_t> MakeAdpcmWav(int rate, const std::vector<int16_t>& samples)
{
    // Rounds up, and gives one block even for no samples; places past the end repeat the last
    // sample, or 0.
    const size_t blocks = std::max<size_t>(1, (samples.size() + kAdpcmBlockSamples - 1) / kAdpcmBlockSamples);
    const int16_t last = samples.empty() ? 0 : samples.back();
    auto at = [&](size_t i) { return i < samples.size() ? samples[i] : last; };

    ByteWriter data;
    Encoder encoder;
    for (size_t b = 0; b < blocks; ++b) {
        const size_t first = b * kAdpcmBlockSamples;
        encoder.Start(at(first), encoder.index());
        data.U16(uint16_t(at(first)));
        data.U8(encoder.index());
        data.U8(0);
        // The first sample is in the header and the rest go in pairs, the earlier one in the low
        // nibble, so kAdpcmBlockSamples has to be odd.
        for (size_t i = first + 1; i < first + kAdpcmBlockSamples; i += 2) {
            const uint8_t low = encoder.Next(at(i));
            const uint8_t high = encoder.Next(at(i + 1));
            data.U8(uint8_t(low | high << 4));
        }
    }

    constexpr uint32_t kFmtBytes = 20, kFactBytes = 4;
    const uint32_t dataBytes = uint32_t(data.size());
    ByteWriter out;
    out.Bytes("RIFF", 4);
    out.U32(4 + (8 + kFmtBytes) + (8 + kFactBytes) + (8 + dataBytes));
    out.Bytes("WAVE", 4);
    out.Bytes("fmt ", 4);
    out.U32(kFmtBytes);
    out.U16(kImaAdpcmTag);
    out.U16(1);
    out.U32(uint32_t(rate));
    // Multiplied in 64 bits, so a high rate cannot overflow before the division.
    out.U32(uint32_t(uint64_t(rate) * kAdpcmBlockBytes / kAdpcmBlockSamples));
    out.U16(kAdpcmBlockBytes);
    out.U16(4);
    out.U16(2);  // extra bytes: the samples per block
    out.U16(kAdpcmBlockSamples);
    out.Bytes("fact", 4);
    out.U32(kFactBytes);
    // The true count, without the samples that pad the last block.
    out.U32(uint32_t(samples.size()));
    out.Bytes("data", 4);
    out.U32(dataBytes);
    out.Bytes(data.bytes().data(), data.size());
    return out.bytes();
}

}  // namespace media
