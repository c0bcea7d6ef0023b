/*
 * Loads and derives the lookup tables that turn colour indices into shaded or player-coloured
 * ones, together with the palette. Init is the entry point: it frees the old state, allocates
 * zeroed blocks, loads the palette, builds the remaps and then fills atlases and shade table from
 * their files. A missing or unsuitable file leaves its block zeroed instead of stopping the start.
 * The session's pointers are kept, not their contents, so those arrays must outlive their use
 * here.
 */
#include "game/resources/display_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/resources/picture_formats.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_file.h"

DisplayTables* g_displayTables = nullptr;

namespace {

// The rasteriser addresses atlases and the shade table as base + (high << 8 | low).
constexpr size_t kTableAlignment = 65536;

// The colour that replaces index 24 for each player, the next seven following on. A 0 maps all
// eight ramp entries to colour 0.
constexpr uint8_t kBuiltInRampStart[DisplayTables::kPlayers] = {24, 32, 104, 16, 96, 209, 0, 0};

struct CycleRange {
    int first, count, delay;
};
// The ranges 224 to 228 and 237 to 239 leave 229 to 236 between them uncycled for the eight player
// colours.
constexpr CycleRange kCycles[] = {{240, 8, 0}, {248, 3, 2}, {224, 5, 0}, {237, 3, 2}};

// The block is as large as its alignment, so a 16-bit offset stays inside it; null when the
// allocation fails.
uint8_t* AlignedBlock()
{
    void* block = std::aligned_alloc(kTableAlignment, kTableAlignment);
    if (block) std::memset(block, 0, kTableAlignment);
    return static_cast<uint8_t*>(block);
}

void Identity(uint8_t* row)
{
    for (int i = 0; i < 256; ++i) row[i] = uint8_t(i);
}

}  // namespace

void DisplayTables::Init(uint8_t brightness, const SessionColours& session)
{
    Free();
    session_ = session;
    for (uint8_t*& atlas : atlases_) atlas = AlignedBlock();
    shade_ = AlignedBlock();
    LoadPalette(brightness);
    BuildPlayerRemaps();
    // Without a shade block the rows point at player 0's remap, so they are never null after Init.
    for (int n = 0; n < kColourRows; ++n)
        colourRows_[n] = shade_ ? shade_ + 256 * kShadeRowOfColourRow[n] : playerRows_[0];
    LoadAtlases();
    LoadShadeTable();
}

void DisplayTables::Free()
{
    for (uint8_t*& atlas : atlases_) {
        std::free(atlas);
        atlas = nullptr;
    }
    std::free(shade_);
    shade_ = nullptr;
    std::memset(playerRows_, 0, sizeof playerRows_);
    std::memset(derived_, 0, sizeof derived_);
    std::fill(std::begin(colourRows_), std::end(colourRows_), nullptr);
    palette_.Clear();
    brightness_ = 0;
    session_ = {};
}

void DisplayTables::LoadPalette(uint8_t brightness)
{
    brightness_ = brightness;
    char path[32];
    std::snprintf(path, sizeof path, "data\\gfx\\pal%u.bbm", unsigned(brightness));
    LoadIffPalette(path, palette_);
    // Starts the list again, so that loading another brightness does not add to the earlier
    // ranges.
    palette_.cycleCount = 0;
    for (const CycleRange& c : kCycles) palette_.AddCycle(c.first, c.count, c.delay);
    palette_.SetColour(0, 255, 255, 0);
    palette_.SetColour(255, 255, 255, 0);
    // Must follow the load, since the player colours are copied from entries of the new palette.
    SetPlayerColours();
}

void DisplayTables::SetPlayerColours()
{
    if (!session_.mapColours) return;
    for (int p = 0; p < kPlayers; ++p) {
        const uint8_t c = session_.mapColours[p];
        if (c < 255) palette_.SetColourRGB(uint8_t(kPlayerColourBase + p), palette_.colours[c]);
    }
}

// Entries outside 24 to 31 map to themselves. Player 1's built-in ramp turns 24 to 31 into 32 to
// 39, unless the session supplies its own ramp.
void DisplayTables::BuildPlayerRemaps()
{
    for (int p = 0; p < kPlayers; ++p) {
        uint8_t* row = playerRows_[p];
        Identity(row);
        for (int k = 0; k < kRampLength; ++k)
            row[kRampFirst + k] = kBuiltInRampStart[p] ? uint8_t(kBuiltInRampStart[p] + k) : 0;
        if (session_.ramps && session_.ramps[p][0] < 255)
            std::memcpy(row + kRampFirst, session_.ramps[p], kRampLength);
        for (int d = 0; d < 2; ++d) {
            uint8_t* table = derived_[p][d];
            Identity(table);
            // The derived tables move along the ramp and stop at its last entry. For player 1,
            // offset 4 gives 36, 37, 38 and then 39 five times; offset 7 gives 39 throughout.
            for (int k = 0; k < kRampLength; ++k)
                table[kRampFirst + k] = row[kRampFirst + std::min(k + kDerivedOffsets[d], kRampLength - 1)];
        }
    }
}

void DisplayTables::LoadAtlases()
{
    for (int i = 0; i < kAtlases; ++i) {
        if (!atlases_[i]) continue;
        char path[32];
        std::snprintf(path, sizeof path, "data\\gfx\\text%d.dat", i);
        SYS_BITMAP* picture = LoadIffBitmap(path, true);
        if (!picture) continue;
        // Any other size would leave part of the atlas undefined or overrun it.
        if (picture->width == kAtlasSide && picture->height == kAtlasSide && picture->pixels)
            std::memcpy(atlases_[i], picture->pixels, kAtlasBytes);
        picture->Free();
        delete picture;
    }
}

void DisplayTables::LoadShadeTable()
{
    if (!shade_) return;
    SYS_FILE file("data\\gfx\\gouraud.dat");
    if (file.Size() < kShadeBytes) return;
    // Read into a buffer first, so that a failed read leaves the shade table zeroed rather than
    // half filled.
    std::vector<uint8_t> bytes(kShadeBytes);
    if (file.ReadExact(bytes.data(), kShadeBytes)) std::memcpy(shade_, bytes.data(), kShadeBytes);
}
