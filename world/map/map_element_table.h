#pragma once
// The 254 map elements: trees, stones, crops and other objects standing on tiles.

#include <cstddef>
#include <cstdint>

#include "world/map/animation.h"

class SYS_FILE;

#pragma pack(push, 1)
struct MapElement {
    Animation animation;
    uint32_t cuttable;
    uint32_t blocksNeighbours;
    uint32_t blocksWalking;
    uint32_t drawAsCluster;
    uint32_t grows;
    uint32_t noPlantingBeside;
    uint8_t afterCut;  // 255 none
    uint32_t replaceable;
};
#pragma pack(pop)

static_assert(sizeof(MapElement) == 99);
static_assert(offsetof(MapElement, cuttable) == 70);
static_assert(offsetof(MapElement, blocksNeighbours) == 74);
static_assert(offsetof(MapElement, blocksWalking) == 78);
static_assert(offsetof(MapElement, drawAsCluster) == 82);
static_assert(offsetof(MapElement, grows) == 86);
static_assert(offsetof(MapElement, noPlantingBeside) == 90);
static_assert(offsetof(MapElement, afterCut) == 94);
static_assert(offsetof(MapElement, replaceable) == 95);

class MapElementTable {
public:
    static constexpr int kElements = 254;
    static constexpr uint8_t kNone = 255;
    static constexpr size_t kFileSize = kElements * sizeof(MapElement);

    static void StaticInit();
    static int Read(SYS_FILE& file);
    static int Write(SYS_FILE& file);
    static int ReadBytes(const uint8_t* data, size_t size);
    static void WriteBytes(uint8_t* out);  // kFileSize bytes

    // Null for ids past the table (254 and 255 mean no element).
    static const MapElement* Get(uint32_t id) { return id < kElements ? &elements_[id] : nullptr; }
    static MapElement* Edit(uint32_t id) { return id < kElements ? &elements_[id] : nullptr; }
    // The element a growing one becomes; kNone where its chain ends.
    static uint8_t NextGrowth(uint8_t id);
    // The element left when it is cut; kNone for none or an id past the table.
    static uint8_t AfterCut(uint8_t id);

private:
    static MapElement elements_[kElements];
};
