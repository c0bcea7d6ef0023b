#pragma once
// A MIDI file rendered by a software synthesizer (FluidSynth with a General
// MIDI sound font) into the audio layer's stream frames, so MIDI music plays
// through the one mixer and stays silent and timed on the headless backend.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/stream_source.h"
#include "platform/midi/midi_file.h"

namespace midi {

// The sound font: HEARTHMOOR_SOUNDFONT when set, else the first General MIDI
// font of the system's sound font folder. Empty when there is none; the
// music then plays silently for its length.
std::string FindSoundFont();

class MidiSynth final : public audio::StreamSource {
public:
    // Null with a reason when the file is damaged or the synthesizer cannot start.
    static std::unique_ptr<MidiSynth> Open(std::vector<uint8_t> file, int outputRate, std::string& error);
    ~MidiSynth() override;
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    size_t Read(int16_t* out, size_t frames) override;
    bool AtEnd() const override;
    bool Rewind() override;

    const MidiFileInfo& info() const { return info_; }

private:
    MidiSynth() = default;
    bool StartPlayer();

    struct Engine;
    std::unique_ptr<Engine> engine_;
    std::vector<uint8_t> file_;
    MidiFileInfo info_;
    uint64_t framesLeft_ = 0;
    int outputRate_ = 0;
    bool ended_ = false;
};

}  // namespace midi
