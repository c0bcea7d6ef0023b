/*
 * Draws, measures and wraps text with up to 256 glyph bitmaps, looked up directly by byte value.
 * The font owns its glyphs: Read and SetGlyph allocate them, and Free must release them before the
 * table is filled from a file again. Drawing and measuring take their pen steps from the same
 * GlyphAdvance and space width, so a measured width matches what is drawn. Markup depends on the
 * method: "|" breaks a line, "~" highlights the next glyph and "<...>" is a tag, but not every
 * method honours all three.
 */
#include "sys/sys_font.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "sys/byte_io.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_file.h"
#include "sys/sys_memory.h"
#include "sys/sys_surface.h"

namespace {

// A plain char may be signed; without this, codes from 128 up would become negative table indexes.
uint8_t Byte(char c) { return static_cast<uint8_t>(c); }

// A word runs to the next space or line break; a tag inside it is taken whole.
size_t WordEnd(const char* text, size_t length, size_t start, bool skip_tags)
{
    size_t end = start;
    while (end < length && text[end] != ' ' && text[end] != '|') {
        // Spaces inside a tag do not end the word: in "<a b>cd ef" the word ends at index 7, after
        // "cd". A tag that is never closed takes the rest of the text.
        if (skip_tags && text[end] == '<') {
            while (end < length && text[end] != '>') ++end;
            if (end < length) ++end;
        } else {
            ++end;
        }
    }
    return end;
}

// The text with a "|" put before every word that would pass the width.
std::string WrapLines(const SYS_FONT& font, const char* text, size_t length, int width, bool skip_tags)
{
    std::string out;
    int line_width = 0;
    size_t i = 0;
    while (i < length) {
        // Spaces are copied without a width check, so they may run past the edge; the next word
        // then takes the break.
        if (text[i] == ' ') {
            out.push_back(' ');
            line_width += font.CharWidth(' ');
            ++i;
            continue;
        }
        if (text[i] == '|') {
            out.push_back('|');
            line_width = 0;
            ++i;
            continue;
        }
        const size_t end = WordEnd(text, length, i, skip_tags);
        // The count is at least 1 here, which matters because TextWidth reads a count of 0 as the
        // whole text.
        const int word_width = font.TextWidth(text + i, static_cast<int>(end - i), skip_tags);
        // With a width of 50, words of 30 and a space of 5, the second word would reach 65, so
        // "aaa bbb" becomes "aaa |bbb" and the new line starts at 30. A word wider than the limit
        // is never split, only put on its own line.
        if (line_width + word_width > width) {
            out.push_back('|');
            line_width = 0;
        }
        line_width += word_width;
        out.append(text + i, end - i);
        i = end;
    }
    return out;
}

// Room for a "|" before every word, as callers may expect of the block.
char* CopyToBlock(const std::string& wrapped, size_t length)
{
    // Each word has at least one character and gains at most one "|", so twice the length is
    // enough. A text of 10 characters gets 21 bytes even if no break was added.
    const size_t capacity = std::max(wrapped.size(), length * 2) + 1;
    char* result = static_cast<char*>(SYS_MemAlloc(static_cast<uint32_t>(capacity)));
    if (result == nullptr) return nullptr;
    std::memcpy(result, wrapped.data(), wrapped.size());
    result[wrapped.size()] = 0;
    return result;
}

}  // namespace

// The result is 1 even for a missing file: its header reads as zeros, which gives a font with no
// glyphs and no height.
int SYS_FONT::Load(const char* path)
{
    SYS_FILE file(path);
    Read(file);
    file.Close();
    return 1;
}

int SYS_FONT::Read(SYS_FILE& file)
{
    // The header holds height, space width, extra advance and 256 presence flags; the glyphs
    // follow in code order, one for each flag equal to 1.
    uint8_t header[kHeaderSize] = {};
    file.Read(header, kHeaderSize);
    ByteReader reader(header, sizeof(header));
    height_ = reader.U16();
    space_width_ = reader.U16();
    // A damaged advance would move the pen past any surface and wrap the sums of a line.
    extra_advance_ = std::clamp(reader.S32(), -kMaxExtraAdvance, kMaxExtraAdvance);
    uint8_t present[256];
    reader.Bytes(present, sizeof(present));

    // Once a glyph fails to read, the rest of the file is out of step: no more glyphs.
    bool readable = true;
    // The loop goes on after a failure so that the remaining slots are still set to null. Old
    // pointers are overwritten, not freed, so a font that holds glyphs needs Free first.
    for (int code = 0; code < 256; ++code) {
        glyphs_[code] = nullptr;
        if (present[code] != 1 || !readable) continue;
        SYS_BITMAP* glyph = new (std::nothrow) SYS_BITMAP;
        if (glyph == nullptr || !glyph->Read(file) || !glyph->HasPixels()) {
            if (glyph != nullptr) {
                glyph->Free();
                delete glyph;
            }
            readable = false;
            continue;
        }
        glyphs_[code] = glyph;
    }
    return 1;
}

int SYS_FONT::Write(SYS_FILE& file) const
{
    ByteWriter header;
    header.U16(height_);
    header.U16(space_width_);
    header.S32(extra_advance_);
    // This test must match the one in the loop below: a flag without its glyph would put every
    // later glyph out of step in Read.
    for (const SYS_BITMAP* glyph : glyphs_) header.U8(glyph != nullptr && glyph->HasPixels() ? 1 : 0);
    int ok = file.Write(header.bytes().data(), static_cast<uint32_t>(header.size())) ? 1 : 0;
    for (const SYS_BITMAP* glyph : glyphs_) {
        // One failed glyph makes the result 0, but the others are still attempted.
        if (glyph != nullptr && glyph->HasPixels() && !glyph->Write(file)) ok = 0;
    }
    return ok;
}

void SYS_FONT::Reload(SYS_FILE& file)
{
    Free();
    Read(file);
}

void SYS_FONT::Free()
{
    for (SYS_BITMAP*& glyph : glyphs_) {
        if (glyph != nullptr) {
            // Free releases the pixels and delete only the object, so both are needed, in this
            // order.
            glyph->Free();
            delete glyph;
        }
    }
    ClearGlyphs();
}

// Only forgets the pointers; glyphs still owned must be released beforehand, as Free does.
void SYS_FONT::ClearGlyphs()
{
    for (SYS_BITMAP*& glyph : glyphs_) glyph = nullptr;
}

void SYS_FONT::InitEmpty(uint16_t height, int32_t extra_advance, uint16_t space_width)
{
    // With the table empty, an ordinary byte moves the pen by the extra advance alone until
    // SetGlyph fills its slot.
    Free();
    height_ = height;
    extra_advance_ = extra_advance;
    space_width_ = space_width;
}

int SYS_FONT::SetGlyph(uint8_t code, const SYS_BITMAP& bitmap)
{
    if (!bitmap.HasPixels()) return 0;
    // The copy is finished before the old glyph goes, so a failure leaves the slot unchanged, and
    // the source may even be the glyph now in that slot.
    SYS_BITMAP* copy = new (std::nothrow) SYS_BITMAP;
    if (copy == nullptr) return 0;
    copy->Create(bitmap.width, bitmap.height, bitmap.pixels);
    if (!copy->HasPixels()) {
        delete copy;
        return 0;
    }
    copy->xOffset = bitmap.xOffset;
    copy->yOffset = bitmap.yOffset;
    if (glyphs_[code] != nullptr) {
        glyphs_[code]->Free();
        delete glyphs_[code];
    }
    glyphs_[code] = copy;
    return 1;
}

int SYS_FONT::CharWidth(uint8_t code) const
{
    // Spaces never get the extra advance, neither here nor when drawn; for other codes
    // GlyphAdvance adds it.
    if (code == ' ') return space_width_;
    return glyphs_[code] != nullptr ? glyphs_[code]->width : 0;
}

// What a byte that is not markup adds: its glyph's width, if any, and the extra advance.
int SYS_FONT::GlyphAdvance(uint8_t code) const
{
    // With an extra advance of 1, a glyph 7 wide gives 8 and a code without a glyph gives 1.
    int width = glyphs_[code] != nullptr ? glyphs_[code]->width : 0;
    return width + extra_advance_;
}

void SYS_FONT::DrawTextEx(SYS_SURFACE& surface, int x, int y, const char* text, uint8_t colour,
                          uint8_t highlight, bool single_line) const
{
    if (text == nullptr) return;
    int pen_x = x;
    int pen_y = y;
    bool marked = false;
    for (const char* p = text; *p != 0; ++p) {
        const uint8_t code = Byte(*p);
        if (code == ' ') {
            pen_x += space_width_;
        } else if (code == '|') {
            if (single_line) return;
            pen_x = x;
            pen_y += LineHeight();
        } else if (code == '~') {
            // Takes no width. The mark lasts across spaces, line breaks and codes without a glyph
            // until a glyph is drawn, so in "~ ab" only the "a" is highlighted.
            marked = true;
        } else {
            const SYS_BITMAP* glyph = glyphs_[code];
            if (glyph != nullptr) {
                // The highlight is used as given, even when 0, whereas a text colour of 0 means
                // the glyph's own pixels.
                if (marked) {
                    glyph->DrawSilhouette(surface, pen_x, pen_y, highlight);
                    marked = false;
                } else if (colour != 0) {
                    glyph->DrawSilhouette(surface, pen_x, pen_y, colour);
                } else {
                    glyph->Draw(surface, pen_x, pen_y);
                }
            }
            pen_x += GlyphAdvance(code);
        }
    }
}

void SYS_FONT::DrawText(SYS_SURFACE& surface, int x, int y, const char* text) const
{
    DrawTextEx(surface, x, y, text, 0, 0, false);
}

void SYS_FONT::DrawTextColour(SYS_SURFACE& surface, int x, int y, const char* text, uint8_t colour) const
{
    DrawTextEx(surface, x, y, text, colour, colour, false);
}

// Only the space is special here: "|", "~" and "<" are drawn as ordinary glyphs, and the text
// stays on one line.
void SYS_FONT::DrawPlain(SYS_SURFACE& surface, int x, int y, const char* text) const
{
    if (text == nullptr) return;
    int pen_x = x;
    for (const char* p = text; *p != 0; ++p) {
        const uint8_t code = Byte(*p);
        if (code == ' ') {
            pen_x += space_width_;
            continue;
        }
        if (glyphs_[code] != nullptr) glyphs_[code]->Draw(surface, pen_x, y);
        pen_x += GlyphAdvance(code);
    }
}

// Moves the caller's x and y along, so the next piece of text can continue where this one ended.
// The result is the number of bytes used, without the "<": "ab<c>" gives 2. A "|" returns to
// left_x, not to the x passed in.
int SYS_FONT::DrawToTag(SYS_SURFACE& surface, int left_x, int& x, int& y, const char* text) const
{
    if (text == nullptr) return 0;
    int count = 0;
    for (const char* p = text; *p != 0 && *p != '<'; ++p, ++count) {
        const uint8_t code = Byte(*p);
        if (code == ' ') {
            x += space_width_;
        } else if (code == '|') {
            x = left_x;
            y += LineHeight();
        } else {
            if (glyphs_[code] != nullptr) glyphs_[code]->Draw(surface, x, y);
            x += GlyphAdvance(code);
        }
    }
    return count;
}

uint16_t SYS_FONT::TextWidth(const char* text, int count, bool skip_tags) const
{
    if (text == nullptr) return 0;
    // The count is in bytes of text, so tags and "~" use it up although they add no width.
    if (count == 0) count = static_cast<int>(std::strlen(text));
    int width = 0;
    bool in_tag = false;
    for (const char* p = text; count >= 1 && *p != 0; ++p, --count) {
        const uint8_t code = Byte(*p);
        if (in_tag) {
            if (code == '>') in_tag = false;
        } else if (code == ' ') {
            width += space_width_;
        } else if (code == '|') {
            // Measuring ends at the first line break, so the result is the width of one line.
            break;
        } else if (code == '<' && skip_tags) {
            in_tag = true;
        } else if (code != '~') {
            width += GlyphAdvance(code);
        }
    }
    return static_cast<uint16_t>(width);
}

int SYS_FONT::CharsInWidth(int width, const char* text) const
{
    if (text == nullptr) return -1;
    uint16_t sum = 0;
    for (int i = 0; text[i] != 0; ++i) {
        const uint8_t code = Byte(text[i]);
        // The break itself is counted, so the next line starts at the returned index.
        if (code == '|') return i + 1;
        int add = 0;
        if (code == ' ') {
            add = space_width_;
        } else if (code != '~') {
            add = GlyphAdvance(code);
        }
        sum = static_cast<uint16_t>(sum + add);
        // Index i is also the number of bytes that fit: with steps of 8 and a width of 20 the sums
        // are 8, 16 and 24, and the result is 2. It is 0 when even the first character is too
        // wide, and -1 when the rest fits without a break.
        if (sum > width) return i;
    }
    return -1;
}

char* SYS_FONT::WordWrap(const char* text, int width, bool skip_tags) const
{
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    // The caller owns the returned block, which comes from SYS_MemAlloc, and must expect null when
    // memory runs out.
    return CopyToBlock(WrapLines(*this, text, length, width, skip_tags), length);
}
