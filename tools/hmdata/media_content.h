#pragma once
// Every sound, voice, music track and video of the generated data set, with its format and
// length: the generators make the files from this table and the tests check them against it.

#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct AudioFormat {
    int rate = 0;
    int channels = 0;
    int bits = 0;         // 8 or 16 for PCM, 4 for IMA ADPCM
    uint32_t frames = 0;  // sample frames
};

// One effect sample of "data\sfx\sounds.dat".
struct EffectSample {
    uint16_t sampleId;
    AudioFormat format;
};

// One sound id of the bank and the sample index it plays.
struct EffectSound {
    uint16_t sampleIndex;
    int32_t volume;        // percent
    bool varyVolume;
    uint16_t volumeRange;
};

struct AudioFile {
    std::string path;  // game path
    AudioFormat format;
};

struct VideoFile {
    const char* name;  // "data\gfx\video\<name>.avi"
    int width;
    int height;
    uint32_t frames;
    AudioFormat audio;
    std::string path() const;
};

inline constexpr uint16_t kBankCapacity = 128;
inline constexpr int kFramesPerSecond = 15;
inline constexpr int kBarBlocks = 16;
inline constexpr int kBarRows = 8;

const std::vector<EffectSample>& EffectSamples();
// Sound ids 0..79 in order.
const std::vector<EffectSound>& EffectSounds();
// Unit voices, citizen voices, briefings and attack warnings.
const std::vector<AudioFile>& SpeechFiles();
const std::vector<AudioFile>& MusicTracks();
const std::vector<VideoFile>& Videos();

// The pitch in Hz that a speech file's voice speaks at (one per folder).
int SpeechPitch(const std::string& path);

}  // namespace media
