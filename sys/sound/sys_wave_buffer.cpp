/*
 * Turns WAV bytes into a sample of the audio layer and plays it on one channel. The loaders all
 * end in Create, which drops the old sound, lets ParseWav check the bytes and fill format_ and
 * dataSize_, then copies the frames into a new sample. Playing and tuning return 0 until that has
 * worked. Play, Stop and Rewind ask OnChannel whether there is a started sound to act on.
 */
#include "sys/sound/sys_wave_buffer.h"

#include <cstring>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_scale.h"
#include "sys/sys_file.h"

namespace {

constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr uint32_t kFormatBytes = 16;

// Built byte by byte, so neither the alignment of p nor the machine's byte order matters.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The body of the first chunk with the tag, and its size; null when a chunk
// before it runs past the bytes or there is none.
const uint8_t* FindChunk(const uint8_t* wav, size_t size, const char* tag, uint32_t& length)
{
    size_t at = kRiffHeaderBytes;
    // The pad byte can carry at one past the end; testing at <= size first keeps the unsigned
    // subtraction from wrapping. A 5-byte chunk at 12 has its body at 20 and its successor at 26.
    while (at <= size && size - at >= kChunkHeaderBytes) {
        const uint32_t chunk = Le32(wav + at + 4);
        const size_t body = at + kChunkHeaderBytes;
        if (chunk > size - body) return nullptr;
        if (std::memcmp(wav + at, tag, 4) == 0) {
            length = chunk;
            return wav + body;
        }
        // An odd-sized chunk is followed by one pad byte.
        at = body + chunk + (chunk & 1);
    }
    return nullptr;
}

} // namespace

const uint8_t* SYS_WAVE_BUFFER::ParseWav(const uint8_t* wav, size_t size)
{
    if (!wav || size < kRiffHeaderBytes || std::memcmp(wav, "RIFF", 4) != 0 || std::memcmp(wav + 8, "WAVE", 4) != 0)
        return nullptr;
    uint32_t formatLength = 0;
    // Each search starts at the first chunk, so the two may come in either order with others
    // between them.
    const uint8_t* format = FindChunk(wav, size, "fmt ", formatLength);
    if (!format || formatLength < kFormatBytes) return nullptr;
    const uint16_t channels = Le16(format + 2);
    const uint32_t rate = Le32(format + 4);
    const uint16_t bits = Le16(format + 14);
    // What the mixer can play: 8- or 16-bit samples, mono or stereo.
    if (Le16(format) != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0)
        return nullptr;
    uint32_t dataLength = 0;
    const uint8_t* data = FindChunk(wav, size, "data", dataLength);
    if (!data) return nullptr;
    // Members are written only once everything has passed, so a rejected WAV leaves them as they
    // were.
    format_.formatTag = 1;
    format_.channels = channels;
    format_.samplesPerSecond = rate;
    format_.bitsPerSample = bits;
    // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4, and at 44100 Hz that makes 176400 bytes
    // a second.
    format_.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    format_.averageBytesPerSecond = rate * format_.blockAlign;
    dataSize_ = dataLength;
    return data;
}

int SYS_WAVE_BUFFER::Create(const uint8_t* wav, size_t size, int channel)
{
    Release();
    const uint8_t* data = ParseWav(wav, size);
    if (!data) return 0;
    // A partial frame at the end is dropped: 10 bytes of 4-byte frames give 2 frames, and 8 bytes
    // are copied.
    const uint32_t frames = dataSize_ / format_.blockAlign;
    if (frames == 0) return 0;
    const unsigned mode = (format_.bitsPerSample == 8 ? audio::kMode8Bits : audio::kMode16Bits) |
                          (format_.channels == 2 ? audio::kModeStereo : audio::kModeMono);
    audio::Sample* sample =
        audio::SampleAlloc(0, frames, mode, static_cast<int>(format_.samplesPerSecond), 255, 128, 0);
    if (!sample) return 0;
    const uint32_t bytes = frames * format_.blockAlign;
    void* place = audio::SampleLock(sample, 0, bytes);
    if (!place) {
        audio::SampleFree(sample);
        return 0;
    }
    // data points into the caller's bytes; after this copy the caller may free them.
    std::memcpy(place, data, bytes);
    audio::SampleUnlock(sample);
    buffer_ = sample;
    channel_ = channel;
    return 1;
}

int SYS_WAVE_BUFFER::LoadFromFile(SYS_FILE& file, int channel)
{
    std::vector<uint8_t> bytes;
    // Failing here keeps the sound already held, whereas a WAV that Create rejects loses it,
    // because Create releases first.
    if (!file.IsOpen() || !file.ReadRest(bytes)) return 0;
    return Create(bytes.data(), bytes.size(), channel);
}

int SYS_WAVE_BUFFER::LoadFromPath(const char* path, int channel)
{
    if (!path) return 0;
    SYS_FILE file(path);
    return LoadFromFile(file, channel);
}

int SYS_WAVE_BUFFER::LoadFromMemory(const uint8_t* bytes, size_t size, int channel)
{
    return Create(bytes, size, channel);
}

bool SYS_WAVE_BUFFER::OnChannel() const
{
    // started_ keeps a channel busy with some other sound from counting before this buffer has
    // been played.
    return buffer_ && started_ && audio::IsPlaying(channel_);
}

int SYS_WAVE_BUFFER::Play(bool loop)
{
    if (!buffer_) return 0;
    audio::SampleSetMode(buffer_, loop ? audio::kModeLoopNormal : audio::kModeLoopOff);
    // A paused sound resumes where it was and a running one is left to run; only otherwise does it
    // start from the beginning.
    if (OnChannel() && audio::GetPaused(channel_)) return audio::SetPaused(channel_, false) ? 1 : 0;
    if (OnChannel()) return 1;
    started_ = audio::PlaySound(channel_, buffer_) == channel_;
    return started_ ? 1 : 0;
}

int SYS_WAVE_BUFFER::Stop()
{
    if (!buffer_) return 0;
    // Pausing rather than stopping is what keeps the place for Play.
    if (OnChannel()) audio::SetPaused(channel_, true);
    return 1;
}

int SYS_WAVE_BUFFER::Rewind()
{
    if (!buffer_) return 0;
    if (OnChannel()) audio::SetCurrentPosition(channel_, 0);
    return 1;
}

int SYS_WAVE_BUFFER::SetFrequency(uint32_t hertz)
{
    // A larger rate would not fit the int that the audio layer takes.
    if (!buffer_ || hertz == 0 || hertz > 0x7FFFFFFF) return 0;
    // The sample's default serves later starts, the channel call below the sound playing now.
    audio::SampleSetDefaults(buffer_, static_cast<int>(hertz), -1, -1, -1);
    if (OnChannel()) audio::SetFrequency(channel_, static_cast<int>(hertz));
    return 1;
}

int SYS_WAVE_BUFFER::SetVolume(int percent)
{
    if (!buffer_) return 0;
    // Acts on the channel alone, playing or not; 50 percent is a level of -1000 before conversion.
    return audio::SetVolume(channel_, audio::VolumeFromLevel(Attenuation(percent))) ? 1 : 0;
}

int SYS_WAVE_BUFFER::SetPan(int pan)
{
    if (!buffer_) return 0;
    const int mixerPan = audio::PanFromBalance(Balance(pan));
    // The sample's own pan is taken at every start; the channel's holds now.
    audio::SampleSetDefaults(buffer_, -1, -1, mixerPan, -1);
    return audio::SetPan(channel_, mixerPan) ? 1 : 0;
}

void SYS_WAVE_BUFFER::Release()
{
    if (buffer_) {
        // The channel must let go of the sample before it is freed.
        if (OnChannel()) audio::StopSound(channel_);
        audio::SampleFree(buffer_);
    }
    // Clear by itself only forgets the pointer, so the sample has to be freed before this.
    Clear();
}

void SYS_WAVE_BUFFER::Clear()
{
    format_ = SYS_WAVE_FORMAT{};
    dataSize_ = 0;
    buffer_ = nullptr;
    channel_ = -1;
    started_ = false;
}

int32_t SYS_WAVE_BUFFER::Attenuation(int percent)
{
    // Anything above 100 counts as full and anything below 0 as 0, which gives -4000. Truncation
    // makes 99 come out as 0 and 98 as -1.
    if (percent >= 100) return 0;
    const int v = percent < 0 ? 0 : percent;
    // Integer form of -(100 - v)^2 / 2.5.
    return -((100 - v) * (100 - v) * 2) / 5;
}

int32_t SYS_WAVE_BUFFER::Balance(int pan)
{
    const int p = pan < -100 ? -100 : (pan > 100 ? 100 : pan);
    const int32_t magnitude = p * p * 2 / 5;
    // Squaring loses the side, so the sign is put back here: -50 gives -1000, and the range is
    // -4000 to 4000.
    return p < 0 ? -magnitude : magnitude;
}
