// A sprite list file read as the game loads its ".rx" files; every image is drawn and made a
// shape mask, as the views and the world use them.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/canvas.h"
#include "fuzz/support/fuzz_session.h"
#include "game/resources/sprite_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteScratchFile(data, size, "input.rx");
    SpriteList list;
    list.LoadFile(path.c_str());
    fuzz::Canvas canvas;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (const SYS_BITMAP* image = list.Get(i)) {
            image->Draw(canvas.surface, 20, 20);
            image->Draw(canvas.surface, -5, 470);
        }
        list.Mask(i);
    }
    return 0;
}
