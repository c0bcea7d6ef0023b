// Citizens at work outdoors (action 8, phase 6): woodcutters fell and plant, field workers
// harvest, sow and pick vines, fishers fish and stone cutters cut rock. Each works a fixed
// time on the spot its house chose, changes the map and walks home with or without a product.

#include "world/units/unit_pool.h"

#include "world/houses/house_pool.h"
#include "world/houses/plan.h"
#include "world/map/map_element_table.h"
#include "world/map/map_search.h"
#include "world/map/terrain_editor.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_types.h"

using namespace unit_helpers;

namespace {

constexpr uint16_t kFellTicks = 160;
constexpr uint16_t kPlantTicks = 90;
constexpr uint16_t kStoneTicks = 80;
constexpr uint16_t kFieldTicks = 100;
constexpr uint16_t kFishTicks = 400;

// Work kinds the house gives a woodcutter, and what the work came to (both in animExtra).
constexpr uint8_t kKindPlant = 9;
constexpr uint8_t kKindFell = 10;
constexpr uint8_t kResultPlanted = 8;
constexpr uint8_t kResultNone = 9;
constexpr uint8_t kResultGathered = 10;
constexpr uint8_t kResultFelled = 11;
constexpr uint8_t kResultVines = 12;

// The moment a tree falls: the woodcutter waits there for the tree's animation to come round.
constexpr uint16_t kFellMoment = 13;
constexpr uint8_t kSoundTreeFalls = 26;
// A field worker changes the field two ticks before the end.
constexpr uint16_t kFieldMoment = 2;
// A fisher casts after 13 frames, and each 30-frame cast late in the work may catch.
constexpr uint16_t kCastFrames = 13;
constexpr uint16_t kFishingFrames = 30;
constexpr uint16_t kLateTicks = 50;

constexpr uint8_t kRipeCrop = 59;
constexpr uint8_t kRipeVines = 57;
constexpr uint8_t kPickedVines = 54;
constexpr uint8_t kSownField = 61;
constexpr uint8_t kFreshField = 62;
constexpr uint8_t kHarvestedField = 63;

constexpr uint8_t kAnimWork = 1;
constexpr uint8_t kAnimStand = 4;
constexpr uint8_t kAnimCast = 5;
constexpr uint8_t kAnimCatch = 6;

uint16_t Ticks(const Unit& u) { return u.U16At(UnitField::kWorkTicks); }
void SetTicks(Unit& u, uint16_t v) { u.SetU16At(UnitField::kWorkTicks, v); }
uint8_t WorkFacing(const Unit& u) { return u.U8At(UnitField::kWorkFacing); }

bool IsStoneRock(uint8_t terrain) { return terrain >= 128 && terrain <= 137; }
bool IsFreshField(uint8_t terrain) { return terrain == kFreshField || terrain == kHarvestedField; }
bool IsCuttable(const Tile* t) { return t && t->HasElement() && t->ObjectIsCuttable(); }

// The tree stands one step back along the facing's direction (east, south-east, south), or on
// the worker's own tile for the last facings and any facing that is no direction.
Tile* TreeOf(const Unit& u, uint8_t* x, uint8_t* y)
{
    static constexpr uint8_t kTreeOffset[3] = {Direction::kWest, Direction::kNorthWest, Direction::kNorth};
    *x = u.x;
    *y = u.y;
    const uint8_t f = WorkFacing(u);
    if (f > 7 || f / 2 >= 3) return TileAt(u.x, u.y);
    return NeighbourTile(u.x, u.y, Direction::Opposite(kTreeOffset[f / 2]), x, y);
}

Tile* RockOf(const Unit& u, uint8_t* x, uint8_t* y)
{
    *x = u.x;
    *y = u.y;
    return NeighbourTile(u.x, u.y, Direction::kNorth, x, y);
}

void RecomputePassabilityAround(uint8_t x, uint8_t y)
{
    if (g_terrainMap) g_terrainMap->UpdatePassability(SYS_RECT::FromEdges(x - 1, y - 1, x + 2, y + 2));
}

uint32_t SessionTick() { return g_session ? g_session->tick() : 0; }

void SendHome(Unit& u)
{
    u.SetU32At(UnitField::kProduct, 0);
    u.animMode = 255;
    if (!u.GoHomeFree()) u.SetIdle();
}

// The animation and the time of the work the worker finds on its spot; false when there is
// nothing to do there.
bool ChooseWork(const Unit& u, uint8_t* animation, uint16_t* ticks)
{
    const Tile* here = TileAt(u.x, u.y);
    if (!here) return false;
    switch (u.type) {
    case UnitKind::kWoodcutter: {
        *animation = kAnimWork;
        if (u.animExtra == kKindFell) {
            uint8_t tx, ty;
            *ticks = kFellTicks;
            return IsCuttable(TreeOf(u, &tx, &ty));
        }
        *ticks = kPlantTicks;
        return u.animExtra == kKindPlant && here->IsFreeForObject();
    }
    case UnitKind::kFieldWorker:
        *ticks = kFieldTicks;
        if (here->OverlayKind() == Overlay::kField) {
            if (here->element == kRipeCrop) {
                *animation = kAnimWork;
                return true;
            }
            *animation = kAnimStand;
            return IsFreshField(here->terrain);
        }
        *animation = kAnimCast;
        return here->OverlayKind() == Overlay::kWineField && here->element == kRipeVines;
    case UnitKind::kFisher:
        *ticks = kFishTicks;
        *animation = kAnimStand;
        return true;
    case UnitKind::kStoneCutter: {
        uint8_t rx, ry;
        const Tile* rock = RockOf(u, &rx, &ry);
        *ticks = kStoneTicks;
        *animation = kAnimWork;
        return rock && IsStoneRock(rock->terrain);
    }
    default:
        return false;
    }
}

// Harvest and sowing exclude each other: a harvested field would be sown at once and give
// no grain.
void TendField(Tile& here)
{
    if (here.OverlayKind() == Overlay::kField) {
        if (here.element == kRipeCrop) {
            here.element = Tile::kNoElement;
            here.terrain = kHarvestedField;
        } else if (IsFreshField(here.terrain)) {
            here.terrain = kSownField;
        }
    } else if (here.OverlayKind() == Overlay::kWineField) {
        here.element = kPickedVines;
    }
}

uint16_t FrameCount(const Unit& u, uint8_t animation)
{
    const UnitType* t = UnitTypes::Get(u.type);
    const uint16_t n = t ? t->Anim(animation, u.facing).frameCount : 0;
    return n > 0 ? n : 1;
}

// Casting, waiting and landing the catch. The frame advances on every tick, or the fisher
// would never reach a catch.
void FishStep(Unit& u)
{
    ++u.frame;
    switch (u.animMode) {
    case kAnimStand:
        if (u.frame >= kCastFrames) {
            u.animMode = kAnimCast;
            u.frame = 0;
        }
        return;
    case kAnimCast: {
        if (u.frame < kFishingFrames) return;
        u.frame = 0;
        if (Ticks(u) >= kLateTicks) return;
        uint8_t wx = u.x, wy = u.y;
        const uint8_t f = WorkFacing(u);
        const bool caught = f <= 7 && NeighbourTile(u.x, u.y, f, &wx, &wy) && MapSearch::CatchFish(wx, wy);
        u.SetU32At(UnitField::kProduct, caught ? 1 : 0);
        u.animMode = caught ? kAnimCatch : kAnimWork;
        return;
    }
    case kAnimCatch:
    case kAnimWork: {
        const uint16_t frames = FrameCount(u, u.animMode);
        if (u.frame >= frames) {
            SetTicks(u, 0);
            u.frame = uint16_t(frames - 1);
        }
        return;
    }
    default:
        return;
    }
}

// The product and the result of the finished work; the map changes it makes.
void FinishWork(Unit& u)
{
    uint32_t product = 1;
    uint8_t result = u.animExtra;
    Tile* here = TileAt(u.x, u.y);
    switch (u.type) {
    case UnitKind::kWoodcutter:
        if (u.animExtra == kKindPlant) {
            product = 0;
            if (here && here->PlanKind(u.owner) != PlanKind::kHouse && g_terrainEditor) {
                g_terrainEditor->RandomObject(u.x, u.y);
                RecomputePassabilityAround(u.x, u.y);
            }
            result = kResultPlanted;
        } else {
            uint8_t tx, ty;
            Tile* tree = TreeOf(u, &tx, &ty);
            // The tree fell at the moment above: the element before the fallen one stood.
            const MapElement* before = tree && tree->element > 0 ? MapElementTable::Get(tree->element - 1u) : nullptr;
            if (!tree || !tree->HasElement() || (tree->element > 0 && !(before && before->cuttable))) {
                product = 0;
            } else {
                const uint8_t after = MapElementTable::AfterCut(tree->element);
                if (after != MapElementTable::kNone) tree->element = after;
                RecomputePassabilityAround(tx, ty);
                result = kResultFelled;
            }
        }
        break;
    case UnitKind::kFieldWorker:
        if (here && here->OverlayKind() == Overlay::kField) {
            if (IsFreshField(here->terrain)) result = kResultGathered;
            else product = 0;
        } else if (here && here->OverlayKind() == Overlay::kWineField) {
            result = kResultVines;
        } else {
            product = 0;
        }
        break;
    case UnitKind::kFisher:
        product = u.U32At(UnitField::kProduct) != 0 ? 1 : 0;
        result = product ? kResultGathered : kResultNone;
        break;
    case UnitKind::kStoneCutter: {
        uint8_t rx, ry;
        if (RockOf(u, &rx, &ry) && g_terrainEditor) g_terrainEditor->CutStone(rx, ry);
        result = kResultNone;
        break;
    }
    default:
        product = 0;
        break;
    }
    u.SetU32At(UnitField::kProduct, product);
    u.animExtra = result;
    u.animMode = 255;
    if (!u.GoHomeFree()) u.SetIdle();
}

}  // namespace

void UnitPool::StartOutsideWork(uint16_t id)
{
    Unit& u = *Get(id);
    House* home = g_housePool ? g_housePool->GetUsed(u.home) : nullptr;
    if (home && (u.x != home->U8At(House::kTypeAreaStart) || u.y != home->U8At(House::kTypeAreaStart + 1))) {
        // Back at its door from the work spot.
        if (u.TurnTowards(Direction::kNorth)) EnterHouse(id, u.home);
        return;
    }
    uint8_t animation = 255;
    uint16_t ticks = 0;
    if (!home || !ChooseWork(u, &animation, &ticks)) {
        SendHome(u);
        return;
    }
    u.animMode = animation;
    SetTicks(u, ticks);
    if (WorkFacing(u) == kNoFacing) u.SetU8At(UnitField::kWorkFacing, u.facing);
    u.TurnTowards(WorkFacing(u));
    u.frame = 0;
    u.action = kActionWorkOutside;
}

void UnitPool::WorkerStep(uint16_t id)
{
    Unit& u = *Get(id);
    if (!u.TurnTowards(WorkFacing(u))) return;
    uint16_t ticks = Ticks(u);
    if (ticks == 0) {
        FinishWork(u);
        return;
    }
    SetTicks(u, --ticks);
    switch (u.type) {
    case UnitKind::kWoodcutter:
        if (u.animExtra == kKindFell) {
            FellStep(u, ticks);
            return;
        }
        break;
    case UnitKind::kFieldWorker:
        if (ticks == kFieldMoment) {
            if (Tile* here = TileAt(u.x, u.y)) TendField(*here);
        }
        break;
    case UnitKind::kFisher:
        FishStep(u);
        return;
    default:
        break;
    }
    ++u.frame;
    WorkSound(u);
}

void UnitPool::FellStep(Unit& u, uint16_t ticks)
{
    uint8_t tx, ty;
    Tile* tree = TreeOf(u, &tx, &ty);
    const bool standing = IsCuttable(tree);
    if (ticks > kFellMoment) {
        if (!standing) {
            SendHome(u);
            return;
        }
        ++u.frame;
        WorkSound(u);
        return;
    }
    if (ticks < kFellMoment || !standing) return;
    const MapElement* e = MapElementTable::Get(tree->element);
    const uint32_t frames = e && e->animation.frameCount > 0 ? e->animation.frameCount : 1;
    if ((tree->AnimPhase() + SessionTick()) % frames == 0) {
        tree->element = uint8_t(tree->element + 1);
        PlaySoundAt(kSoundTreeFalls, u.x, u.y);
    } else {
        SetTicks(u, uint16_t(ticks + 1));
    }
}
