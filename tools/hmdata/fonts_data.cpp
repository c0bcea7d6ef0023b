// Renders every font the game and the menus load into "data/gfx/fonts/*.fnt". Each glyph
// is a cell as wide as its advance and as high as the font, so the pen moves by glyph
// widths alone; coverage is cut into a few palette colours per font.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <vector>

#include "sys/sys_bitmap.h"
#include "sys/sys_file.h"
#include "sys/sys_font.h"
#include "tools/hmdata/data_out.h"

namespace {

const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu/";

enum class Look {
    kPlain,     // ink with a softer edge colour
    kShadow,    // plus a shadow one pixel down and right
    kOutline,   // plus a one-pixel ring around the ink
    kGradient,  // ink colour running down the rows, with a shadow
};

struct FontRecipe {
    const char* name;
    const char* face;
    int pixels;
    Look look;
    uint8_t ink;    // first colour of the ramp for gradients
    uint8_t edge;
    uint8_t shade;  // shadow or ring
    int32_t extra_advance;
};

// Sizes by role: small print for the in-game panels, large faces for menu buttons,
// headings and the result screen.
const FontRecipe kFonts[] = {
    {"game", "DejaVuSans.ttf", 11, Look::kPlain, 250, 249, 0, 0},
    {"mini", "DejaVuSans.ttf", 9, Look::kPlain, 250, 249, 0, 0},
    {"antiqua", "DejaVuSerif.ttf", 13, Look::kPlain, 40, 41, 0, 0},
    {"outline", "DejaVuSans-Bold.ttf", 13, Look::kOutline, 250, 248, 16, 1},
    {"grey", "DejaVuSans.ttf", 12, Look::kShadow, 248, 247, 16, 0},
    {"metal", "DejaVuSans-Bold.ttf", 14, Look::kGradient, 244, 243, 16, 0},
    {"maina", "DejaVuSerif-Bold.ttf", 17, Look::kShadow, 53, 208, 239, 1},
    {"mainb", "DejaVuSerif-Bold.ttf", 16, Look::kShadow, 53, 208, 239, 0},
    {"won", "DejaVuSerif-Bold.ttf", 28, Look::kOutline, 232, 231, 16, 1},
    {"briefing", "DejaVuSerif.ttf", 13, Look::kPlain, 250, 249, 0, 0},
    {"mainmapgold", "DejaVuSerif-Bold.ttf", 14, Look::kGradient, 228, 227, 16, 0},
    {"hrtlobby0", "DejaVuSans.ttf", 11, Look::kPlain, 250, 249, 0, 0},
    {"hrtlobby1", "DejaVuSans-Bold.ttf", 11, Look::kPlain, 250, 249, 0, 0},
    {"hrtlobby2", "DejaVuSans.ttf", 10, Look::kPlain, 232, 231, 0, 0},
    {"hrtlobby3", "DejaVuSans-Bold.ttf", 12, Look::kShadow, 232, 231, 16, 0},
    {"hrtlobby4", "DejaVuSansCondensed.ttf", 11, Look::kPlain, 248, 247, 0, 0},
};

// Printable ASCII, the code page 1252 letters and signs above it, and the euro sign.
std::vector<std::pair<uint8_t, uint32_t>> CharacterSet()
{
    std::vector<std::pair<uint8_t, uint32_t>> set;
    for (uint32_t c = 0x21; c <= 0x7E; ++c) set.emplace_back(static_cast<uint8_t>(c), c);
    const std::pair<uint8_t, uint32_t> high[] = {
        {0x80, 0x20AC}, {0x8A, 0x0160}, {0x8C, 0x0152}, {0x8E, 0x017D},
        {0x9A, 0x0161}, {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178},
    };
    for (const auto& entry : high) set.push_back(entry);
    for (uint32_t c = 0xA1; c <= 0xFF; ++c) {
        if (c != 0xAD) set.emplace_back(static_cast<uint8_t>(c), c);  // no soft hyphen
    }
    return set;
}

// How far the look reaches past the ink, to the right and down.
int Margin(Look look)
{
    switch (look) {
    case Look::kOutline: return 2;
    case Look::kShadow:
    case Look::kGradient: return 1;
    case Look::kPlain: break;
    }
    return 0;
}

constexpr int kMonoPixels = 13;

uint8_t Coverage(const FT_Bitmap& bitmap, unsigned row, unsigned col)
{
    const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (line[col / 8] & (0x80 >> (col % 8))) ? 255 : 0;
    return line[col];
}

class Renderer {
public:
    Renderer(FT_Face face, const FontRecipe& recipe) : face_(face), recipe_(recipe)
    {
        ascender_ = static_cast<int>(face->size->metrics.ascender >> 6);
        descender_ = static_cast<int>(-(face->size->metrics.descender >> 6));
        height_ = ascender_ + descender_ + Margin(recipe.look);
    }

    int height() const { return height_; }

    int Advance(uint32_t unicode)
    {
        if (FT_Load_Char(face_, unicode, FT_LOAD_DEFAULT) != 0) return 0;
        return static_cast<int>(face_->glyph->advance.x >> 6);
    }

    // The cell of one character, or false when the face cannot draw it.
    bool Render(uint32_t unicode, SYS_BITMAP& cell)
    {
        if (FT_Get_Char_Index(face_, unicode) == 0) return false;
        // Small print reads better hinted to whole pixels than as cut-down grey levels.
        const FT_Int32 flags = recipe_.pixels <= kMonoPixels ? FT_LOAD_RENDER | FT_LOAD_TARGET_MONO : FT_LOAD_RENDER;
        if (FT_Load_Char(face_, unicode, flags) != 0) return false;
        const FT_GlyphSlot slot = face_->glyph;
        const int inset = recipe_.look == Look::kOutline ? 1 : 0;
        const int width = static_cast<int>(slot->advance.x >> 6) + Margin(recipe_.look);
        if (width <= 0 || height_ <= 0) return false;

        std::vector<uint8_t> coverage(static_cast<size_t>(width) * height_, 0);
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int x = slot->bitmap_left + static_cast<int>(col) + inset;
                const int y = ascender_ - slot->bitmap_top + static_cast<int>(row) + inset;
                if (x < 0 || y < 0 || x >= width || y >= height_) continue;
                coverage[static_cast<size_t>(y) * width + x] = Coverage(bitmap, row, col);
            }
        }
        std::vector<uint8_t> pixels = Colour(coverage, width);
        cell.Create(width, height_, pixels.data());
        return cell.HasPixels();
    }

private:
    uint8_t InkAt(int row) const
    {
        if (recipe_.look != Look::kGradient) return recipe_.ink;
        // Four bands from the top: a metal or gold sheen.
        const int band = row * 4 / (height_ > 0 ? height_ : 1);
        return static_cast<uint8_t>(recipe_.ink + band);
    }

    std::vector<uint8_t> Colour(const std::vector<uint8_t>& coverage, int width) const
    {
        std::vector<uint8_t> pixels(coverage.size(), 0);
        auto ink_at = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < width && y < height_ &&
                   coverage[static_cast<size_t>(y) * width + x] >= 96;
        };
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t c = coverage[static_cast<size_t>(y) * width + x];
                uint8_t& p = pixels[static_cast<size_t>(y) * width + x];
                if (c >= 144) {
                    p = InkAt(y);
                } else if (c >= 96) {
                    p = recipe_.edge;
                } else if (recipe_.look == Look::kOutline) {
                    for (int oy = -1; oy <= 1 && p == 0; ++oy) {
                        for (int ox = -1; ox <= 1; ++ox) {
                            if (ink_at(x + ox, y + oy)) {
                                p = recipe_.shade;
                                break;
                            }
                        }
                    }
                } else if ((recipe_.look == Look::kShadow || recipe_.look == Look::kGradient) &&
                           ink_at(x - 1, y - 1)) {
                    p = recipe_.shade;
                }
            }
        }
        return pixels;
    }

    FT_Face face_;
    const FontRecipe& recipe_;
    int ascender_ = 0;
    int descender_ = 0;
    int height_ = 0;
};

bool WriteFont(FT_Library library, const FontRecipe& recipe, const DataOut& out)
{
    const std::string game_path = std::string("data\\gfx\\fonts\\") + recipe.name + ".fnt";
    const std::string face_path = std::string(kFontFolder) + recipe.face;
    FT_Face face = nullptr;
    if (FT_New_Face(library, face_path.c_str(), 0, &face) != 0) {
        return DataOut::Fail(game_path, "cannot open the font " + face_path);
    }
    bool ok = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(recipe.pixels)) == 0;
    if (!ok) DataOut::Fail(game_path, "cannot set the size");
    SYS_FONT font;
    if (ok) {
        Renderer renderer(face, recipe);
        font.InitEmpty(static_cast<uint16_t>(renderer.height()), recipe.extra_advance,
                       static_cast<uint16_t>(renderer.Advance(' ')));
        for (const auto& [code, unicode] : CharacterSet()) {
            SYS_BITMAP cell;
            if (renderer.Render(unicode, cell)) font.SetGlyph(code, cell);
            cell.Free();
        }
        ok = out.WriteFile(game_path, [&](SYS_FILE& file) { return font.Write(file) == 1; });
    }
    font.Free();
    FT_Done_Face(face);
    return ok;
}

}  // namespace

bool WriteFonts(const DataOut& out)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return DataOut::Fail("data\\gfx\\fonts", "FreeType does not start");
    bool ok = true;
    for (const FontRecipe& recipe : kFonts) ok = WriteFont(library, recipe, out) && ok;
    FT_Done_FreeType(library);
    return ok;
}
