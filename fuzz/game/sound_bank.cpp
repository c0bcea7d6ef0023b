// The sound bank "sounds.dat" read as the sound system reads it at start.
#include <cstddef>
#include <cstdint>

#include "game/sound/sound_system.h"
#include "sys/byte_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SoundSystem sounds("");
    ByteReader in(data, size);
    sounds.Read(in);
    return 0;
}
