#pragma once
// A small in-game GUI for the play room's tests: a font whose glyphs are single pixels of
// one colour per character (so a drawn text reads back from the surface), a screen with
// that font in every style, and a GUI sprite list of plain rectangles.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/resources/gui_resources.h"
#include "game/resources/sprite_list.h"
#include "game/resources/text_library.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_font.h"

namespace playtest {

inline constexpr char kGlyphs[] = "-0123456789%/OXabcdefghijklmnopqrstuvwxyz";
inline constexpr uint8_t kGlyphBase = 100;
inline constexpr uint8_t kTextColour = 60;

inline uint8_t GlyphColour(char c) { return static_cast<uint8_t>(kGlyphBase + (std::strchr(kGlyphs, c) - kGlyphs)); }

// Every glyph pixel of the surface inside the box, row by row, as characters; text colour
// pixels read as '#'.
inline std::string ReadText(const SYS_SURFACE& s, const SYS_RECT& box)
{
    std::string out;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            const uint8_t p = s.bits[x + y * s.pitch];
            if (p == kTextColour) out += '#';
            else if (p >= kGlyphBase && p < kGlyphBase + sizeof kGlyphs - 1) out += kGlyphs[p - kGlyphBase];
        }
    return out;
}

struct Frame {
    Frame(int w, int h) : pixels(size_t(w) * h)
    {
        surface.width = uint16_t(w);
        surface.height = uint16_t(h);
        surface.pitch = uint16_t(w);
        surface.bits = pixels.data();
    }
    int Count(uint8_t colour) const
    {
        int n = 0;
        for (uint8_t p : pixels) n += p == colour;
        return n;
    }
    // Pixels that are not 0 outside the box.
    int OutsideBox(const SYS_RECT& box) const
    {
        int n = 0;
        for (int y = 0; y < surface.height; ++y)
            for (int x = 0; x < surface.width; ++x)
                if (pixels[x + y * surface.pitch] && !box.Contains(x, y)) ++n;
        return n;
    }
    std::vector<uint8_t> pixels;
    SYS_SURFACE surface;
};

class Gui {
public:
    explicit Gui(int w = 320, int h = 240)
    {
        font.InitEmpty(1, 1, 1);
        for (const char* c = kGlyphs; *c; ++c) {
            SYS_BITMAP glyph;
            const uint8_t colour = GlyphColour(*c);
            glyph.Create(1, 1, &colour);
            font.SetGlyph(static_cast<uint8_t>(*c), glyph);
            glyph.Free();
        }
        screen.Create(0, 0, w, h);
        screen.root->panelFlags = SYS_PANEL_TRANSPARENT;
        SYS_TEXT_STYLE style;
        style.font = &font;
        style.plain = 1;
        style.text = kTextColour;
        style.light = kTextColour;
        style.dark = kTextColour;
        for (uint32_t i = 0; i < 8; ++i) screen.SetTextStyle(i, style);
        sprites.Resize(600);
        ::Gui::SetSpriteList(&sprites);
        texts.Resize(200);
        ::Gui::SetTextLibrary(&texts);
    }
    ~Gui()
    {
        ::Gui::SetSpriteList(nullptr);
        ::Gui::SetTextLibrary(nullptr);
    }
    void SetSprite(uint32_t n, int w, int h, uint8_t colour)
    {
        std::vector<uint8_t> px(size_t(w) * h, colour);
        SYS_BITMAP b;
        b.Create(w, h, px.data());
        sprites.SetImage(n, b);
        b.Free();
    }
    // A texture whose pixel value is its column mod 200 + 1 (0 is transparent to nothing here).
    void SetTexture(uint32_t n, int w, int h)
    {
        std::vector<uint8_t> px(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[x + y * w] = uint8_t(1 + (x + y) % 50);
        SYS_BITMAP b;
        b.Create(w, h, px.data());
        sprites.SetImage(n, b);
        b.Free();
        screen.TextStyle(0)->extra = sprites.Get(n);
    }

    SYS_FONT font;
    SYS_GUI_SCREEN screen;
    SpriteList sprites;
    TextLibrary texts;
};

}  // namespace playtest
