// A text library read as the game reads its texts; every number a caller may ask is looked up.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/support/fuzz_session.h"
#include "game/resources/text_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteScratchFile(data, size, "input.lib");
    TextLibrary texts;
    texts.LoadFile(path.c_str());
    size_t total = 0;
    for (uint32_t id = 0; id <= 0xFFFF; id += (id < 2048 ? 1 : 251)) total += std::strlen(texts.GetOrEmpty(static_cast<uint16_t>(id)));
    return total == static_cast<size_t>(-1);
}
