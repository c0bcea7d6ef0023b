// The four definition files: houses, map elements, unit types and terrain patterns, made
// from the world content with the world's own records and writers.
//
// Sprite ids: house pictures 100 + 4 t (frame picture +1, stage masks +2, +3); ware piles
// 400 + 5 w + n - 1; house animations 1000 + 200 size + 10 a + f, shared by houses of a size;
// farm animals 7000 + 10 r + f;
// carried wares 7300 + ware; map elements 9200 + 4 e + f; units 10300 + 100 t + a picture
// that frames share (tools/hmdata/unit_art.h). As written, equal pictures name one number
// (tools/hmdata/sprite_sharing.h).
#include <cstring>
#include <vector>

#include "sys/sys_file.h"
#include "tools/hmdata/data_out.h"
#include "tools/hmdata/house_art.h"
#include "tools/hmdata/sprite_sharing.h"
#include "tools/hmdata/unit_art.h"
#include "tools/hmdata/world_content.h"
#include "world/houses/house_types.h"
#include "world/map/map_element_table.h"
#include "world/map/terrain_patterns.h"
#include "world/units/unit_types.h"

namespace {

using namespace content;

void Fill(Animation& a, uint16_t firstFrame, uint16_t count, int32_t dx = 0, int32_t dy = 0)
{
    a.Reset();
    for (uint16_t f = 0; f < count && f < Animation::kMaxFrames; ++f) a.frames[f] = uint16_t(firstFrame + f);
    a.frameCount = count;
    a.offsetX = dx;
    a.offsetY = dy;
}

// Frames whose pictures are shared: `sprite` gives frame f's number.
template <typename SpriteOf>
void FillShared(Animation& a, uint16_t count, int32_t dx, int32_t dy, SpriteOf sprite)
{
    a.Reset();
    for (uint16_t f = 0; f < count && f < Animation::kMaxFrames; ++f) a.frames[f] = sprite(f);
    a.frameCount = count;
    a.offsetX = dx;
    a.offsetY = dy;
}

// Cells of the footprint grid covered by a house of the size.
bool Covered(Size size, int cx, int cy)
{
    switch (size) {
    case Size::kSmall: return cx >= 4 && cx <= 5 && cy >= 4 && cy <= 5;
    case Size::kMedium: return cx >= 4 && cx <= 6 && cy >= 3 && cy <= 5;
    case Size::kLarge: return cx >= 3 && cx <= 6 && cy >= 3 && cy <= 5;
    }
    return false;
}

void MakeFootprint(HouseType& h, Size size)
{
    for (int cy = 0; cy < 10; ++cy) {
        for (int cx = 0; cx < 10; ++cx) {
            uint8_t bits = 0;
            if (Covered(size, cx, cy)) {
                bits = Footprint::kHouse | Footprint::kLevelled | Footprint::kClear;
            } else {
                bool ring = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) ring = ring || Covered(size, cx + dx, cy + dy);
                // The door tile below the anchor stays free for units going in and out.
                if (ring) bits = (cx == 5 && cy == 6) ? Footprint::kBorder | Footprint::kClear
                                                      : Footprint::kBorder | Footprint::kStandSpot;
            }
            h.footprint[cy * 10 + cx] = bits;
        }
    }
    int left = 10, top = 10, right = -1, bottom = -1;
    for (int i = 0; i < 100; ++i) {
        if (!h.footprint[i]) continue;
        const int cx = i % 10, cy = i / 10;
        if (cx < left) left = cx;
        if (cx > right) right = cx;
        if (cy < top) top = cy;
        if (cy > bottom) bottom = cy;
    }
    h.boxLeft = uint8_t(left);
    h.boxTop = uint8_t(top);
    h.boxWidth = uint8_t(right - left + 1);
    h.boxHeight = uint8_t(bottom - top + 1);
    h.standCellCount = uint16_t(h.CountCells(Footprint::kStandSpot));
    h.houseCellCount = uint16_t(h.CountCells(Footprint::kHouse));
}

void MakeHouse(int t, const HouseDesign& d)
{
    HouseType& h = *HouseTypes::Edit(uint32_t(t));
    h.Reset();
    const uint16_t base = art::HousePictureSprite(t);
    h.picture = base;
    h.framePicture = uint16_t(base + 1);
    h.stageMasks[0] = uint16_t(base + 2);
    h.stageMasks[1] = uint16_t(base + 3);
    for (int slot = 0; slot < 4; ++slot) {
        h.inputs[slot] = d.inputs[slot];
        h.outputs[slot] = d.outputs[slot];
        for (int n = 0; n < 5; ++n) {
            if (d.inputs[slot] != ware::kNone) h.inputPiles[slot][n] = uint16_t(400 + 5 * d.inputs[slot] + n);
            if (d.outputs[slot] != ware::kNone) h.outputPiles[slot][n] = uint16_t(400 + 5 * d.outputs[slot] + n);
        }
    }
    // Animations: 0 start, 1..3 work loop, 4 end, 5 while producing, 6 smoke, 7 worker idle,
    // 11..18 fires growing with the damage.
    static const uint16_t kCounts[19] = {4, 6, 6, 6, 4, 8, 4, 6, 0, 0, 0, 6, 6, 6, 6, 8, 8, 8, 8};
    for (int a = 0; a < HouseType::kAnimations; ++a) {
        uint16_t count = kCounts[a];
        if (a == 7 && d.worker == unit::kNone) count = 0;
        Fill(h.animations[a], art::HouseAnimationSprite(int(d.size), a, 0), count, -10 * (a % 3), -20);
    }
    h.buildSteps[0] = uint16_t(6 + 2 * d.timberCost);
    h.buildSteps[1] = uint16_t(8 + 3 * d.stoneCost);
    h.stepDelay = 4;
    h.entranceX = 0;
    h.entranceY = 0;
    h.doorPixelX = 20;
    h.doorPixelY = 10;
    MakeFootprint(h, d.size);
    h.buildCost[0] = d.timberCost;
    h.buildCost[1] = d.stoneCost;
    for (int m = 0; m < 2; ++m) {
        for (int k = 1; k <= 6; ++k) {
            h.pilePositions[6 * m + k - 1][0] = -36 + 9 * k;
            h.pilePositions[6 * m + k - 1][1] = 24 + 12 * m;
        }
    }
    h.workTime = d.workTime;
    h.restTime = d.restTime;
    h.outputAmount = d.outputAmount;
    h.maxHitPoints = uint16_t(100 + 50 * (d.timberCost + d.stoneCost));
    h.sightRadius = d.sight;
    h.workerType = d.worker;
    h.sounds.Reset();
    // The work loop sounds on its third frame, the start and end on their first.
    h.sounds.keys[0] = h.animations[1].frames[2];
    h.sounds.values[0] = uint8_t(40 + t % 12);
    h.sounds.keys[1] = h.animations[0].frames[0];
    h.sounds.values[1] = 38;
    h.sounds.keys[2] = h.animations[4].frames[0];
    h.sounds.values[2] = 39;
}

void MakeHouses()
{
    HouseTypes::StaticInit();
    // Farm animals: records 0..14 for the pig farm, 15..29 for the cattle farm; three growth
    // levels per animal slot, bigger animals with more frames.
    for (int r = 0; r < HouseTypes::kAnimals; ++r)
        Fill(*HouseTypes::EditAnimal(uint32_t(r)), uint16_t(7000 + 10 * r), uint16_t(2 + r % 3), 8 * (r % 5) - 16, 6);
    for (int t = 0; t < kHouseTypes; ++t) MakeHouse(t, kHouses[t]);
}

struct ElementKind {
    uint32_t cuttable, blocksNeighbours, blocksWalking, cluster, grows, noPlanting, replaceable;
    uint16_t frames;
};

void SetElement(int id, const ElementKind& k, uint8_t afterCut = element::kNone)
{
    MapElement& e = *MapElementTable::Edit(uint32_t(id));
    Fill(e.animation, uint16_t(9200 + 4 * id), k.frames, -20, -30);
    e.cuttable = k.cuttable;
    e.blocksNeighbours = k.blocksNeighbours;
    e.blocksWalking = k.blocksWalking;
    e.drawAsCluster = k.cluster;
    e.grows = k.grows;
    e.noPlantingBeside = k.noPlanting;
    e.afterCut = afterCut;
    e.replaceable = k.replaceable;
}

void MakeElements()
{
    MapElementTable::StaticInit();
    //                      cut nbr walk clus grow noplant repl frames
    const ElementKind tuft{0, 0, 0, 1, 0, 0, 1, 1};
    const ElementKind flower{0, 0, 0, 0, 0, 0, 1, 2};
    const ElementKind bush{0, 1, 0, 0, 0, 0, 0, 2};
    const ElementKind boulder{0, 1, 1, 0, 0, 0, 0, 1};
    const ElementKind log{0, 1, 0, 0, 0, 0, 0, 1};
    const ElementKind ruin{0, 1, 1, 0, 0, 0, 0, 1};
    const ElementKind vineGrowing{0, 0, 0, 1, 1, 1, 0, 1};
    const ElementKind vineRipe{0, 0, 0, 1, 0, 1, 0, 2};
    const ElementKind cropGrowing{0, 0, 0, 1, 1, 1, 0, 1};
    const ElementKind cropRipe{0, 0, 0, 1, 0, 1, 0, 2};
    const ElementKind rubble{0, 1, 0, 0, 1, 0, 0, 1};
    const ElementKind sapling{0, 0, 0, 0, 1, 1, 0, 1};
    const ElementKind youngTree{0, 1, 0, 0, 1, 1, 0, 2};
    const ElementKind matureTree{1, 1, 0, 0, 0, 1, 0, 4};
    const ElementKind fallingTree{0, 1, 0, 0, 0, 1, 0, 4};
    const ElementKind stump{0, 0, 0, 0, 1, 0, 0, 1};

    for (int id = 0; id <= 9; ++id) SetElement(id, id < 5 ? tuft : flower);
    for (int id = 10; id <= 19; ++id) SetElement(id, bush);
    for (int id = 20; id <= 29; ++id) SetElement(id, boulder);
    for (int id = 30; id <= 39; ++id) SetElement(id, log);
    for (int id = 40; id <= 53; ++id) SetElement(id, flower);
    for (int id = element::kWineFirst; id < element::kWineRipe; ++id) SetElement(id, vineGrowing);
    SetElement(element::kWineRipe, vineRipe);
    SetElement(element::kCropFirst, cropGrowing);
    SetElement(element::kCropRipe, cropRipe);
    for (int id = 60; id <= 67; ++id) SetElement(id, tuft);
    // Rubble crumbles stage by stage and is gone after the last (74 stays empty).
    for (int id = element::kRubbleFirst; id <= element::kRubbleLast; ++id) SetElement(id, rubble);
    for (int id = 75; id <= 87; ++id) SetElement(id, flower);
    // Stumps rot away: the id after each stays empty.
    for (int id : {126, 128, 130}) SetElement(id, stump);
    int family = 0;
    for (const element::Chain& c : element::kTreeChains) {
        const uint8_t stumpId = uint8_t(element::kStumpFirst + 2 * (family++ % 3));
        for (int s = 0; s < c.stages; ++s) {
            const int id = c.head + s;
            if (s + 1 == c.stages) SetElement(id, matureTree, stumpId);
            else SetElement(id, s == 0 ? sapling : youngTree);
        }
        // A felled tree falls as the element after the grown one and leaves the stump.
        SetElement(c.head + c.stages, fallingTree, stumpId);
    }
    for (int id = 132; id <= 140; ++id) SetElement(id, bush);
    for (int id = 141; id <= 148; ++id) SetElement(id, boulder);
    for (int id = 171; id <= 200; ++id) SetElement(id, flower);
    for (int id = 201; id <= 220; ++id) SetElement(id, log);
    for (int id = 221; id <= 240; ++id) SetElement(id, tuft);
    for (int id = 241; id <= 253; ++id) SetElement(id, ruin);
}

uint16_t ActionFrames(int type, int action)
{
    const bool animal = type >= UnitKind::kFirstAnimal;
    const bool ranged = type == 17 || type == 18 || type == 25 || type == 28 || type == 29;
    switch (action) {
    case 0: return 8;                 // walk
    case 1: return animal ? 0 : (ranged ? 10 : 8);  // attack
    case 2: return animal ? 0 : 8;    // storm run
    case 3: return 10;                // death
    case 4: return 1;                 // stand
    case 6: return animal ? 0 : (type == unit::kFisher ? 12 : 8);  // work
    default: return animal ? 0 : 6;
    }
}

void MakeUnits()
{
    UnitTypes::StaticInit();
    UnitTypes::StaticInitCarry();
    for (int r = 0; r < UnitTypes::kCarryAnimations; ++r)
        FillShared(*UnitTypes::EditCarry(uint32_t(r)), 8, 0, -28, [r](int) { return uint16_t(art::kCarrySpriteBase + r / 8); });
    for (int t = 0; t < unit::kCount; ++t) {
        const UnitDesign& d = kUnits[t];
        UnitType& u = *UnitTypes::Edit(uint32_t(t));
        u.Reset();
        u.hitPoints = d.hitPoints;
        u.attack = d.attack;
        u.attackVsMounted = d.attackVsMounted;
        u.defence = d.defence;
        u.speed = d.speed;
        u.stormSpeed = d.stormSpeed;
        u.sight = d.sight;
        u.animalKind = d.animalKind;
        u.hitFrame = d.hitFrame;
        for (int action = 0; action < UnitType::kActions; ++action) {
            for (int facing = 0; facing < UnitType::kFacings; ++facing) {
                const int record = action * 8 + facing;
                const uint16_t count = ActionFrames(t, action);
                FillShared(u.animations[record], count, -20, -36,
                           [=](int f) { return art::UnitFrameSprite(t, action, facing, f, count); });
            }
        }
        // Carriers draw their ware as a load layer; without a ware the layer shows nothing.
        if (t == unit::kSerf) {
            const uint32_t loadLayer = 1;
            std::memcpy(u.reserved18, &loadLayer, sizeof loadLayer);
            for (int facing = 0; facing < UnitType::kFacings; ++facing) {
                Animation& layer = u.animations[8 * 8 + facing];
                for (int f = 0; f < layer.frameCount && f < Animation::kMaxFrames; ++f) layer.frames[f] = 0xFFFF;
            }
        }
        // Blows and shots sound on the hit frame, footsteps on the walk's fourth frame.
        if (u.animations[8].frameCount > d.hitFrame) {
            u.sounds.keys[0] = u.animations[8].frames[d.hitFrame];
            u.sounds.values[0] = uint8_t(t >= 14 ? 60 + t % 6 : 52);
        }
        u.sounds.keys[1] = u.animations[0].frames[3];
        u.sounds.values[1] = 50;
    }
}

}  // namespace

void content::InstallDrawingDefinitions()
{
    MakeHouses();
    MakeElements();
    MakeUnits();
    for (int id = 0; id < TerrainPatterns::kRows; ++id) TerrainPatterns::SetRow(uint8_t(id), PatternOf(uint8_t(id)));
}

void content::InstallDefinitions()
{
    InstallDrawingDefinitions();
    art::UseSharedNumbers(art::SharedSpriteNumbers());
}

bool WriteDefines(const DataOut& out)
{
    InstallDefinitions();
    uint8_t patterns[TerrainPatterns::kFileSize];
    TerrainPatterns::Write(patterns);
    return out.WriteFile("data\\defines\\houses.dat", [](SYS_FILE& f) { return HouseTypes::Write(f) != 0; }) &&
           out.WriteFile("data\\defines\\mapelem.dat", [](SYS_FILE& f) { return MapElementTable::Write(f) != 0; }) &&
           out.WriteFile("data\\defines\\unit.dat", [](SYS_FILE& f) { return UnitTypes::Save(f) != 0; }) &&
           out.WriteBytes("data\\defines\\pattern.dat",
                          std::vector<uint8_t>(patterns, patterns + sizeof(patterns)));
}
