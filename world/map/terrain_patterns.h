#pragma once
// What each terrain id is (walkable, building ground, class, minimap colour), and the
// texture corners with which the terrain view maps atlas tiles onto map tiles.

#include <cstddef>
#include <cstdint>

class SYS_FILE;

#pragma pack(push, 1)
struct TerrainPatternRow {
    uint8_t minimapColour;
    uint8_t walkable;
    uint8_t building;  // fields and houses may go on it
    uint8_t reserved3;
    uint8_t reserved4;
    uint8_t terrainClass;
};
#pragma pack(pop)
static_assert(sizeof(TerrainPatternRow) == 6);

struct TexCoord {
    int32_t u;
    int32_t v;
};

// The tables are process-wide; the object only marks that a game holds them.
class TerrainPatterns {
public:
    static constexpr int kRows = 256;
    static constexpr size_t kFileSize = kRows * sizeof(TerrainPatternRow);
    enum Corner { kTopLeft = 0, kBottomRight = 1, kBottomLeft = 2, kTopRight = 3 };

    TerrainPatterns() { BuildTexCoords(); }

    // Reads the rows present in the file; missing rows keep their values.
    static int Read(SYS_FILE& file);
    static void ReadBytes(const uint8_t* data, size_t size);
    static void Write(uint8_t* out);  // kFileSize bytes
    static void BuildTexCoords();
    static void Clear();

    static const TerrainPatternRow& Row(uint8_t terrainId) { return rows_[terrainId]; }
    static void SetRow(uint8_t terrainId, const TerrainPatternRow& row) { rows_[terrainId] = row; }
    static uint8_t ClassOf(uint8_t terrainId) { return rows_[terrainId].terrainClass; }
    // Record = atlas position (terrain id & 63), orientation = tile variant.
    static TexCoord Coord(int record, int orientation, int corner)
    {
        return texCoords_[record & 63][orientation & 3][corner & 3];
    }

private:
    static TerrainPatternRow rows_[kRows];
    static TexCoord texCoords_[64][4][4];
};

// The patterns of the running game; the session creates and frees it.
extern TerrainPatterns* g_terrainPatterns;
