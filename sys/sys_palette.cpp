/*
 * Holds RGB colours and a table of cycle ranges, and loads, matches, animates and adjusts them.
 * CycleTick counts the ranges down and calls Rotate, which shifts the colours inside one range.
 * Nearest passes over those ranges, because their colours move. Matching, blending, brightness and
 * contrast work on entries 1 to 254 and leave 0 and 255 out. Read and AddCycle check ranges with
 * CycleFits before accepting them, and Rotate checks again.
 */
#include "sys/sys_palette.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sys/byte_io.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_file.h"

namespace {

uint8_t ClampChannel(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

}  // namespace

void SYS_PALETTE::Clear()
{
    std::memset(colours, 0, sizeof colours);
    for (Cycle& c : cycles) c = Cycle{};
    cycleCount = 0;
}

void SYS_PALETTE::SetColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    colours[index][0] = red;
    colours[index][1] = green;
    colours[index][2] = blue;
}

void SYS_PALETTE::SetColourRGB(uint8_t index, const uint8_t* rgb)
{
    SetColour(index, rgb[0], rgb[1], rgb[2]);
}

int SYS_PALETTE::Read(SYS_FILE& file)
{
    uint8_t stored[kStoredSize];
    // The whole record is read before anything is stored, so a short file gives a cleared palette
    // and not a half-filled one.
    if (!file.ReadExact(stored, sizeof stored)) {
        Clear();
        return 0;
    }
    ByteReader in(stored, sizeof stored);
    in.Bytes(colours, sizeof colours);
    for (Cycle& c : cycles) {
        c.first = in.U16();
        c.count = in.U16();
        c.delay = in.U16();
        c.countdown = in.U16();
    }
    cycleCount = in.U16();
    // Rotation indexes the colours by these, so a bad file must not pass.
    bool fits = in.ok() && cycleCount <= kMaxCycles;
    // Skipped when the count is too large, which keeps i inside the table. Slots past cycleCount
    // are not checked.
    for (int i = 0; fits && i < cycleCount; ++i) fits = CycleFits(cycles[i].first, cycles[i].count);
    if (!fits) {
        Clear();
        return 0;
    }
    return 1;
}

int SYS_PALETTE::Write(SYS_FILE& file) const
{
    ByteWriter out;
    out.Bytes(colours, sizeof colours);
    // Unused slots are written too, which keeps the record at one fixed size for Read.
    for (const Cycle& c : cycles) {
        out.U16(c.first);
        out.U16(c.count);
        out.U16(c.delay);
        out.U16(c.countdown);
    }
    out.U16(cycleCount);
    return file.Write(out.bytes().data(), static_cast<uint32_t>(out.size())) ? 1 : 0;
}

int SYS_PALETTE::Reload(SYS_FILE& file)
{
    Reset();
    return Read(file);
}

uint8_t SYS_PALETTE::Nearest(int red, int green, int blue) const
{
    uint8_t best = 0;
    int64_t bestDistance = 0;
    for (int i = 1; i <= 254; ++i) {
        if (InCycleRange(i)) continue;
        const int64_t dr = red - colours[i][0], dg = green - colours[i][1], db = blue - colours[i][2];
        const int64_t d = dr * dr + dg * dg + db * db;
        // A best of 0 means nothing found yet, as the scan starts at 1; it is also the result when
        // cycles cover all candidates. On a tie the lower index stays. For red 6 between reds 0
        // and 10, other channels equal, 36 loses to 16.
        if (best == 0 || d < bestDistance) {
            best = static_cast<uint8_t>(i);
            bestDistance = d;
        }
    }
    return best;
}

uint8_t SYS_PALETTE::NearestPacked(uint32_t bgr) const
{
    // Red sits in the low byte: 0xFF8040 gives red 0x40, green 0x80, blue 0xFF.
    return Nearest(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

uint16_t SYS_PALETTE::AddCycle(int first, int count, int delay)
{
    if (cycleCount >= kMaxCycles || !CycleFits(first, count)) return kRefused;
    Cycle& c = cycles[cycleCount];
    c.first = static_cast<uint16_t>(first);
    c.count = static_cast<uint16_t>(count);
    c.delay = static_cast<uint16_t>(delay);
    // Starts with a full wait. A delay of 2 uses two ticks to count down and rotates on the third;
    // a delay of 0 rotates on every tick.
    c.countdown = c.delay;
    return cycleCount++;
}

int SYS_PALETTE::CycleTick()
{
    int rotated = 0;
    for (int i = 0; i < cycleCount && i < kMaxCycles; ++i) {
        Cycle& c = cycles[i];
        if (c.countdown == 0) {
            Rotate(i);
            c.countdown = c.delay;
            rotated = 1;
        } else {
            --c.countdown;
        }
    }
    return rotated;
}

void SYS_PALETTE::Rotate(int range)
{
    if (range < 0 || range >= cycleCount || range >= kMaxCycles) return;
    const Cycle& c = cycles[range];
    // Fewer than two colours have nothing to rotate (and a count of 0 would
    // reach below the range).
    if (c.count < 2 || !CycleFits(c.first, c.count)) return;
    uint8_t kept[3];
    std::memcpy(kept, colours[c.first + c.count - 1], 3);
    // The regions overlap, hence memmove. With first 10 and count 4, colour 13 is kept, 10 to 12
    // move up to 11 to 13, and the kept one lands in 10.
    std::memmove(colours[c.first + 1], colours[c.first], size_t{3} * (c.count - 1u));
    std::memcpy(colours[c.first], kept, 3);
}

int SYS_PALETTE::InCycleRange(int index) const
{
    for (int i = 0; i < cycleCount && i < kMaxCycles; ++i) {
        if (index >= cycles[i].first && index < cycles[i].first + cycles[i].count) return 1;
    }
    return 0;
}

void SYS_PALETTE::Copy(const SYS_PALETTE& other)
{
    std::memcpy(colours, other.colours, sizeof colours);
    std::copy(std::begin(other.cycles), std::end(other.cycles), std::begin(cycles));
    cycleCount = other.cycleCount;
}

void SYS_PALETTE::Remap(SYS_BITMAP& bitmap, const uint8_t* bitmapColours) const
{
    if (!bitmap.pixels || !bitmapColours) return;
    uint8_t map[kColours];
    // Matches once per palette entry instead of once per pixel. bitmapColours must hold three
    // bytes for each of the kColours entries.
    for (int p = 0; p < kColours; ++p) {
        const uint8_t* c = bitmapColours + 3 * p;
        map[p] = Nearest(c[0], c[1], c[2]);
    }
    const size_t area = bitmap.Area();
    for (size_t i = 0; i < area; ++i) bitmap.pixels[i] = map[bitmap.pixels[i]];
}

int SYS_PALETTE::Blend(const SYS_PALETTE& other, int percent)
{
    // Returns 0 to say nothing changed. Otherwise this palette is overwritten, so a repeated blend
    // starts from the mixed colours: 100 toward 200 at 25 gives 125, and again gives 143.
    if (percent == 0) return 0;
    for (int i = 1; i <= 254; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
            if (percent >= 100)
                colours[i][ch] = other.colours[i][ch];
            else
                colours[i][ch] = ClampChannel((int64_t{other.colours[i][ch]} * percent +
                                               int64_t{colours[i][ch]} * (100 - percent)) / 100);
        }
    }
    return 1;
}

void SYS_PALETTE::Brightness(int amount)
{
    for (int i = 1; i <= 254; ++i) {
        // Clamping loses detail: 230 raised by 50 becomes 255, and lowering it by 50 then gives
        // 205.
        for (uint8_t& ch : colours[i]) ch = ClampChannel(int64_t{ch} + amount);
    }
}

void SYS_PALETTE::Contrast(int divisor)
{
    if (divisor == 0) return;
    for (int i = 1; i <= 254; ++i) {
        for (uint8_t& ch : colours[i]) {
            const double d = ch - 127.0;
            // The shift grows with the square of the distance from 127. With divisor 100, 177
            // moves by 25 to 202 and 77 to 52. A larger divisor weakens the effect, and a negative
            // one pulls toward the middle.
            const double moved = d * (std::abs(d) / divisor);
            ch = ClampChannel(static_cast<int64_t>(ch + moved));
        }
    }
}
