/*
 * Owns the samples and streams and mixes the channels that refer to them into 16-bit stereo. Mix
 * adds each unpaused channel into 32-bit sums, clips them once, then runs the end callbacks of
 * streams that finished. Channels hold plain pointers, so freeing an item first detaches it from
 * them. Nothing here locks or checks channel numbers; the caller must do both, and must call Start
 * before playing, since steps are divided by the rate.
 */
#include "platform/audio/mixer.h"

#include <algorithm>

#include "platform/audio/audio_scale.h"

namespace audio {

namespace {

// Returns one side of a frame on the 16-bit scale; mono gives the same value for both sides. An
// 8-bit 255 becomes 127 x 256 = 32512, and 0 becomes -32768. 16-bit data is read low byte first.
int32_t FrameValue(const Sample& s, uint32_t frame, int side)
{
    int c = s.channels == 2 ? side : 0;
    size_t at = (static_cast<size_t>(frame) * s.channels + c) * (s.bits / 8);
    if (s.bits == 8) return (static_cast<int32_t>(s.bytes[at]) - 128) << 8;
    return static_cast<int16_t>(s.bytes[at] | (s.bytes[at + 1] << 8));
}

// Samples and streams are handed out as raw pointers; only those still held are live.
template <typename T>
bool Owns(const std::vector<std::unique_ptr<T>>& held, const T* item)
{
    if (!item) return false;
    return std::any_of(held.begin(), held.end(), [&](const std::unique_ptr<T>& p) { return p.get() == item; });
}

template <typename T>
void Forget(std::vector<std::unique_ptr<T>>& held, const T* item)
{
    // Erasing the owning pointer destroys the item, so no channel may still refer to it.
    std::erase_if(held, [&](const std::unique_ptr<T>& p) { return p.get() == item; });
}

}  // namespace

void Mixer::Start(int rate, int channel_count)
{
    rate_ = rate;
    channels_.assign(static_cast<size_t>(channel_count), Channel{});
}

void Mixer::Stop()
{
    // Resets the channels, volumes included, but keeps the held samples and streams, so their
    // handles outlive a restart.
    for (Channel& ch : channels_) ch = Channel{};
    ended_.clear();
    rate_ = 0;
}

Sample* Mixer::AddSample(std::unique_ptr<Sample> sample)
{
    samples_.push_back(std::move(sample));
    return samples_.back().get();
}

bool Mixer::HasSample(const Sample* sample) const { return Owns(samples_, sample); }

void Mixer::FreeSample(Sample* sample)
{
    for (Channel& ch : channels_)
        if (ch.sample == sample) ch.sample = nullptr;
    Forget(samples_, sample);
}

Stream* Mixer::AddStream(std::unique_ptr<Stream> stream)
{
    streams_.push_back(std::move(stream));
    return streams_.back().get();
}

bool Mixer::HasStream(const Stream* stream) const { return Owns(streams_, stream); }

void Mixer::CloseStream(Stream* stream)
{
    for (Channel& ch : channels_)
        if (ch.stream == stream) ch.stream = nullptr;
    // A stream that has just ended may still be waiting here for its callback.
    std::erase(ended_, stream);
    Forget(streams_, stream);
}

void Mixer::PlaySample(int channel, Sample* sample)
{
    Channel& ch = channels_[channel];
    ch.stream = nullptr;
    ch.sample = sample;
    ch.position = 0;
    // Positions and steps are 32.32 fixed point, whole frames in the upper half. A 22050 Hz sample
    // on a 44100 Hz mixer steps by 0x80000000, half a frame.
    ch.step = (static_cast<uint64_t>(sample->frequency) << 32) / static_cast<uint64_t>(rate_);
    ch.play_volume = sample->volume;
    ch.pan = sample->pan;
    ch.paused = false;
}

bool Mixer::SetPosition(int channel, uint32_t frame)
{
    Channel& ch = channels_[channel];
    if (!ch.sample || frame >= ch.sample->frames) return false;
    ch.position = static_cast<uint64_t>(frame) << 32;
    return true;
}

bool Mixer::SetFrequency(int channel, int frequency)
{
    Channel& ch = channels_[channel];
    if (!ch.sample) return false;
    ch.step = (static_cast<uint64_t>(frequency) << 32) / static_cast<uint64_t>(rate_);
    return true;
}

void Mixer::PlayStream(int channel, Stream* stream)
{
    // A stream has a single read position, so two channels would each take part of its frames; the
    // newer play wins.
    for (Channel& other : channels_)
        if (other.stream == stream) other.stream = nullptr;
    if (stream->decoder->AtEnd()) stream->decoder->Rewind();
    // Lets a replayed stream report its end again.
    stream->end_reported = false;
    Channel& ch = channels_[channel];
    ch.sample = nullptr;
    ch.stream = stream;
    ch.play_volume = 255;
    ch.paused = false;
}

bool Mixer::IsPlaying(int channel) const
{
    const Channel& ch = channels_[channel];
    return ch.sample || ch.stream;
}

void Mixer::StopChannel(int channel)
{
    channels_[channel].sample = nullptr;
    channels_[channel].stream = nullptr;
    channels_[channel].paused = false;
}

void Mixer::MixSample(Channel& ch, int32_t* acc, int frames)
{
    const Sample& s = *ch.sample;
    int left = 0, right = 0;
    PanGains(ch.pan, &left, &right);
    int64_t gain = static_cast<int64_t>(ch.volume) * ch.play_volume;  // up to 255 * 255
    for (int i = 0; i < frames; ++i) {
        uint32_t frame = static_cast<uint32_t>(ch.position >> 32);
        if (frame >= s.frames && s.loop) {
            // The remainder keeps the overshoot, so a loop does not drift: 1000.25 in a 1000-frame
            // sample continues at 0.25.
            ch.position %= static_cast<uint64_t>(s.frames) << 32;
            frame = static_cast<uint32_t>(ch.position >> 32);
        }
        if (frame >= s.frames) {
            ch.sample = nullptr;
            return;
        }
        // The last frame has no successor and is blended with itself.
        uint32_t next = frame + 1 < s.frames ? frame + 1 : frame;
        int64_t frac = static_cast<int64_t>((ch.position >> 16) & 0xFFFF);
        for (int side = 0; side < 2; ++side) {
            int64_t a = FrameValue(s, frame, side), b = FrameValue(s, next, side);
            // Linear interpolation: halfway between 1000 and 2000, frac is 0x8000 and v is 1500.
            int64_t v = a + (((b - a) * frac) >> 16);
            int64_t g = side == 0 ? left : right;
            // At full volume and gain the product is v x 255 x 255 x 256, so the division returns
            // v. The product needs 64 bits.
            acc[i * 2 + side] += static_cast<int32_t>(v * gain * g / (255 * 255 * 256));
        }
        ch.position += ch.step;
    }
}

void Mixer::MixStream(Channel& ch, int32_t* acc, int frames)
{
    stream_buf_.resize(static_cast<size_t>(frames) * 2);
    size_t got = ch.stream->decoder->Read(stream_buf_.data(), static_cast<size_t>(frames));
    int left = 0, right = 0;
    PanGains(ch.pan, &left, &right);
    for (size_t i = 0; i < got; ++i) {
        acc[i * 2] += static_cast<int32_t>(int64_t{stream_buf_[i * 2]} * ch.volume * left / (255 * 256));
        acc[i * 2 + 1] +=
            static_cast<int32_t>(int64_t{stream_buf_[i * 2 + 1]} * ch.volume * right / (255 * 256));
    }
    // A short read alone is no end: a source that is merely behind leaves a gap and keeps its
    // channel.
    if (got < static_cast<size_t>(frames) && ch.stream->decoder->AtEnd()) {
        if (!ch.stream->end_reported) ended_.push_back(ch.stream);
        ch.stream->end_reported = true;
        ch.stream = nullptr;
    }
}

void Mixer::Mix(int16_t* out, int frames)
{
    // Wide sums let channels cancel before clipping: 30000 + 10000 - 20000 comes out as 20000.
    acc_.assign(static_cast<size_t>(frames) * 2, 0);
    for (Channel& ch : channels_) {
        // Skipped entirely, so its position stays put.
        if (ch.paused) continue;
        if (ch.sample) MixSample(ch, acc_.data(), frames);
        else if (ch.stream) MixStream(ch, acc_.data(), frames);
    }
    for (size_t i = 0; i < acc_.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(acc_[i], -32768, 32767));
    // Left until the channel loop is over, so callbacks that close streams cannot disturb it.
    ReportEndedStreams();
}

void Mixer::ReportEndedStreams()
{
    // A callback may close streams, so each one is taken off the list before it is called.
    while (!ended_.empty()) {
        Stream* s = ended_.front();
        ended_.erase(ended_.begin());
        if (HasStream(s) && s->callback) s->callback(s, s->user);
    }
}

}  // namespace audio
