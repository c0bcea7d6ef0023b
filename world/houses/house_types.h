#pragma once
// The 29 house types and the animal animations of the two animal farms.

#include <cstddef>
#include <cstdint>

#include "world/map/animation.h"
#include "world/houses/house_sound_map.h"

class SYS_FILE;

namespace Footprint {
constexpr uint8_t kHouse = 0x01;
constexpr uint8_t kLevelled = 0x02;
constexpr uint8_t kStandSpot = 0x04;
constexpr uint8_t kBorder = 0x08;
constexpr uint8_t kClear = 0x10;
constexpr int kSize = 10;
constexpr int kAnchor = 5;  // the anchor tile lies on cell (5, 5)
}  // namespace Footprint

#pragma pack(push, 1)
struct HouseType {
    static constexpr int kAnimations = 19;
    static constexpr uint8_t kNoWare = 255;
    static constexpr uint8_t kNoWorker = 255;

    uint16_t picture;
    uint16_t framePicture;
    uint16_t stageMasks[2];
    uint16_t inputPiles[4][5];
    uint16_t outputPiles[4][5];
    Animation animations[kAnimations];
    uint16_t buildSteps[2];
    uint16_t stepDelay;
    int8_t entranceX;
    int8_t entranceY;
    uint8_t doorPixelX;
    uint8_t doorPixelY;
    uint8_t footprint[Footprint::kSize * Footprint::kSize];  // cell (cx, cy) at 10 cy + cx
    uint8_t buildCost[2];  // phase 0 in ware 2, phase 1 in ware 1
    int32_t pilePositions[12][2];
    uint16_t standCellCount;
    uint16_t houseCellCount;
    uint8_t boxWidth;
    uint8_t boxHeight;
    uint8_t boxLeft;
    uint8_t boxTop;
    uint16_t workTime;
    uint16_t restTime;
    uint8_t inputs[4];
    uint8_t outputs[4];
    uint8_t outputAmount;
    uint16_t maxHitPoints;
    uint16_t sightRadius;
    uint8_t workerType;
    HouseSoundMap sounds;

    HouseType() { Reset(); }
    void Reset();
    uint8_t Cell(int cx, int cy) const { return footprint[cy * Footprint::kSize + cx]; }
    int CountCells(uint8_t bit) const;
    // Row-major index of the n-th cell with the bit, or -1.
    int NthCell(uint8_t bit, int n) const;
    int CountHouseCells() const { return CountCells(Footprint::kHouse); }
    bool HasWorker() const { return workerType != kNoWorker; }
    // The n-th levelled cell (row-major) under a plan point; 0 when missing or not walkable.
    int LevelCell(uint8_t& x, uint8_t& y, int n) const;
    // A random stand spot of a house anchored at (x, y) whose tile is walkable and holds no
    // builder at work; 0 when the drawn spot does not do.
    int RandomStandSpot(uint8_t& x, uint8_t& y) const;
    // Moves a plan point to a random cell of the house.
    void RandomHouseCell(uint8_t& x, uint8_t& y) const;
    // Makes values read from a file safe to index and divide with.
    void Sanitize();
};
#pragma pack(pop)

static_assert(sizeof(HouseType) == 1688);
static_assert(offsetof(HouseType, inputPiles) == 8);
static_assert(offsetof(HouseType, outputPiles) == 48);
static_assert(offsetof(HouseType, animations) == 88);
static_assert(offsetof(HouseType, buildSteps) == 1418);
static_assert(offsetof(HouseType, stepDelay) == 1422);
static_assert(offsetof(HouseType, entranceX) == 1424);
static_assert(offsetof(HouseType, doorPixelY) == 1427);
static_assert(offsetof(HouseType, footprint) == 1428);
static_assert(offsetof(HouseType, buildCost) == 1528);
static_assert(offsetof(HouseType, pilePositions) == 1530);
static_assert(offsetof(HouseType, standCellCount) == 1626);
static_assert(offsetof(HouseType, houseCellCount) == 1628);
static_assert(offsetof(HouseType, boxWidth) == 1630);
static_assert(offsetof(HouseType, boxTop) == 1633);
static_assert(offsetof(HouseType, workTime) == 1634);
static_assert(offsetof(HouseType, restTime) == 1636);
static_assert(offsetof(HouseType, inputs) == 1638);
static_assert(offsetof(HouseType, outputs) == 1642);
static_assert(offsetof(HouseType, outputAmount) == 1646);
static_assert(offsetof(HouseType, maxHitPoints) == 1647);
static_assert(offsetof(HouseType, sightRadius) == 1649);
static_assert(offsetof(HouseType, workerType) == 1651);
static_assert(offsetof(HouseType, sounds) == 1652);

// houses.dat: 30 animal animations, then the types. The tables are static.
class HouseTypes {
public:
    static constexpr int kTypes = 29;
    static constexpr int kAnimals = 30;
    static constexpr int kWares = 28;
    static constexpr size_t kAnimalBlock = kAnimals * sizeof(Animation);
    static constexpr size_t kTypeBlock = kTypes * sizeof(HouseType);
    static constexpr size_t kFileSize = kAnimalBlock + kTypeBlock;

    static void StaticInit();
    static int Read(SYS_FILE& file);
    static int Write(SYS_FILE& file);
    // The file image; 0 when it falls short (what was there is kept).
    static int ReadBytes(const uint8_t* data, size_t size);
    static void WriteBytes(uint8_t* out);  // kFileSize bytes

    static const HouseType* Get(uint32_t type) { return type < kTypes ? &types_[type] : nullptr; }
    static HouseType* Edit(uint32_t type) { return type < kTypes ? &types_[type] : nullptr; }
    static const Animation* Animal(uint32_t record) { return record < kAnimals ? &animals_[record] : nullptr; }
    static Animation* EditAnimal(uint32_t record) { return record < kAnimals ? &animals_[record] : nullptr; }

private:
    static Animation animals_[kAnimals];
    static HouseType types_[kTypes];
};
