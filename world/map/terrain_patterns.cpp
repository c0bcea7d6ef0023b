/*
 * Holds the process-wide terrain tables: pattern rows are copied byte for byte to and from a
 * 1536-byte image, and texture corners are computed for each atlas position and variant.
 */
#include "world/map/terrain_patterns.h"

#include <cstring>
#include <vector>

#include "sys/sys_file.h"

TerrainPatterns* g_terrainPatterns = nullptr;

TerrainPatternRow TerrainPatterns::rows_[TerrainPatterns::kRows] = {};
TexCoord TerrainPatterns::texCoords_[64][4][4] = {};

void TerrainPatterns::ReadBytes(const uint8_t* data, size_t size)
{
    // Surplus bytes are dropped to stay inside the table; 10 bytes would replace row 0 and the
    // first four fields of row 1.
    if (size > kFileSize) size = kFileSize;
    std::memcpy(rows_, data, size);
}

void TerrainPatterns::Write(uint8_t* out)
{
    std::memcpy(out, rows_, kFileSize);
}

void TerrainPatterns::Clear()
{
    std::memset(rows_, 0, sizeof(rows_));
}

void TerrainPatterns::BuildTexCoords()
{
    // Texels in 1/256 pixel; the far edges are the last texel column and row of the tile.
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const int32_t u = column * 8192, v = row * 8192;
            const int32_t u2 = u + 7936, v2 = v + 8191;
            // First index is the tile variant, second the Corner order. Variant 1 puts the atlas
            // top left at the tile's top right, a quarter turn.
            const TexCoord corners[4][4] = {
                {{u, v}, {u2, v2}, {u, v2}, {u2, v}},
                {{u, v2}, {u2, v}, {u2, v2}, {u, v}},
                {{u2, v2}, {u, v}, {u2, v}, {u, v2}},
                {{u2, v}, {u, v2}, {u, v}, {u2, v2}},
            };
            std::memcpy(texCoords_[row * 8 + column], corners, sizeof(corners));
        }
    }
}

int TerrainPatterns::Read(SYS_FILE& file)
{
    uint8_t bytes[kFileSize];
    file.Read(bytes, uint32_t(kFileSize));
    ReadBytes(bytes, file.LastReadCount());
    return file.LastReadCount() == kFileSize ? 1 : 0;
}
