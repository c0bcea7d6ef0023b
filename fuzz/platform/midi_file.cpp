// A MIDI file checked as the music player checks a song before it plays it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/midi/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    midi::MidiFileInfo info;
    std::string error;
    midi::ParseMidiFile(data, size, info, error);
    return 0;
}
