/*
 * Holds the fixed rules data for terrain, wares, units and houses, and turns a terrain id into its
 * pattern row. The ware, unit and house arrays are reached by index, so a row's place in its list
 * is its id and must agree with the constants in the header. Houses name their workers, inputs and
 * outputs by those same ids, so moving a ware or a unit means changing the constant and the row
 * together. Terrain works differently: its table lists ranges of ids, and PatternOf searches them
 * on each call. Nothing here changes at run time, so the tables can be read in any order.
 */
#include "tools/hmdata/world_content.h"

namespace content {

namespace {

// One run of terrain ids that share a material. Both ends are inclusive, which lets the last run
// end at 255 in a uint8_t. The runs in kTerrains neither overlap nor leave gaps, so each id
// matches exactly one of them and the order of the rows has no effect on the result. Splitting a
// run also restarts the colour ramp at the new first id, so it can change the minimap even when
// all the other values are copied.
struct TerrainRange {
    uint8_t first, last;
    uint8_t colour;  // minimap: first entry of the material's ramp of four; ids step through it
    // The class does not decide the two flags: 38..47 and 192..207 are both of class kSand, yet
    // only the first allows building. Each run that allows building is walkable too, and the runs
    // that are not walkable are those of class kWater and kRock.
    uint8_t walkable, building, terrainClass;
};

namespace cls = terrain::cls;

// Ids not named here are plain grass.
constexpr TerrainRange kTerrains[] = {
    {0, 15, 68, 1, 1, cls::kGrass},
    {16, 23, 76, 1, 1, cls::kMeadow},
    {24, 31, 84, 1, 1, cls::kForest},
    {32, 34, 72, 1, 1, cls::kDarkSoil},
    {35, 37, 136, 1, 0, cls::kBarren},
    {38, 47, 152, 1, 1, cls::kSand},
    {48, 54, 168, 1, 0, cls::kShore},
    {55, 55, 144, 1, 1, cls::kGrass},  // wine-field ground
    {56, 58, 68, 1, 1, cls::kGrass},
    {59, 63, 144, 1, 1, cls::kGrass},
    {64, 95, 176, 0, 0, cls::kWater},
    {96, 103, 128, 1, 0, cls::kBarren},
    {104, 111, 120, 0, 0, cls::kRock},
    {112, 127, 68, 1, 1, cls::kGrass},
    {128, 137, 116, 0, 0, cls::kRock},
    {138, 141, 124, 1, 0, cls::kBarren},
    {142, 143, 68, 1, 1, cls::kGrass},
    {144, 147, 184, 1, 0, cls::kBarren},
    {148, 151, 180, 1, 0, cls::kBarren},
    {152, 155, 188, 1, 0, cls::kBarren},
    {156, 164, 136, 1, 0, cls::kBarren},
    {165, 165, 68, 1, 1, cls::kGrass},
    {166, 170, 132, 1, 0, cls::kBarren},
    {171, 175, 140, 1, 0, cls::kBarren},
    {176, 191, 68, 1, 1, cls::kGrass},
    {192, 207, 80, 1, 0, cls::kSand},
    {208, 255, 68, 1, 1, cls::kGrass},
};

}  // namespace

// Looks the id up in kTerrains from the top and builds the row from the first run that holds it.
// The fourth and fifth members of the row are 0 for every id.
TerrainPatternRow PatternOf(uint8_t id)
{
    for (const TerrainRange& r : kTerrains) {
        if (id < r.first || id > r.last) continue;
        // The shade counts from the start of the run, not from id 0, and wraps after four. Id 18
        // lies in 16..23, so its shade is 2 and its colour 76 + 2 = 78; id 175, the fifth of
        // 171..175, is back at 140. The highest ramp starts at 188, so the sum stays within a
        // byte.
        const uint8_t shade = uint8_t((id - r.first) % 4);
        return TerrainPatternRow{uint8_t(r.colour + shade), r.walkable, r.building, 0, 0, r.terrainClass};
    }
    // An id that no run holds gets the first colour of the grass ramp with no shading, and can be
    // walked and built on.
    return TerrainPatternRow{68, 1, 1, 0, 0, cls::kGrass};
}

// Indexed by ware id, so kWareNames[ware::kHalberd], entry 23, is "halberd". A name left out would
// still compile: the names after it would move down one id and the last entry would be null. The
// id ware::kNone is 255 and must not be used as an index.
const char* const kWareNames[ware::kCount] = {
    "logs", "stone", "timber", "gold ore", "iron ore", "coal", "iron", "gold",
    "fish", "grain", "bread", "grapes", "hides", "ham", "pork", "water",
    "wooden shield", "iron shield", "leather armour", "mail armour", "hand axe", "sword",
    "pike", "halberd", "bow", "crossbow", "war harness", "wine",
};

// name, hit points, attack, bonus against riders, defence, speed, storm bonus, sight,
// animal kind, hit frame. Soldiers: face to face a blow hits 3..30 times in 100 (attack /
// defence), every missile has a chance; none has fewer hit points than the recruit, whose
// points an equipped soldier keeps.
const UnitDesign kUnits[unit::kCount] = {
    {"serf", 20, 1, 0, 1, 28, 0, 4, 0, 4},
    {"woodcutter", 22, 2, 0, 1, 26, 0, 5, 0, 4},
    {"miner", 26, 2, 0, 2, 24, 0, 4, 0, 4},
    {"herder", 22, 1, 0, 1, 26, 0, 5, 0, 4},
    {"field worker", 22, 1, 0, 1, 26, 0, 5, 0, 4},
    {"smith", 26, 2, 0, 2, 24, 0, 4, 0, 4},
    {"cook", 20, 1, 0, 1, 26, 0, 4, 0, 4},
    {"vintner", 22, 1, 0, 1, 26, 0, 5, 0, 4},
    {"fisher", 22, 1, 0, 1, 26, 0, 6, 0, 4},
    {"builder", 24, 2, 0, 1, 28, 0, 5, 0, 4},
    {"stone cutter", 24, 2, 0, 1, 24, 0, 5, 0, 4},
    {"innkeeper", 20, 1, 0, 1, 24, 0, 4, 0, 4},
    {"craftsman", 22, 1, 0, 1, 26, 0, 4, 0, 4},
    {"recruit", 6, 2, 0, 2, 28, 0, 6, 0, 4},
    {"militia", 8, 24, 0, 3, 26, 14, 7, 0, 5},
    {"axeman", 10, 30, 0, 4, 25, 14, 7, 0, 5},
    {"swordsman", 12, 40, 0, 6, 24, 12, 7, 0, 5},
    {"archer", 7, 24, 0, 2, 26, 0, 9, 0, 6},
    {"crossbowman", 9, 32, 0, 4, 24, 0, 9, 0, 6},
    {"pikeman", 10, 28, 8, 4, 25, 0, 7, 0, 5},
    {"halberdier", 12, 36, 10, 6, 24, 0, 7, 0, 5},
    {"light rider", 11, 32, 0, 4, 40, 0, 9, 0, 5},
    {"knight", 16, 48, 0, 8, 36, 0, 9, 0, 5},
    {"champion", 14, 48, 0, 7, 24, 12, 7, 0, 5},
    {"peasant pikeman", 7, 24, 6, 3, 26, 0, 6, 0, 5},
    {"slinger", 6, 24, 0, 2, 28, 0, 9, 0, 6},
    {"wild warrior", 12, 44, 0, 4, 28, 16, 7, 0, 5},
    {"raider", 11, 36, 0, 4, 40, 0, 9, 0, 5},
    {"hired archer", 9, 30, 0, 4, 24, 0, 10, 0, 6},
    {"siege crew", 10, 32, 0, 6, 18, 0, 10, 0, 7},
    {"duck", 4, 0, 0, 0, 20, 0, 2, 1, 0},
    {"fish shoal", 4, 0, 0, 0, 12, 0, 1, 1, 0},
    {"deer", 4, 0, 0, 0, 36, 0, 3, 2, 0},
    {"hare", 4, 0, 0, 0, 34, 0, 3, 2, 0},
    {"boar", 4, 0, 0, 0, 26, 0, 3, 2, 0},
    {"fox", 4, 0, 0, 0, 32, 0, 3, 2, 0},
    {"lizard", 4, 0, 0, 0, 22, 0, 2, 3, 0},
    {"dune goat", 4, 0, 0, 0, 28, 0, 3, 3, 0},
    {"crow", 4, 0, 0, 0, 40, 0, 4, 0, 0},
    {"stork", 4, 0, 0, 0, 30, 0, 4, 0, 0},
    {"butterfly", 4, 0, 0, 0, 16, 0, 1, 0, 0},
};

using namespace ware;
// Marks an empty ware slot in the house rows. Every row spells out all four slots because a slot
// left out would become 0, and 0 is kLogs. The wares in use stand first and N fills the rest, as
// in {kCoal, kIron, N, N}.
constexpr uint8_t N = ware::kNone;

// name, worker, inputs, outputs, size, timber, stone, work time, rest time, amount, sight
const HouseDesign kHouses[kHouseTypes] = {
    {"well", unit::kCraftsman, {N, N, N, N}, {kWater, N, N, N}, Size::kSmall, 2, 1, 20, 10, 1, 6},
    {"sawmill", unit::kCraftsman, {kLogs, N, N, N}, {kTimber, N, N, N}, Size::kMedium, 3, 2, 30, 10, 2, 7},
    {"weaponsmith", unit::kSmith, {kCoal, kIron, N, N}, {kIronShield, kMailArmour, kSword, kHalberd}, Size::kLarge, 4, 5, 50, 20, 1, 7},
    {"coal mine", unit::kMiner, {kBread, N, N, N}, {kCoal, N, N, N}, Size::kMedium, 4, 2, 40, 20, 1, 6},
    {"iron mine", unit::kMiner, {kBread, N, N, N}, {kIronOre, N, N, N}, Size::kMedium, 4, 2, 40, 20, 1, 6},
    {"gold mine", unit::kMiner, {kHam, N, N, N}, {kGoldOre, N, N, N}, Size::kMedium, 4, 2, 50, 25, 1, 6},
    {"fisher's hut", unit::kFisher, {N, N, N, N}, {kFish, N, N, N}, Size::kSmall, 2, 1, 40, 20, 1, 8},
    {"mint", unit::kSmith, {kGoldOre, kCoal, N, N}, {kGold, N, N, N}, Size::kMedium, 3, 4, 50, 20, 1, 6},
    {"farm", unit::kFieldWorker, {N, N, N, N}, {kGrain, N, N, N}, Size::kLarge, 4, 3, 40, 20, 1, 8},
    {"woodcutter's lodge", unit::kWoodcutter, {N, N, N, N}, {kLogs, N, N, N}, Size::kSmall, 2, 1, 40, 20, 1, 8},
    {"armourer", unit::kCraftsman, {kTimber, kIron, N, N}, {kHandAxe, kPike, kBow, kHarness}, Size::kLarge, 4, 4, 45, 20, 1, 7},
    {"storehouse", unit::kNone, {N, N, N, N}, {N, N, N, N}, Size::kLarge, 5, 5, 10, 10, 1, 9},
    {"cattle farm", unit::kHerder, {kGrain, kWater, N, N}, {kHides, N, N, N}, Size::kLarge, 4, 3, 40, 20, 1, 7},
    {"school", unit::kNone, {kGold, N, N, N}, {N, N, N, N}, Size::kLarge, 5, 6, 60, 20, 1, 8},
    {"stone cutter's yard", unit::kStoneCutter, {N, N, N, N}, {kStone, N, N, N}, Size::kSmall, 3, 0, 40, 20, 1, 8},
    {"smelter", unit::kSmith, {kIronOre, kCoal, N, N}, {kIron, N, N, N}, Size::kMedium, 3, 4, 45, 20, 1, 6},
    {"pig farm", unit::kHerder, {kGrain, kWater, N, N}, {kPork, N, N, N}, Size::kLarge, 4, 3, 40, 20, 1, 7},
    {"tower", unit::kRecruit, {kStone, N, N, N}, {N, N, N, N}, Size::kSmall, 3, 5, 20, 10, 1, 14},
    {"trading post", unit::kNone, {kGold, N, N, N}, {N, N, N, N}, Size::kMedium, 4, 4, 20, 10, 1, 7},
    {"shieldwright", unit::kCraftsman, {kTimber, kIron, kCoal, N}, {kWoodenShield, kCrossbow, N, N}, Size::kMedium, 3, 4, 45, 20, 1, 7},
    {"tannery", unit::kCraftsman, {kHides, N, N, N}, {kLeatherArmour, N, N, N}, Size::kMedium, 3, 3, 40, 20, 1, 7},
    {"barracks", unit::kRecruit, {N, N, N, N}, {N, N, N, N}, Size::kLarge, 5, 6, 20, 10, 1, 9},
    {"bakery", unit::kCook, {kGrain, kWater, N, N}, {kBread, N, N, N}, Size::kMedium, 3, 3, 40, 20, 1, 7},
    {"mercenary camp", unit::kNone, {kGold, kBread, N, N}, {N, N, N, N}, Size::kLarge, 5, 5, 80, 30, 1, 8},
    {"butcher", unit::kCook, {kPork, N, N, N}, {kHam, N, N, N}, Size::kMedium, 3, 3, 40, 20, 1, 7},
    {"winery", unit::kVintner, {kGrapes, N, N, N}, {kWine, N, N, N}, Size::kMedium, 3, 3, 50, 20, 1, 7},
    {"monument", unit::kNone, {N, N, N, N}, {N, N, N, N}, Size::kSmall, 2, 4, 10, 10, 1, 10},
    {"inn", unit::kInnkeeper, {kFish, kBread, kHam, kWine}, {N, N, N, N}, Size::kLarge, 4, 4, 30, 10, 1, 8},
    {"vineyard", unit::kFieldWorker, {N, N, N, N}, {kGrapes, N, N, N}, Size::kMedium, 3, 2, 40, 20, 1, 8},
};

}  // namespace content
