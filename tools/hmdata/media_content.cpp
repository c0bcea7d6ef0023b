/*
 * Lays out which speech, effect, music and video files the data set has, and the format and length
 * of each; no sound or picture is made here. Every list is built on the first call of its
 * function, kept in a static and handed out by const reference, so callers share one copy. Nothing
 * is random: speech lengths and pitches come from a hash of the path, the rest from tables and
 * simple arithmetic, so each run gives the same lists. Renaming a speech file therefore changes
 * its length too.
 */
#include "tools/hmdata/media_content.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "game/sound/unit_speech.h"

namespace media {

namespace {

// The voices hold nothing above 1.2 kHz.
constexpr int kSpeechRate = 8000;
// There are fewer samples than sounds, so EffectSounds has to use some samples twice.
constexpr int kEffectSamples = 72;
constexpr int kEffectSounds = 80;
const char* const kVoicedFolders[] = {"militia",  "axeman",  "swordman", "bowman",   "crossbow",
                                      "lanceman", "pikeman", "cavalry",  "thornmen", "barbarian"};
const char* const kWarnings[] = {"UNITS00", "UNITS01", "TOWN00", "TOWN01", "CITIZ00", "CITIZ01"};
constexpr int kHalve = 7;

// The 32-bit FNV-1a hash over lower-cased bytes, so spellings that differ only in case hash alike.
// The multiplication is meant to wrap.
uint32_t NameHash(const std::string& text)
{
    uint32_t h = 2166136261u;
    for (char c : text) h = (h ^ static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(c)))) * 16777619u;
    return h;
}

std::string Lower(std::string text)
{
    // The cast matters: tolower is undefined for a negative char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

AudioFormat SpeechFormat(const std::string& path)
{
    // Gives 300 to 800 ms, which at 8000 Hz is 2400 to 6400 samples.
    const uint32_t ms = 300 + NameHash(path) % 501;
    return {kSpeechRate, 1, 8, kSpeechRate * ms / 1000};
}

AudioFormat VideoAudio(uint32_t frames, int rate, int channels, int bits)
{
    // The sound lasts as long as the frames do. Multiplying before dividing avoids rounding the
    // samples per frame.
    return {rate, channels, bits, static_cast<uint32_t>(rate) * frames / kFramesPerSecond};
}

std::vector<AudioFile> MakeSpeechFiles()
{
    std::vector<std::string> paths;
    for (const char* folder : kVoicedFolders)
        for (int kind = 0; kind < speech::kKinds; ++kind)
            for (int variant = 0; variant < 2; ++variant)
                if (!(std::string(folder) == "barbarian" && kind == kHalve))
                    paths.push_back(speech::VariantFilePath(folder, kind, variant));
    for (int type = 0; type < speech::kCitizenTypes; ++type)
        for (int kind = 0; kind < 2; ++kind) paths.push_back(speech::SpeechFilePath(speech::CitizenStem(type, kind)));
    char stem[32];
    // Missions up to 20 are padded to two digits, as in Miss01; those from 101 on need no padding.
    for (int m = 1; m <= 20; ++m) {
        std::snprintf(stem, sizeof stem, "briefing\\Miss%02d", m);
        paths.push_back(speech::SpeechFilePath(stem));
    }
    for (int m = 101; m <= 114; ++m) {
        std::snprintf(stem, sizeof stem, "briefing\\Miss%d", m);
        paths.push_back(speech::SpeechFilePath(stem));
    }
    for (const char* warning : kWarnings) paths.push_back(speech::SpeechFilePath(warning));

    // The same file may be named by a citizen stem and a soldier variant in another case.
    std::set<std::string> seen;
    std::vector<AudioFile> files;
    // A copy, because the start of the path is overwritten. The replacement doesn't check what it
    // overwrites, so every path must begin with that folder.
    for (std::string path : paths) {
        // One spelling of the folders for the whole data set (the game finds any case).
        path.replace(0, std::string("Data\\Sfx\\Speech").size(), "data\\sfx\\speech");
        // The first spelling met is kept, so the order in which paths were gathered decides
        // between two cases of one name. The format is the same either way, as the hash ignores
        // case.
        if (seen.insert(Lower(path)).second) files.push_back({path, SpeechFormat(path)});
    }
    return files;
}

}  // namespace

std::string VideoFile::path() const { return std::string("data\\gfx\\video\\") + name + ".avi"; }

const std::vector<EffectSample>& EffectSamples()
{
    static const std::vector<EffectSample> samples = [] {
        std::vector<EffectSample> list;
        for (int i = 0; i < kEffectSamples; ++i) {
            const int rate = i % 3 == 0 ? 11025 : 22050;
            // Spreads the lengths over 50 to 600 ms: i = 1 gives 87, and i = 15 wraps round (555 %
            // 551 = 4) to 54.
            const uint32_t ms = 50 + static_cast<uint32_t>(i * 37) % 551;
            list.push_back({static_cast<uint16_t>(1000 + i), {rate, 1, i % 2 ? 8 : 16, rate * ms / 1000}});
        }
        return list;
    }();
    return samples;
}

const std::vector<EffectSound>& EffectSounds()
{
    static const std::vector<EffectSound> sounds = [] {
        std::vector<EffectSound> list;
        for (int id = 0; id < kEffectSounds; ++id) {
            // The last ids reuse earlier samples; every tenth varies its volume.
            const uint16_t sample = static_cast<uint16_t>(id < kEffectSamples ? id : (id - kEffectSamples) * 5);
            // Ids 6, 13, 20 and so on are quieter. The two patterns are independent, so id 13 is
            // both quieter and varied.
            const int32_t volume = id % 7 == 6 ? 70 : 100;
            const bool vary = id % 10 == 3;
            list.push_back({sample, volume, vary, static_cast<uint16_t>(vary ? 15 : 0)});
        }
        return list;
    }();
    return sounds;
}

const std::vector<AudioFile>& SpeechFiles()
{
    static const std::vector<AudioFile> files = MakeSpeechFiles();
    return files;
}

const std::vector<AudioFile>& MusicTracks()
{
    static const std::vector<AudioFile> tracks = [] {
        std::vector<AudioFile> list;
        char path[64];
        for (int t = 0; t < 5; ++t) {
            std::snprintf(path, sizeof path, "data\\sfx\\songs\\track_%02d.sng", t);
            // Each track is half a second longer than the last, from 8 s (176400 samples) to 10 s
            // (220500).
            list.push_back({path, {22050, 1, 4, 22050u * (16 + static_cast<uint32_t>(t)) / 2}});
        }
        return list;
    }();
    return tracks;
}

const std::vector<VideoFile>& Videos()
{
    static const std::vector<VideoFile> videos = [] {
        struct Entry {
            const char* name;
            uint32_t frames;
        };
        const Entry entries[] = {{"publish", 30}, {"Intro", 45}, {"lost", 30},  {"victory", 36},
                                 {"M1", 27},      {"M2", 28},    {"M5", 33},    {"M6", 34},
                                 {"M20", 40},     {"OUTRO", 45}, {"OUTRONEW", 42}};
        std::vector<VideoFile> list;
        // The logo stands apart from the table because its picture height, sample rate, channels
        // and bits all differ from the other videos.
        list.push_back({"HRTLOGO", 640, 160, 24, VideoAudio(24, 11025, 2, 8)});
        for (const Entry& e : entries) list.push_back({e.name, 640, 200, e.frames, VideoAudio(e.frames, 22050, 1, 16)});
        return list;
    }();
    return videos;
}

int SpeechPitch(const std::string& path)
{
    const std::string lower = Lower(path);
    const size_t folder_end = lower.rfind('\\');
    // Only the folder is hashed, so all files in one folder share a pitch between 110 and 269.
    // Without a backslash the whole name is used.
    return 110 + static_cast<int>(NameHash(lower.substr(0, folder_end)) % 160);
}

}  // namespace media
