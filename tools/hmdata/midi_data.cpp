// "data\sfx\songs\theme.mid": two bars of our own tune in 4/4 at 120 beats a
// minute, a melody over a bass line, for the system library's MIDI player.
#include <vector>

#include "platform/midi/midi_file.h"
#include "tools/hmdata/data_out.h"

namespace {

constexpr uint16_t kTicksPerQuarter = 96;

struct Note {
    uint8_t key;
    uint16_t eighths;  // length in eighths
};

std::vector<midi::MidiEvent> Voice(uint8_t channel, uint8_t program, uint8_t velocity, const std::vector<Note>& notes)
{
    std::vector<midi::MidiEvent> events;
    events.push_back({0, {static_cast<uint8_t>(0xC0 | channel), program}});
    for (const Note& n : notes) {
        events.push_back({0, {static_cast<uint8_t>(0x90 | channel), n.key, velocity}});
        events.push_back({static_cast<uint32_t>(n.eighths * kTicksPerQuarter / 2),
                          {static_cast<uint8_t>(0x80 | channel), n.key, 0}});
    }
    return events;
}

std::vector<uint8_t> Theme()
{
    // Tempo 500000 microseconds a quarter; time signature 4/4.
    std::vector<midi::MidiEvent> conductor = {
        {0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
        {0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}},
    };
    // Sixteen eighths each: two bars.
    const std::vector<Note> melody = {{67, 2}, {69, 2}, {71, 2}, {74, 2}, {72, 3}, {71, 1}, {69, 2},
                                      {67, 2}};
    const std::vector<Note> bass = {{43, 4}, {48, 4}, {50, 4}, {43, 4}};
    return midi::MakeMidiFile(kTicksPerQuarter, {conductor, Voice(0, 73, 96, melody), Voice(1, 32, 80, bass)});
}

}  // namespace

bool WriteMidi(const DataOut& out)
{
    return out.WriteBytes("data\\sfx\\songs\\theme.mid", Theme());
}
