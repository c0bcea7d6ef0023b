#pragma once
// The channel mixer behind the audio interface: samples and streams on numbered
// channels, mixed into 16-bit stereo. The caller holds the lock around every call.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/stream_decoder.h"

namespace audio {

struct Sample {
    std::vector<uint8_t> bytes;
    int bits = 16;
    int channels = 1;
    uint32_t frames = 0;
    int frequency = 22050;
    int volume = 255;
    int pan = 128;
    int priority = 0;
    bool loop = false;
};

struct Stream {
    std::unique_ptr<StreamSource> decoder;
    StreamEndCallback callback = nullptr;
    void* user = nullptr;
    bool end_reported = false;
};

class Mixer {
public:
    void Start(int rate, int channel_count);
    void Stop();
    int rate() const { return rate_; }
    int channel_count() const { return static_cast<int>(channels_.size()); }
    bool ValidChannel(int channel) const
    {
        return channel >= 0 && channel < channel_count();
    }

    Sample* AddSample(std::unique_ptr<Sample> sample);
    bool HasSample(const Sample* sample) const;
    void FreeSample(Sample* sample);
    Stream* AddStream(std::unique_ptr<Stream> stream);
    bool HasStream(const Stream* stream) const;
    void CloseStream(Stream* stream);

    void PlaySample(int channel, Sample* sample);
    void PlayStream(int channel, Stream* stream);
    bool IsPlaying(int channel) const;
    void StopChannel(int channel);
    void SetVolume(int channel, int volume) { channels_[channel].volume = volume; }
    int Volume(int channel) const { return channels_[channel].volume; }
    void SetPan(int channel, int pan) { channels_[channel].pan = pan; }
    void SetPaused(int channel, bool paused) { channels_[channel].paused = paused; }
    bool Paused(int channel) const { return channels_[channel].paused; }
    bool SetPosition(int channel, uint32_t frame);
    bool SetFrequency(int channel, int frequency);

    // Mixes `frames` stereo frames, then reports streams that ended naturally.
    void Mix(int16_t* out, int frames);

private:
    struct Channel {
        Sample* sample = nullptr;
        Stream* stream = nullptr;
        uint64_t position = 0;  // 32.32 fixed point frames into the sample
        uint64_t step = 0;
        int volume = 255;       // stays across plays
        int play_volume = 255;  // the sample's default at the moment it started
        int pan = 128;
        bool paused = false;
    };

    void MixSample(Channel& ch, int32_t* acc, int frames);
    void MixStream(Channel& ch, int32_t* acc, int frames);
    void ReportEndedStreams();

    int rate_ = 0;
    std::vector<Channel> channels_;
    std::vector<std::unique_ptr<Sample>> samples_;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::vector<Stream*> ended_;
    std::vector<int32_t> acc_;
    std::vector<int16_t> stream_buf_;
};

}  // namespace audio
