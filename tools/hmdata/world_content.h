#pragma once
// The content of Hearthmoor's world, written down in one place: what each terrain id is,
// the 28 wares, the 29 house types, the 41 unit types and the 254 map elements. The
// definition files and the generated maps are made from these tables.

#include <cstdint>

#include "world/map/terrain_patterns.h"

namespace content {

// Terrain ids (sheet x 64 + index) and their classes.
namespace terrain {
constexpr uint8_t kGrass = 0;            // 0..15 grass, class 0
constexpr uint8_t kMeadow = 16;          // 16..23 meadow, class 3
constexpr uint8_t kForestFloor = 24;     // 24..31 forest floor, class 2
constexpr uint8_t kDarkSoil = 32;        // 32..34 dark soil, class 8
constexpr uint8_t kSpentOreLow = 35;     // 35..37 exhausted ore ground
constexpr uint8_t kSand = 38;            // 38..47 sand, class 1
constexpr uint8_t kShore = 48;           // 48..54 water's edge, class 7
constexpr uint8_t kWineFieldGround = 55; // walkable field ground under a wine field, class 0
constexpr uint8_t kFieldRipening = 59;   // 59, 60, 61 field stages
constexpr uint8_t kFieldGrowing = 60;
constexpr uint8_t kFieldSown = 61;
constexpr uint8_t kFieldFresh = 62;      // 62, 63 freshly laid field
constexpr uint8_t kWater = 64;           // 64..95 water, class 5
constexpr uint8_t kHillside = 96;        // 96..103 steep hillside, class 6
constexpr uint8_t kCrag = 104;           // 104..111 bare crag, class 4
constexpr uint8_t kGrassB = 112;         // 112..127 grass, class 0
constexpr uint8_t kStoneRockA = 128;     // 128..132 first rock, five stages
constexpr uint8_t kStoneRockB = 133;     // 133..137 second rock
constexpr uint8_t kStoneEdge = 138;      // 138..141 edge pieces
constexpr uint8_t kOreGold = 144;        // 144..147 first deposit (gold ore)
constexpr uint8_t kOreIron = 148;        // 148..151 second deposit (iron ore)
constexpr uint8_t kOreCoal = 152;        // 152..155 third deposit (coal)
constexpr uint8_t kSpentOre = 156;       // 156..164 exhausted ore ground
constexpr uint8_t kIronMineGround = 166; // 166..170 where an iron mine stands
constexpr uint8_t kGoldMineGround = 171; // 171..175 where a gold mine stands
constexpr uint8_t kSwamp = 192;          // 192..207 swamp, class 1

namespace cls {
constexpr uint8_t kGrass = 0, kSand = 1, kForest = 2, kMeadow = 3, kRock = 4, kWater = 5,
                  kBarren = 6, kShore = 7, kDarkSoil = 8;
}
}  // namespace terrain

TerrainPatternRow PatternOf(uint8_t terrainId);

// Wares 0..27.
namespace ware {
constexpr uint8_t kLogs = 0, kStone = 1, kTimber = 2, kGoldOre = 3, kIronOre = 4, kCoal = 5,
                  kIron = 6, kGold = 7, kFish = 8, kGrain = 9, kBread = 10, kGrapes = 11,
                  kHides = 12, kHam = 13, kPork = 14, kWater = 15, kWoodenShield = 16,
                  kIronShield = 17, kLeatherArmour = 18, kMailArmour = 19, kHandAxe = 20,
                  kSword = 21, kPike = 22, kHalberd = 23, kBow = 24, kCrossbow = 25,
                  kHarness = 26, kWine = 27;
constexpr uint8_t kNone = 255;
constexpr int kCount = 28;
}  // namespace ware

extern const char* const kWareNames[ware::kCount];

// Citizens 0..13, soldiers 14..29, animals 30..40.
namespace unit {
constexpr uint8_t kSerf = 0, kWoodcutter = 1, kMiner = 2, kHerder = 3, kFieldWorker = 4, kSmith = 5,
                  kCook = 6, kVintner = 7, kFisher = 8, kBuilder = 9, kStoneCutter = 10,
                  kInnkeeper = 11, kCraftsman = 12, kRecruit = 13;
constexpr uint8_t kNone = 255;
constexpr int kCount = 41;
}  // namespace unit

struct UnitDesign {
    const char* name;
    uint16_t hitPoints, attack, attackVsMounted, defence, speed, stormSpeed, sight;
    uint8_t animalKind, hitFrame;
};
extern const UnitDesign kUnits[unit::kCount];

enum class Size : uint8_t { kSmall, kMedium, kLarge };

struct HouseDesign {
    const char* name;
    uint8_t worker;
    uint8_t inputs[4];
    uint8_t outputs[4];
    Size size;
    uint8_t timberCost, stoneCost;  // building phases 0 and 1
    uint16_t workTime, restTime;
    uint8_t outputAmount;
    uint16_t sight;
};
constexpr int kHouseTypes = 29;
extern const HouseDesign kHouses[kHouseTypes];

// Map elements: ids with a role in the rules, and the growth chains of the trees.
namespace element {
constexpr uint8_t kNone = 255;
constexpr uint8_t kWineFirst = 54, kWineRipe = 57;
constexpr uint8_t kCropFirst = 58, kCropRipe = 59;
constexpr uint8_t kRubbleFirst = 68, kRubbleLast = 73;
constexpr uint8_t kStumpFirst = 126;  // 126, 128, 130: stumps that rot away
// Tree chains: first id (the sapling) and the number of stages; the id after the last
// stage is the tree falling under the axe.
struct Chain {
    uint8_t head, stages;
};
constexpr Chain kTreeChains[] = {
    {88, 3}, {92, 4}, {97, 4}, {102, 4}, {107, 4}, {112, 3}, {116, 4}, {121, 4},
    {149, 3}, {153, 3}, {157, 4}, {162, 4}, {167, 3},
};
}  // namespace element

// Fills the world's static tables (houses, elements, units, patterns) with this content, as
// written: frames with equal pictures name one sprite.
void InstallDefinitions();
// The same with every frame at the number its picture is drawn at, for the sprite builders.
void InstallDrawingDefinitions();

}  // namespace content
