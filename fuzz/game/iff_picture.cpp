// An IFF picture read as the menus and the map view read theirs, plain and scrambled, with its
// palette; the picture is drawn.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/support/canvas.h"
#include "fuzz/support/fuzz_session.h"
#include "game/resources/picture_formats.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteScratchFile(data, size, "input.lbm");
    fuzz::Canvas canvas;
    for (bool descramble : {false, true}) {
        std::unique_ptr<SYS_BITMAP> picture(LoadIffBitmap(path.c_str(), descramble));
        if (picture) picture->Draw(canvas.surface, 0, 0);
    }
    SYS_PALETTE palette;
    LoadIffPalette(path.c_str(), palette);
    return 0;
}
