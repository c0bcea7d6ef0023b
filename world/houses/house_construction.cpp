// A site's construction: its two phases of building steps paid for with delivered material,
// the growing picture, the hand-over to its worker, and damage and repair of built houses.

#include "world/players/ai.h"
#include "world/houses/house.h"

#include <algorithm>

#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/plan_pool.h"
#include "world/houses/transport_job_pool.h"
#include "world/map/terrain_editor.h"
#include "world/players/player_stats.h"
#include "world/units/unit_helpers.h"

using namespace unit_helpers;

namespace {

// Added once whenever NeedsBuilder finds that the amount of material built in has changed, not
// once per step.
constexpr uint16_t kHitPointsPerBuiltChange = 50;
constexpr uint16_t kRepairHitPoints = 5;

ShapeMask HouseImage(uint16_t id)
{
    return g_session ? g_session->host().HouseSprite(id) : ShapeMask{};
}

// Reads a mask in shared coordinates, so pictures with different sizes and offsets can be compared
// at one point. With offsetX -10, wx -8 reads column 2; a point outside the mask reads 0.
uint8_t PixelAt(const ShapeMask& m, int32_t wx, int32_t wy)
{
    const int32_t x = wx - m.offsetX, y = wy - m.offsetY;
    if (!m.pixels || x < 0 || y < 0 || x >= m.width || y >= m.height) return 0;
    return m.pixels[size_t(y) * m.width + size_t(x)];
}

void UpdateFootprintPassability(const House& h)
{
    if (g_terrainMap) {
        g_terrainMap->UpdatePassability(SYS_RECT::FromEdges(h.x - Footprint::kAnchor - 1, h.y - Footprint::kAnchor - 1,
                                                            h.x + Footprint::kAnchor + 2, h.y + Footprint::kAnchor + 2));
    }
}

}  // namespace

// Turns an allocated site into one that builders can work on. The tiles are marked before
// passability is updated, so that the update sees the house on them.
void House::StartConstruction()
{
    const HouseType* t = HouseTypes::Get(type);
    if (!t) return;
    state = HouseState::kBuilding;
    for (int cy = 0; cy < Footprint::kSize; ++cy) {
        for (int cx = 0; cx < Footprint::kSize; ++cx) {
            if (!(t->Cell(cx, cy) & Footprint::kHouse)) continue;
            const int tx = x - Footprint::kAnchor + cx, ty = y - Footprint::kAnchor + cy;
            if (!g_terrainMap || !g_terrainMap->InMap(tx, ty)) continue;
            Tile* tile = g_terrainMap->Tile(uint8_t(tx), uint8_t(ty));
            tile->SetHouse(true);
            tile->element = Tile::kNoElement;
            tile->overlayOwner = owner;
        }
    }
    UpdateFootprintPassability(*this);
    std::memset(&site, 0, sizeof site);
    site.phase = 0;
    // Steps count from 1 because PixelAt gives 0 for points outside a mask; a step 0 would match
    // those as well.
    site.buildStep = 1;
    site.stepWait = t->stepDelay;
    const ShapeMask picture = HouseImage(t->picture);
    if (g_housePool) g_housePool->CreateSiteImage(id, picture.width, picture.height, picture.offsetX, picture.offsetY);
}

// Says whether a builder has work here, but is not a pure query: it books built-in material, adds
// hit points and can switch to the second phase. BuildStep does not look at deliveries, so this is
// where missing material holds the work up.
int House::NeedsBuilder()
{
    const HouseType* t = HouseTypes::Get(type);
    if (!t) return 0;
    if (IsFinished()) return repair && hitPoints < t->maxHitPoints ? 1 : 0;
    if (state != HouseState::kBuilding) return 0;
    const int p = site.phase ? 1 : 0;
    const uint32_t cost = t->buildCost[p];
    const uint32_t steps = t->buildSteps[p];
    // Delivered material unlocks a share of the steps: with cost 4, 20 steps and 1 piece
    // delivered, 5 steps are allowed, so work pauses once buildStep reaches 5. A phase that costs
    // nothing unlocks them all, which also avoids dividing by zero.
    const uint32_t allowed = cost == 0 ? steps : uint32_t(site.materialsDelivered[p]) * steps / cost;
    if (allowed != 0) {
        const uint32_t built = steps == 0 ? 0 : uint32_t(site.buildStep) * cost / steps;
        if (built != site.materialsBuilt[p]) {
            site.materialsBuilt[p] = uint8_t(std::min<uint32_t>(built, 255));
            hitPoints = uint16_t(std::min<uint32_t>(uint32_t(hitPoints) + kHitPointsPerBuiltChange, t->maxHitPoints));
        }
    }
    if (site.buildStep < allowed) return 1;
    if (site.buildStep < steps) return 0;
    if (p == 1) return 1;  // the last step finishes the house
    site.phase = 1;
    site.buildStep = 1;
    if (g_terrainEditor) g_terrainEditor->MarkSite(type, owner, x, y, 0);
    return site.materialsDelivered[1] > 0 ? 1 : 0;
}

// Does one turn of a builder's work. A 1 means the call did something, which includes merely
// waiting out stepWait; a 0 means nothing was left to do or the house has just been finished.
int House::BuildStep()
{
    const HouseType* t = HouseTypes::Get(type);
    if (!t) return 0;
    if (IsFinished()) {
        if (hitPoints >= t->maxHitPoints) return 0;
        hitPoints = uint16_t(std::min<uint32_t>(uint32_t(hitPoints) + kRepairHitPoints, t->maxHitPoints));
        const uint32_t max = t->maxHitPoints ? t->maxHitPoints : 1;
        // The stage follows the share of hit points left: 30 of 100 gives 30 * 8 / 100 = 2, so
        // stage 6. Full strength gives 0, and the outer limit turns an 8 into 7.
        damageStage = uint8_t(std::min<uint32_t>(7, 8 - std::min<uint32_t>(8, uint32_t(hitPoints) * 8 / max)));
        return 1;
    }
    if (state != HouseState::kBuilding) return 0;
    if (site.stepWait > 0) {
        --site.stepWait;
        return 1;
    }
    const int p = site.phase ? 1 : 0;
    if (site.buildStep < t->buildSteps[p]) {
        DrawBuildStep(site.buildStep);
        ++site.buildStep;
        site.stepWait = t->stepDelay;
        return 1;
    }
    if (p == 0) {
        site.phase = 1;
        site.buildStep = 1;
        if (g_terrainEditor) g_terrainEditor->MarkSite(type, owner, x, y, 0);
        return 1;
    }
    FinishConstruction();
    return 0;
}

// The stage mask numbers its pixels with the step that reveals them. Just the pixels of this step
// are copied, over whatever earlier steps left, so the picture grows from call to call.
void House::DrawBuildStep(uint16_t step)
{
    const HouseType* t = HouseTypes::Get(type);
    SYS_BITMAP* image = g_housePool ? g_housePool->SiteImage(id) : nullptr;
    if (!t || !image || !image->HasPixels()) return;
    const int p = site.phase ? 1 : 0;
    const ShapeMask source = HouseImage(p == 0 ? t->framePicture : t->picture);
    const ShapeMask mask = HouseImage(t->stageMasks[p]);
    if (!source.pixels || !mask.pixels) return;
    for (int iy = 0; iy < image->height; ++iy) {
        for (int ix = 0; ix < image->width; ++ix) {
            const int32_t wx = ix + image->xOffset, wy = iy + image->yOffset;
            if (PixelAt(mask, wx, wy) != step) continue;
            image->pixels[size_t(iy) * image->width + size_t(ix)] = PixelAt(source, wx, wy);
        }
    }
}

void House::FinishConstruction()
{
    const HouseType* t = HouseTypes::Get(type);
    if (!t) return;
    if (g_housePool) g_housePool->FreeSiteImage(id);
    if (g_terrainEditor) g_terrainEditor->RevealAroundHouse(id, owner);
    const uint16_t keptHitPoints = hitPoints;
    if (!t->HasWorker()) {
        SetCompletedState(HouseState::kWorking);
    } else {
        if (g_transportJobPool) g_transportJobPool->AddDemand(id, t->workerType);
        // Barracks ask for three workers in total and start working at once, while other types
        // with a worker wait until one is inside.
        if (type == HouseKind::kBarracks) {
            if (g_transportJobPool) {
                g_transportJobPool->AddDemand(id, t->workerType);
                g_transportJobPool->AddDemand(id, t->workerType);
            }
            SetCompletedState(HouseState::kWorking);
        } else {
            SetCompletedState(HouseState::kWaitingForWorker);
        }
    }
    hitPoints = keptHitPoints;
    InitTypeArea();
    animStep = 0;
    // Must follow SetCompletedState, which sets the timer to zero.
    timer = t->restTime;
    uint8_t px, py;
    PlanPoint(&px, &py);
    if (g_planPool) g_planPool->MarkHouseFootprint(px, py, type, owner, 0);
    if (g_playerStats) {
        // Balances the SiteStarted that Alloc counted for this house.
        g_playerStats->SiteRemoved(owner, type);
        g_playerStats->HouseBuilt(owner, type);
    }
    if (g_terrainMap) {
        SYS_RECT r = SYS_RECT::FromEdges(x - Footprint::kAnchor - 2, y - Footprint::kAnchor - 2,
                                         x + Footprint::kAnchor + 3, y + Footprint::kAnchor + 3);
        g_terrainMap->RecomputeArea(&r, owner);
    }
    if (Ai* ai = ComputerPlayerAi(owner)) ai->OnHouseBuilt(id);
    if (owner == LocalPlayer()) CountResult(kHousesFinished);
}

// Returns 0 with nothing changed when the blow would use up the hit points, so 40 against 40 is
// refused; removing the house is left to the caller.
int House::Damage(uint16_t amount)
{
    if (hitPoints <= amount) return 0;
    hitPoints = uint16_t(hitPoints - amount);
    const HouseType* t = HouseTypes::Get(type);
    const uint32_t max = t && t->maxHitPoints ? t->maxHitPoints : 1;
    // Hit points above the maximum (a damaged save) must not make the stage wrap.
    damageStage = uint8_t(std::min<uint32_t>(7, 8 - std::min<uint32_t>(8, uint32_t(hitPoints) * 8 / max)));
    return 1;
}

// Sends a finished house back to waiting; TickHouse resumes work once workerInside is set, or on
// its next turn for barracks. No new demand for a worker is filed here.
void House::WorkerLost()
{
    if (!IsFinished()) return;
    state = HouseState::kWaitingForWorker;
    workerInside = 0;
}
