// A font file read as the interface loads its fonts; a line with every markup is drawn.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/canvas.h"
#include "fuzz/support/fuzz_session.h"
#include "sys/sys_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteScratchFile(data, size, "input.fnt");
    SYS_FONT font;
    font.Load(path.c_str());
    fuzz::Canvas canvas;
    static const char kLine[] = "Hearthmoor ~1|<tag>\xe4\xf6\xfc\xdf 0123456789 \x01\xff";
    font.DrawTextEx(canvas.surface, 10, 10, kLine, 7, 12, false);
    font.DrawTextEx(canvas.surface, 630, 470, kLine, 7, 12, true);
    int x = 10, y = 40;
    font.DrawToTag(canvas.surface, 10, x, y, kLine);
    return 0;
}
