// A WAV file parsed as speech, music and wave buffers parse theirs; the samples are summed,
// so every frame the parse promised is read.
#include <cstddef>
#include <cstdint>

#include "platform/audio/wav_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    audio::WavData wav;
    if (!audio::ParseWav(data, size, &wav)) return 0;
    const size_t bytes = static_cast<size_t>(wav.frames) * wav.channels * (wav.bits / 8);
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum += wav.pcm[i];
    return sum == 0xFFFFFFFFu;
}
