// The sound bank "data\sfx\sounds.dat", the voices under "data\sfx\speech" and the five music
// tracks: integer synthesis, so every run writes the same bytes.
#include <cstdint>
#include <vector>

#include "game/sound/sound_system.h"
#include "platform/audio/wav_data.h"
#include "sys/sys_file.h"
#include "tools/hmdata/adpcm_wav.h"
#include "tools/hmdata/data_out.h"
#include "tools/hmdata/media_content.h"

namespace {

// A triangle wave of a 16-bit phase, -32768..32766.
int32_t Triangle(uint32_t phase)
{
    const int32_t p = static_cast<int32_t>(phase & 0xFFFF);
    // The halves join without a jump: phases 0x7FFF and 0x8000 both give 32766, and 0xFFFF gives
    // -32768, as phase 0 does.
    return p < 0x8000 ? p * 2 - 0x8000 : (0xFFFF - p) * 2 - 0x8000;
}

// An oscillator that keeps its phase between calls, 65536 steps to a cycle. Overflow of the 32-bit
// phase is harmless, since 65536 divides 2^32 and Triangle reads just the low 16 bits.
class Tone {
public:
    // The division rounds down: 441 Hz at a rate of 22050 gives step 1310, not 1310.72, so pitches
    // come out slightly flat.
    Tone(int rate, int hz) : step_(static_cast<uint32_t>(hz) * 65536u / static_cast<uint32_t>(rate)) {}
    int32_t Next()
    {
        phase_ += step_;
        return Triangle(phase_);
    }

private:
    uint32_t step_;
    uint32_t phase_ = 0;
};

// A linear congruential generator with a fixed seed. A fresh object repeats the same sequence,
// which keeps the output reproducible.
class Noise {
public:
    int32_t Next()
    {
        // Unsigned arithmetic wraps by definition; the upper half is used because the low bits of
        // such a generator repeat after short periods.
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int32_t>((state_ >> 16) & 0xFFFF) - 0x8000;
    }

private:
    uint32_t state_ = 1;
};

// Writes samples of -32768..32767 as the format's PCM.
std::vector<uint8_t> ToWav(const media::AudioFormat& f, const std::vector<int32_t>& mono)
{
    std::vector<uint8_t> pcm;
    for (int32_t v : mono) {
        v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
        for (int c = 0; c < f.channels; ++c) {
            if (f.bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128, so -32768 becomes 0 and
                // 32767 becomes 255.
                pcm.push_back(static_cast<uint8_t>((v >> 8) + 128));
            } else {
                // 16-bit samples are signed and stored low byte first.
                pcm.push_back(static_cast<uint8_t>(v & 0xFF));
                pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
            }
        }
    }
    return audio::MakeWav(f.rate, f.channels, f.bits, pcm.data(), pcm.size());
}

// The index sets the sound: 41 Hz higher per step, so index 3 is 303 Hz, with noise mixed into
// every fourth one from 0.
std::vector<uint8_t> EffectWav(int index, const media::AudioFormat& f)
{
    Tone tone(f.rate, 180 + index * 41);
    Noise noise;
    std::vector<int32_t> out(f.frames);
    for (uint32_t i = 0; i < f.frames; ++i) {
        const int32_t decay = static_cast<int32_t>(f.frames - i);
        int32_t v = index % 4 == 0 ? (tone.Next() + noise.Next()) / 2 : tone.Next();
        // Fades linearly from three quarters of full level. The product needs 64 bits: a
        // full-scale sample times more than 65536 frames would overflow 32.
        out[i] = static_cast<int32_t>(static_cast<int64_t>(v) * decay / static_cast<int32_t>(f.frames) * 3 / 4);
    }
    return ToWav(f, out);
}

// Syllables of 90 ms at the voice's pitch, each a little higher or lower.
std::vector<uint8_t> SpeechWav(const media::AudioFile& file)
{
    const media::AudioFormat& f = file.format;
    const int pitch = media::SpeechPitch(file.path);
    const uint32_t syllable = static_cast<uint32_t>(f.rate) * 90 / 1000;
    std::vector<int32_t> out(f.frames);
    for (uint32_t start = 0, s = 0; start < f.frames; start += syllable, ++s) {
        // The factor cycles through 8/8 to 11/8, and the path length picks where it starts. A
        // pitch of 120 gives 120, 135, 150 and 165 Hz.
        const int hz = pitch * static_cast<int>(8 + (s * 5 + file.path.size()) % 4) / 8;
        Tone low(f.rate, hz), high(f.rate, hz * 3);
        for (uint32_t i = 0; i < syllable && start + i < f.frames; ++i) {
            // Each syllable swells to its middle and sinks again, so the restarted tones don't
            // click at the joins.
            const int32_t rise = static_cast<int32_t>(i < syllable / 2 ? i : syllable - i);
            const int32_t v = (low.Next() + high.Next() / 2) / 2;
            out[start + i] = v * rise / static_cast<int32_t>(syllable / 2);
        }
    }
    return ToWav(f, out);
}

// Five melodies of quarter-second notes, in IMA ADPCM.
std::vector<uint8_t> TrackWav(int track, const media::AudioFormat& f)
{
    static const int kScale[] = {262, 294, 330, 349, 392, 440, 494, 523, 587, 659};
    // Entries index kScale, so they must stay within 0..9; the row is the track number, 0..4.
    static const int kMelodies[5][8] = {{0, 2, 4, 2, 5, 4, 2, 0}, {4, 4, 5, 7, 7, 5, 4, 2}, {0, 4, 7, 4, 9, 7, 4, 2},
                                        {7, 6, 5, 4, 3, 2, 1, 0}, {2, 5, 2, 8, 6, 5, 3, 1}};
    const uint32_t note = static_cast<uint32_t>(f.rate) / 4;
    std::vector<int32_t> out(f.frames);
    for (uint32_t start = 0, n = 0; start < f.frames; start += note, ++n) {
        // Every second run of eight notes is halved in frequency, an octave lower: 262 becomes 131
        // Hz.
        Tone tone(f.rate, kScale[kMelodies[track][n % 8]] / (n % 16 < 8 ? 1 : 2));
        for (uint32_t i = 0; i < note && start + i < f.frames; ++i) {
            const int32_t fade = static_cast<int32_t>(note - i);
            // Dividing by 3 first keeps samples within about 10922, so the later narrowing to
            // int16_t loses nothing.
            out[start + i] = tone.Next() / 3 * fade / static_cast<int32_t>(note);
        }
    }
    return media::MakeAdpcmWav(f.rate, std::vector<int16_t>(out.begin(), out.end()));
}

// Builds the whole bank in memory before writing, so a sound that doesn't fit fails before the
// file is begun.
bool WriteBank(const DataOut& out)
{
    const std::vector<media::EffectSample>& samples = media::EffectSamples();
    SoundSystem bank;
    if (!bank.Init(media::kBankCapacity, static_cast<uint16_t>(samples.size()))) return false;
    for (const media::EffectSound& sound : media::EffectSounds()) {
        const media::EffectSample& sample = samples[sound.sampleIndex];
        SoundDefHead fields{};
        ClearSoundDefHead(fields);
        fields.volume = sound.volume;
        fields.varyVolume = sound.varyVolume ? 1 : 0;
        fields.volumeRange = sound.volumeRange;
        // The waveform depends on the sample index and format alone, so sounds naming the same
        // sample pass identical bytes.
        if (bank.Add(fields, sample.sampleId, EffectWav(sound.sampleIndex, sample.format)) < 0)
            return DataOut::Fail("data\\sfx\\sounds.dat", "a sound does not fit the bank");
    }
    return out.WriteFile("data\\sfx\\sounds.dat", [&](SYS_FILE& file) { return bank.Write(file) != 0; });
}

}  // namespace

// Stops at the first failure and returns false; later files are then not attempted.
bool WriteSounds(const DataOut& out)
{
    if (!WriteBank(out)) return false;
    for (const media::AudioFile& file : media::SpeechFiles())
        if (!out.WriteBytes(file.path, SpeechWav(file))) return false;
    const std::vector<media::AudioFile>& tracks = media::MusicTracks();
    // A track's position in the list chooses its melody, so reordering the list changes which file
    // gets which tune.
    for (size_t t = 0; t < tracks.size(); ++t)
        if (!out.WriteBytes(tracks[t].path, TrackWav(static_cast<int>(t), tracks[t].format))) return false;
    return true;
}
