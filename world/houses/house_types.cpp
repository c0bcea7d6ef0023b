/*
 * Holds the tables of animal animations and house types, loads and stores them as one flat block
 * of bytes, and answers questions about a house type's footprint. The block has the animals first
 * and the types directly after, copied straight to and from memory, so the struct layout is the
 * file format. After each load the values are forced into range, and the footprint queries rely on
 * that when they draw a random cell. Those queries turn a cell index into a map position, with
 * column and row taken from the remainder and quotient by the footprint size.
 */
#include "world/houses/house_types.h"

#include <cstring>
#include <vector>

#include "sys/sys_file.h"

#include "world/core/game_random.h"
#include "world/map/terrain_map.h"
#include "world/units/unit_pool.h"

Animation HouseTypes::animals_[HouseTypes::kAnimals];
HouseType HouseTypes::types_[HouseTypes::kTypes];

void HouseType::Reset()
{
    // Zeroing has to come first, since the lines below set the members whose empty value is not
    // zero.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (Animation& a : animations) a.Reset();
    for (int i = 0; i < 4; ++i) inputs[i] = outputs[i] = kNoWare;
    workerType = kNoWorker;
    sounds.Reset();
}

int HouseType::CountCells(uint8_t bit) const
{
    int count = 0;
    for (uint8_t cell : footprint)
        if (cell & bit) ++count;
    return count;
}

int HouseType::NthCell(uint8_t bit, int n) const
{
    for (int i = 0; i < Footprint::kSize * Footprint::kSize; ++i)
        if ((footprint[i] & bit) && n-- == 0) return i;
    return -1;
}

// Here x and y are the house position, while RandomHouseCell and LevelCell also take off the
// entrance offset. They are overwritten only on success, so after a 0 the caller still has its old
// position.
int HouseType::RandomStandSpot(uint8_t& x, uint8_t& y) const
{
    if (standCellCount == 0 || !g_gameRandom) return 0;
    const int cell = NthCell(Footprint::kStandSpot, g_gameRandom->Below(standCellCount));
    TerrainMap* map = g_terrainMap;
    if (cell < 0 || !map) return 0;
    const int tx = x - Footprint::kAnchor + cell % Footprint::kSize;
    const int ty = y - Footprint::kAnchor + cell / Footprint::kSize;
    if (!map->InMap(tx, ty)) return 0;
    const ::Tile* t = map->Tile(uint8_t(tx), uint8_t(ty));
    if (!t->IsWalkable()) return 0;
    // A unit on the tile does not rule it out unless it is a builder at work.
    if (t->unit != ::Tile::kNone && g_unitPool && g_unitPool->IsBuilderAtWork(t->unit)) return 0;
    x = uint8_t(tx);
    y = uint8_t(ty);
    return 1;
}

// Reports no failure: without a marked cell or a generator, x and y simply stay as they were.
void HouseType::RandomHouseCell(uint8_t& x, uint8_t& y) const
{
    if (houseCellCount == 0 || !g_gameRandom) return;
    const int cell = NthCell(Footprint::kHouse, g_gameRandom->Below(houseCellCount));
    if (cell < 0) return;
    x = uint8_t(x - entranceX - Footprint::kAnchor + cell % Footprint::kSize);
    y = uint8_t(y - entranceY - Footprint::kAnchor + cell / Footprint::kSize);
}

int HouseType::LevelCell(uint8_t& x, uint8_t& y, int n) const
{
    int seen = 0;
    for (int i = 0; i < Footprint::kSize * Footprint::kSize; ++i) {
        if (!(footprint[i] & Footprint::kLevelled)) continue;
        // Passes over marked cells until n of them have been seen. The result is 0 both when n is
        // past the last levelled cell and when that cell is off the map or not walkable.
        if (seen++ != n) continue;
        const int tx = x - entranceX - Footprint::kAnchor + i % Footprint::kSize;
        const int ty = y - entranceY - Footprint::kAnchor + i / Footprint::kSize;
        TerrainMap* map = g_terrainMap;
        if (!map || !map->InMap(tx, ty) || !map->Tile(uint8_t(tx), uint8_t(ty))->IsWalkable()) return 0;
        x = uint8_t(tx);
        y = uint8_t(ty);
        return 1;
    }
    return 0;
}

// Wares outside the known range become none, so the slot is treated as unused.
static uint8_t WareOrNone(uint8_t ware)
{
    return ware < HouseTypes::kWares ? ware : HouseType::kNoWare;
}

void HouseType::Sanitize()
{
    for (Animation& a : animations) a.ClampFrameCount();
    for (int i = 0; i < 4; ++i) {
        inputs[i] = WareOrNone(inputs[i]);
        outputs[i] = WareOrNone(outputs[i]);
    }
    if (workerType >= 41) workerType = kNoWorker;
    // Damage and building progress divide by these.
    if (maxHitPoints == 0) maxHitPoints = 1;
    for (int phase = 0; phase < 2; ++phase)
        if (buildSteps[phase] == 0) buildSteps[phase] = 1;
    // Random picks take the n-th marked cell, so a count may not exceed the marked cells.
    const uint16_t stand = uint16_t(CountCells(Footprint::kStandSpot));
    const uint16_t house = uint16_t(CountCells(Footprint::kHouse));
    if (standCellCount > stand) standCellCount = stand;
    if (houseCellCount > house) houseCellCount = house;
    // The corner is limited before the size, so the room left is at least 1 and the subtraction
    // cannot go negative. A box starting in the last column can be at most one cell wide.
    if (boxLeft >= Footprint::kSize) boxLeft = Footprint::kSize - 1;
    if (boxTop >= Footprint::kSize) boxTop = Footprint::kSize - 1;
    if (boxWidth > Footprint::kSize - boxLeft) boxWidth = uint8_t(Footprint::kSize - boxLeft);
    if (boxHeight > Footprint::kSize - boxTop) boxHeight = uint8_t(Footprint::kSize - boxTop);
}

void HouseTypes::StaticInit()
{
    for (Animation& a : animals_) a.Reset();
    for (HouseType& t : types_) t.Reset();
}

// Short data is accepted: what is there overwrites the start of the tables and the rest keeps its
// earlier values. The return value is 1 only for a complete block, so after a 0 the tables may
// already have changed.
int HouseTypes::ReadBytes(const uint8_t* data, size_t size)
{
    const size_t animalBytes = size < kAnimalBlock ? size : kAnimalBlock;
    std::memcpy(static_cast<void*>(animals_), data, animalBytes);
    size_t typeBytes = 0;
    if (size > kAnimalBlock) {
        typeBytes = size - kAnimalBlock;
        if (typeBytes > kTypeBlock) typeBytes = kTypeBlock;
        std::memcpy(static_cast<void*>(types_), data + kAnimalBlock, typeBytes);
    }
    for (Animation& a : animals_) a.ClampFrameCount();
    for (HouseType& t : types_) t.Sanitize();
    return size >= kFileSize ? 1 : 0;
}

// The caller provides room for both blocks, one after the other.
void HouseTypes::WriteBytes(uint8_t* out)
{
    std::memcpy(out, static_cast<const void*>(animals_), kAnimalBlock);
    std::memcpy(out + kAnimalBlock, static_cast<const void*>(types_), kTypeBlock);
}

int HouseTypes::Read(SYS_FILE& file)
{
    std::vector<uint8_t> bytes(kFileSize);
    file.Read(bytes.data(), uint32_t(bytes.size()));
    // Passing the count really read, not the buffer size, keeps the zero filling of a short file
    // out of the tables.
    return ReadBytes(bytes.data(), file.LastReadCount());
}

int HouseTypes::Write(SYS_FILE& file)
{
    std::vector<uint8_t> bytes(kFileSize);
    WriteBytes(bytes.data());
    return file.Write(bytes.data(), uint32_t(bytes.size())) ? 1 : 0;
}
