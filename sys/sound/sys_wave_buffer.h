#pragma once
// One sound held whole in a buffer of its own and played on a channel of the
// audio layer (the sound device the caller names): looping or once, stopped
// and resumed, rewound, with its own frequency, volume and pan. Nothing in
// the game creates one.

#include <cstddef>
#include <cstdint>

namespace audio {
struct Sample;
}

class SYS_FILE;

struct SYS_WAVE_FORMAT {
    uint16_t formatTag = 0;  // 1: PCM
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

class SYS_WAVE_BUFFER {
public:
    SYS_WAVE_BUFFER() = default;
    ~SYS_WAVE_BUFFER() { Release(); }
    SYS_WAVE_BUFFER(const SYS_WAVE_BUFFER&) = delete;
    SYS_WAVE_BUFFER& operator=(const SYS_WAVE_BUFFER&) = delete;

    // The WAV bytes become a buffer in their format on the channel.
    int Create(const uint8_t* wav, size_t size, int channel);
    // The format and the sample data of a RIFF WAVE file; null when either
    // chunk is missing, a chunk runs past the bytes, or the format is not
    // 8- or 16-bit PCM in one or two channels.
    const uint8_t* ParseWav(const uint8_t* wav, size_t size);
    int LoadFromFile(SYS_FILE& file, int channel);
    int LoadFromPath(const char* path, int channel);
    int LoadFromMemory(const uint8_t* bytes, size_t size, int channel);

    int Play(bool loop);
    // Keeps the place: Play goes on from there.
    int Stop();
    int Rewind();
    int SetFrequency(uint32_t hertz);
    // Percent, 100 full.
    int SetVolume(int percent);
    // -100 left to 100 right.
    int SetPan(int pan);
    void Release();
    void Clear();

    // Hundredths of a decibel: 0 at 100, else -((100 - v)^2) / 2.5, truncated.
    static int32_t Attenuation(int percent);
    // 0 at 0; p^2 / 2.5 towards the right for positive p, the negative for negative p.
    static int32_t Balance(int pan);

    const SYS_WAVE_FORMAT& Format() const { return format_; }
    uint32_t DataSize() const { return dataSize_; }
    bool HasBuffer() const { return buffer_ != nullptr; }

private:
    bool OnChannel() const;

    SYS_WAVE_FORMAT format_;
    uint32_t dataSize_ = 0;
    audio::Sample* buffer_ = nullptr;
    int channel_ = -1;
    bool started_ = false;
};
