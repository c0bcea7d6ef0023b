/*
 * Plays a MIDI file through FluidSynth as interleaved 16-bit stereo frames. Open checks the file
 * with ParseMidiFile, sets up settings, synthesizer and sound font, and calls StartPlayer, which
 * Rewind uses again. StartPlayer turns the parsed length into a number of frames; Read renders and
 * counts them down. That countdown, not the state of FluidSynth's player, decides when the music
 * has ended.
 */
#include "platform/midi/midi_synth.h"

#include <fluidsynth.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace midi {

namespace {

constexpr const char* kSoundFontFolder = "/usr/share/sounds/sf2";
constexpr const char* kSoundFonts[] = {"default-GM.sf2", "TimGM6mb.sf2", "FluidR3_GM.sf2"};
constexpr size_t kRenderChunk = 256;
// The last notes ring out this long after the file's last event; the
// synthesizer's own player would wait two seconds more.
constexpr uint64_t kReleaseMs = 200;

// The synthesizer's own messages would only repeat what our errors say.
void QuietSynthesizerLog()
{
    // The log functions belong to the whole process, not to one synthesizer, so setting them once
    // is enough.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

}  // namespace

// Owns the FluidSynth objects. The player uses the synthesizer and the synthesizer uses the
// settings, so they are deleted in that order. The null checks let Open give up halfway and leave
// the cleanup to the destructor.
struct MidiSynth::Engine {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;

    ~Engine()
    {
        if (player) {
            fluid_player_stop(player);
            delete_fluid_player(player);
        }
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

std::string FindSoundFont()
{
    // An empty variable counts as unset. A path given this way is returned without a look at
    // whether the file exists.
    if (const char* chosen = std::getenv("HEARTHMOOR_SOUNDFONT"); chosen && *chosen) return chosen;
    std::error_code ec;
    for (const char* name : kSoundFonts) {
        const std::filesystem::path path = std::filesystem::path(kSoundFontFolder) / name;
        // With the error code, a missing or unreadable folder counts as "no such font" and does
        // not throw.
        if (std::filesystem::is_regular_file(path, ec)) return path.string();
    }
    return {};
}

std::unique_ptr<MidiSynth> MidiSynth::Open(std::vector<uint8_t> file, int outputRate, std::string& error)
{
    std::unique_ptr<MidiSynth> synth(new MidiSynth);
    if (!ParseMidiFile(file.data(), file.size(), synth->info_, error)) return nullptr;
    if (outputRate <= 0) {
        error = "no sound output";
        return nullptr;
    }
    QuietSynthesizerLog();
    // Kept for the object's lifetime, because StartPlayer hands the bytes to a new player at every
    // start.
    synth->file_ = std::move(file);
    synth->outputRate_ = outputRate;
    auto engine = std::make_unique<Engine>();
    engine->settings = new_fluid_settings();
    if (!engine->settings) return error = "the synthesizer cannot start", nullptr;
    fluid_settings_setnum(engine->settings, "synth.sample-rate", outputRate);
    // The player follows the frames we render, not a clock of its own.
    fluid_settings_setstr(engine->settings, "player.timing-source", "sample");
    fluid_settings_setint(engine->settings, "synth.lock-memory", 0);
    fluid_settings_setint(engine->settings, "synth.cpu-cores", 1);
    engine->synth = new_fluid_synth(engine->settings);
    if (!engine->synth) return error = "the synthesizer cannot start", nullptr;
    const std::string font = FindSoundFont();
    if (!font.empty()) fluid_synth_sfload(engine->synth, font.c_str(), 1);
    // Must come before StartPlayer, which reaches the synthesizer through engine_.
    synth->engine_ = std::move(engine);
    if (!synth->StartPlayer()) return error = "the synthesizer refuses the file", nullptr;
    return synth;
}

MidiSynth::~MidiSynth() = default;

bool MidiSynth::StartPlayer()
{
    Engine& e = *engine_;
    if (e.player) {
        fluid_player_stop(e.player);
        delete_fluid_player(e.player);
        e.player = nullptr;
    }
    // Silences notes still sounding from an earlier pass and resets the channels, so a rewound
    // piece starts like a fresh one.
    fluid_synth_system_reset(e.synth);
    e.player = new_fluid_player(e.synth);
    if (!e.player) return false;
    if (fluid_player_add_mem(e.player, file_.data(), file_.size()) != FLUID_OK) return false;
    ended_ = false;
    // 64-bit arithmetic keeps long pieces from overflowing. A 10000 ms file at 44100 Hz gives
    // 10200 * 44100 / 1000 = 449820 frames.
    framesLeft_ = (info_.lengthMs + kReleaseMs) * static_cast<uint64_t>(outputRate_) / 1000;
    return fluid_player_play(e.player) == FLUID_OK;
}

size_t MidiSynth::Read(int16_t* out, size_t frames)
{
    size_t done = 0;
    while (done < frames && !ended_) {
        size_t chunk = frames - done < kRenderChunk ? frames - done : kRenderChunk;
        // Caps the last chunk at what remains, so the subtraction below cannot wrap.
        if (chunk > framesLeft_) chunk = static_cast<size_t>(framesLeft_);
        int16_t* at = out + done * 2;
        // Left and right go to the same buffer at offsets 0 and 1 with a step of 2, which
        // interleaves them.
        fluid_synth_write_s16(engine_->synth, static_cast<int>(chunk), at, 0, 2, at, 1, 2);
        done += chunk;
        framesLeft_ -= chunk;
        if (framesLeft_ == 0) ended_ = true;
    }
    return done;
}

bool MidiSynth::AtEnd() const
{
    // Turns true with the read that delivers the last frame, not with the one after it.
    return ended_;
}

bool MidiSynth::Rewind()
{
    return StartPlayer();
}

}  // namespace midi
