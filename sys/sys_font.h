#pragma once
// Bitmap font: one optional glyph per byte value. Texts share a small markup: "|"
// starts a new line, "~" draws the next glyph in the highlight colour, and where asked
// tags from "<" to ">" are skipped when measuring.

#include <cstdint>

class SYS_BITMAP;
class SYS_FILE;
struct SYS_SURFACE;

class SYS_FONT {
public:
    // Stored form: height, space width, extra advance, 256 presence bytes, glyphs.
    static constexpr uint32_t kHeaderSize = 264;
    // A stored extra advance beyond this reads as the limit.
    static constexpr int32_t kMaxExtraAdvance = 4096;

    SYS_FONT() = default;
    ~SYS_FONT() { Free(); }
    SYS_FONT(const SYS_FONT&) = delete;
    SYS_FONT& operator=(const SYS_FONT&) = delete;

    int Load(const char* path);
    // A missing or short file reads as what it holds: missing glyphs, zero sizes.
    int Read(SYS_FILE& file);
    // 1 when everything was written; glyphs without pixels are stored as absent.
    int Write(SYS_FILE& file) const;
    void Reload(SYS_FILE& file);
    void Free();
    void ClearGlyphs();
    void InitEmpty(uint16_t height, int32_t extra_advance, uint16_t space_width);
    int SetGlyph(uint8_t code, const SYS_BITMAP& bitmap);

    void DrawTextEx(SYS_SURFACE& surface, int x, int y, const char* text, uint8_t colour,
                    uint8_t highlight, bool single_line) const;
    void DrawText(SYS_SURFACE& surface, int x, int y, const char* text) const;
    void DrawTextColour(SYS_SURFACE& surface, int x, int y, const char* text, uint8_t colour) const;
    void DrawPlain(SYS_SURFACE& surface, int x, int y, const char* text) const;
    // Draws up to the end or the next "<"; returns the bytes consumed.
    int DrawToTag(SYS_SURFACE& surface, int left_x, int& x, int& y, const char* text) const;

    // Width of the first line of the text (or of its first `count` bytes).
    uint16_t TextWidth(const char* text, int count, bool skip_tags) const;
    int LineHeight() const { return height_ * 4 / 3; }
    int CharWidth(uint8_t code) const;
    // Bytes that fit in the width; up to and including a "|"; -1 when all of it fits.
    int CharsInWidth(int width, const char* text) const;
    // A copy with "|" before every word that would pass the width; the caller frees it
    // with SYS_MemFree. Null without a text or memory.
    char* WordWrap(const char* text, int width, bool skip_tags) const;

    SYS_BITMAP* Glyph(uint8_t code) const { return glyphs_[code]; }
    uint16_t Height() const { return height_; }
    void SetHeight(uint16_t height) { height_ = height; }
    uint16_t SpaceWidth() const { return space_width_; }
    int32_t ExtraAdvance() const { return extra_advance_; }

private:
    int GlyphAdvance(uint8_t code) const;

    uint16_t space_width_ = 0;
    uint16_t height_ = 0;
    int32_t extra_advance_ = 0;
    SYS_BITMAP* glyphs_[256] = {};  // owned
};
