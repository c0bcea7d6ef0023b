/*
 * Fills a menu page's colour remap tables, either from a file or by computing them from a palette.
 * The writer builds its tables itself and stores them as raw rows, the layout the loader reads
 * back. Tables start as identity, so a remap through them changes nothing until one of the two has
 * run.
 */
#include "game/menus/remap_tables.h"

#include <algorithm>

#include "sys/sys_file.h"
#include "sys/sys_palette.h"

void RemapTables::SetIdentity()
{
    for (auto& row : rows)
        for (int i = 0; i < 256; ++i) row[i] = static_cast<uint8_t>(i);
}

int LoadRemapTables(const char* path, RemapTables& tables)
{
    // Read into a local buffer first, so a short file cannot leave the tables half replaced.
    SYS_FILE file(path);
    uint8_t bytes[RemapTables::kBytes];
    const bool whole = file.ReadExact(bytes, sizeof bytes) == 1;
    file.Close();
    if (!whole) return 0;
    std::copy(bytes, bytes + sizeof bytes, &tables.rows[0][0]);
    return 1;
}

namespace {

uint32_t Packed(int red, int green, int blue)
{
    return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue) << 16;
}

// With factor 2000 a channel of 200 becomes 400 and is clamped to 255; with factor 400 it becomes
// 80.
int Scaled(int channel, int factor) { return std::clamp(channel * factor / 1000, 0, 255); }

}  // namespace

void BuildRemapTables(const SYS_PALETTE& palette, RemapTables& tables)
{
    for (int c = 0; c < 256; ++c) {
        const uint8_t* rgb = palette.Colour(static_cast<uint8_t>(c));
        for (int row = 0; row < 4; ++row) {
            const int f = RemapTables::kFactors[row];
            tables.rows[row][c] = palette.NearestPacked(Packed(Scaled(rgb[0], f), Scaled(rgb[1], f), Scaled(rgb[2], f)));
        }
        tables.rows[kRemapInverse][c] = palette.NearestPacked(Packed(255 - rgb[0], 255 - rgb[1], 255 - rgb[2]));
    }
}

int WriteRemapTables(const char* path, const SYS_PALETTE& palette)
{
    RemapTables tables;
    BuildRemapTables(palette, tables);
    SYS_FILE file(path);
    file.Recreate();
    if (!file.IsOpen()) return 0;
    const bool whole = file.Write(&tables.rows[0][0], RemapTables::kBytes) == 1;
    file.Close();
    return whole ? 1 : 0;
}
