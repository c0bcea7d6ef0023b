#pragma once
// Standard MIDI files: checked from end to end before anything plays them,
// and written for the generated data set.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace midi {

// More tracks than any piece of game music needs; the synthesizer's own limit lies above.
inline constexpr unsigned kMaxTracks = 64;

struct MidiFileInfo {
    unsigned format = 0;  // 0 one track, 1 simultaneous tracks, 2 independent ones
    unsigned tracks = 0;
    int division = 0;     // ticks per quarter note, or negative: SMPTE frames
    uint32_t lengthMs = 0;  // until the last track ends, after every tempo change
};

// False with a reason when the bytes are not a complete, well-formed file:
// short, a chunk that claims more than there is, too many or too few tracks,
// or an event that runs past its track. Nothing is read past `size`.
bool ParseMidiFile(const uint8_t* bytes, size_t size, MidiFileInfo& info, std::string& error);

struct MidiEvent {
    uint32_t delta = 0;          // ticks after the previous event of the track
    std::vector<uint8_t> bytes;  // status byte and data (a meta event: 0xFF, type, data)
};

// A format 1 file of the given tracks; each gets its end-of-track event.
std::vector<uint8_t> MakeMidiFile(uint16_t division, const std::vector<std::vector<MidiEvent>>& tracks);

}  // namespace midi
