// A finished house at work: whether it can produce, its production step by type, the end of
// the step with its output, the worker sent outdoors and hungry workers sent to eat.

#include "world/houses/house.h"

#include <vector>

#include "world/core/game_random.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/unit_houses.h"
#include "world/map/map_search.h"
#include "world/map/terrain_editor.h"
#include "world/map/terrain_patterns.h"
#include "world/players/ware_tally.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

using namespace unit_helpers;

namespace {

// Stock level that stops further production in CanProduce. A workshop compares the sum of its four
// output slots with it, so 2 + 2 + 1 is already full; other producing types compare a single slot.
constexpr uint8_t kFullOutput = 5;
constexpr uint8_t kMakerBatch = 5;
constexpr uint8_t kEndAnimation = 4;
constexpr uint16_t kRetryWait = 10;
// The type area is shared storage whose meaning depends on the house type. Outdoor houses keep the
// work spot in bytes 0 and 1 and a 16-bit retry count from byte 2, while workshops and the maker
// keep order counts from byte 0 and the last slot served in byte 4. Reading it under the wrong
// type yields another field's bytes.
constexpr size_t kSpotX = House::kTypeAreaStart;
constexpr size_t kSpotY = House::kTypeAreaStart + 1;
constexpr size_t kRetry = House::kTypeAreaStart + 2;
constexpr size_t kOrders = House::kTypeAreaStart;
constexpr size_t kLastSlot = House::kTypeAreaStart + 4;

struct Need {
    uint8_t ware;
    uint8_t amount;
};
// Unused places carry ware 255 and amount 0, which RecipeInStock and TakeRecipe skip.
struct Recipe {
    Need needs[3];
};

// What a workshop needs for one of an output ware.
Recipe RecipeOf(uint8_t output)
{
    switch (output) {
    case 16: return {{{2, 1}, {255, 0}, {255, 0}}};
    case 17: case 19: case 21: case 23: case 25: return {{{6, 1}, {5, 1}, {255, 0}}};
    case 18: return {{{12, 1}, {255, 0}, {255, 0}}};
    case 20: case 22: case 24: return {{{2, 2}, {255, 0}, {255, 0}}};
    case 26: return {{{6, 1}, {2, 1}, {255, 0}}};
    default: return {{{255, 0}, {255, 0}, {255, 0}}};
    }
}

bool IsWorkshop(uint8_t type) { return type == 2 || type == 10 || type == 19 || type == 20; }
bool IsMine(uint8_t type) { return type == 3 || type == 4 || type == 5; }
bool IsOutdoor(uint8_t type) { return type == 6 || type == 8 || type == 9 || type == 14 || type == 28; }
bool IsAnimalFarm(uint8_t type) { return type == HouseKind::kAnimalFarmB || type == HouseKind::kAnimalFarmA; }

// The outdoor job of a house type, and the search kind and the house types of each job.
int JobOfType(uint8_t type)
{
    switch (type) {
    case 9: return 0;
    case 14: return 2;
    case 8: return 3;
    case 28: return 4;
    case 6: return 5;
    default: return -1;
    }
}
constexpr uint8_t kJobSearch[6] = {MapSearch::kObjectToCut, MapSearch::kPlantSpot, MapSearch::kStoneFace,
                                   MapSearch::kFieldTileA, MapSearch::kFieldTileB, MapSearch::kTerrainClass7};

// Gives 0 without a generator or for an empty range, so callers always get a usable first index.
uint16_t Draw(uint16_t n) { return g_gameRandom && n > 0 ? g_gameRandom->Below(n) : 0; }

void AddOutput(House& h, const HouseType& t, int slot)
{
    if (slot < 0 || slot > 3 || t.outputs[slot] == HouseType::kNoWare) return;
    // The sum is made in 32 bits so that it can be capped before narrowing: 254 + 3 is stored as
    // 255 instead of wrapping to 1.
    const uint32_t v = uint32_t(h.wares.outputStock[slot]) + t.outputAmount;
    h.wares.outputStock[slot] = uint8_t(v > 255 ? 255 : v);
    if (g_wareTally) g_wareTally->Produced(h.owner, t.outputs[slot], t.outputAmount);
}

void AddEveryOutput(House& h, const HouseType& t)
{
    for (int i = 0; i < 4; ++i) AddOutput(h, t, i);
}

void UseOneOfEachInput(House& h, const HouseType& t)
{
    for (int i = 0; i < 4; ++i) {
        // An empty slot is passed over, since decrementing 0 in a byte would wrap to 255.
        if (t.inputs[i] != HouseType::kNoWare && h.wares.inputStock[i] > 0) --h.wares.inputStock[i];
    }
}

bool RecipeInStock(const House& h, uint8_t output)
{
    if (output == HouseType::kNoWare) return false;
    const Recipe r = RecipeOf(output);
    bool any = false;
    for (const Need& n : r.needs) {
        if (n.ware == 255) continue;
        any = true;
        if (h.InputCount(n.ware) < n.amount) return false;
    }
    // An output without a recipe has no real need, so any stays false and it counts as not
    // makeable rather than as free.
    return any;
}

void TakeRecipe(House& h, uint8_t output)
{
    for (const Need& n : RecipeOf(output).needs) {
        const int slot = n.ware == 255 ? -1 : h.InputSlot(n.ware);
        if (slot >= 0) h.wares.inputStock[slot] = uint8_t(h.wares.inputStock[slot] - std::min(h.wares.inputStock[slot], n.amount));
    }
}

}  // namespace

// Follows the chain of occupants through kInsideNext and returns the first unit whose home is this
// house; visitors are skipped. The step limit ends the walk even if the chain loops, and an unused
// or no longer inside unit ends it with kNoUnit. With hungry set, food must be below 40.
uint16_t House::FirstWorker(bool hungry) const
{
    if (!g_unitPool) return kNoUnit;
    uint16_t at = occupants;
    for (uint32_t steps = 0; steps < UnitPool::kCapacity && at != kNoUnit; ++steps) {
        const Unit* u = g_unitPool->GetUsed(at);
        if (!u || u->action != kActionInside) return kNoUnit;
        if (u->home == id && (!hungry || u->food < 40)) return at;
        at = u->U16At(UnitField::kInsideNext);
    }
    return kNoUnit;
}

// Tests run from general to type-specific: excluded types, room for output, a worker inside, then
// orders, target or inputs. Workshops, the maker and the inn return from their own branch; the
// school and the tower also go on to the input check at the end.
int House::CanProduce()
{
    const HouseType* t = HouseTypes::Get(type);
    if (!t || state == HouseState::kExhausted || type == HouseKind::kUnitShop || type == HouseKind::kBarracks) return 0;
    if (IsWorkshop(type)) {
        uint32_t sum = 0;
        for (uint8_t s : wares.outputStock) sum += s;
        if (sum >= kFullOutput) return 0;
    } else if (type == HouseKind::kSchool) {
        const School school(*this);
        if (school.IsTraining() || school.FirstEntry() < 0) return 0;
    } else if (type != HouseKind::kMaker) {
        for (int i = 0; i < 4; ++i) {
            if (t->outputs[i] != HouseType::kNoWare && wares.outputStock[i] >= kFullOutput) return 0;
        }
    }
    // A worker who is out on a job has left the occupants chain, so an outdoor house cannot start
    // a second job meanwhile.
    if (t->HasWorker() && FirstWorker(false) == kNoUnit) return 0;
    if (IsWorkshop(type)) {
        // One slot with both an open order and its recipe in stock is enough, the same condition
        // by which Produce chooses a slot.
        for (int i = 0; i < 4; ++i) {
            if (U8At(kOrders + i) > 0 && RecipeInStock(*this, t->outputs[i])) return 1;
        }
        return 0;
    }
    if (type == HouseKind::kTower) {
        if (!FindTarget()) return 0;
    } else if (type == HouseKind::kMaker) {
        if (U8At(kOrders) == 0 && U8At(kOrders + 1) == 0) return 0;
        for (int i = 0; i < 4; ++i) {
            if (t->inputs[i] != HouseType::kNoWare && wares.inputStock[i] < kMakerBatch) return 0;
        }
        return 1;
    } else if (type == HouseKind::kInn) {
        return 1;
    }
    for (int i = 0; i < 4; ++i) {
        if (t->inputs[i] != HouseType::kNoWare && wares.inputStock[i] == 0) return 0;
    }
    return 1;
}

// Starts one step. Most types pay their inputs here and share the ending that sets kProducing and
// the work timer; FinishProduction later delivers the result. Outdoor houses, the school, the inn
// and a tower that did not shoot return early, because they set state and timer differently or not
// at all.
void House::Produce()
{
    const HouseType* t = HouseTypes::Get(type);
    if (!t) return;
    if (IsOutdoor(type)) {
        currentAnimation = kNoAnimation;
        SendWorkerOutside(uint8_t(JobOfType(type)));
        return;
    }
    if (IsWorkshop(type)) {
        // Slots are served in turn, beginning after the last one used: with last = 1 the order
        // tried is 2, 3, 0, 1. The chosen slot is stored because FinishProduction reads it to know
        // which ware to add.
        const uint8_t last = U8At(kLastSlot) & 3;
        for (int k = 1; k <= 4; ++k) {
            const uint8_t slot = uint8_t((last + k) & 3);
            const uint8_t output = t->outputs[slot];
            if (output == HouseType::kNoWare || U8At(kOrders + slot) == 0 || !RecipeInStock(*this, output)) continue;
            TakeRecipe(*this, output);
            SetU8At(kOrders + slot, uint8_t(U8At(kOrders + slot) - 1));
            SetU8At(kLastSlot, slot);
            break;
        }
    } else if (IsAnimalFarm(type)) {
        // Five counters in the type area act as growth stages. A drawn slot below 3 grows by one
        // and uses inputs; at 3 it yields the outputs, uses none and returns to 0. So a slot needs
        // three feedings and a fourth draw. The output is booked here, which is why
        // FinishProduction adds nothing for these farms.
        const uint16_t slot = Draw(5);
        if (typeArea[slot] >= 3) {
            AddEveryOutput(*this, *t);
            typeArea[slot] = 0;
        } else {
            ++typeArea[slot];
            UseOneOfEachInput(*this, *t);
        }
    } else if (type == HouseKind::kSchool) {
        School school(*this);
        const int entry = school.FirstEntry();
        // The entry is removed from the queue only after training has started, so a refused start
        // leaves it waiting.
        if (entry < 0 || !school.StartTraining(school.Entry(entry))) return;
        state = HouseState::kProducing;
        timer = t->workTime;
        school.RemoveEntry(uint8_t(entry));
        SetAnimation(0);
        return;
    } else if (type == HouseKind::kTower) {
        // Without a shot the house goes back to kWorking and keeps its inputs; ammunition is used
        // only after Shoot succeeds.
        if (!Shoot()) {
            state = HouseState::kWorking;
            return;
        }
        UseOneOfEachInput(*this, *t);
    } else if (type == HouseKind::kMaker) {
        // The stored value names the order to serve next, 0 or 1, and the other is taken if that
        // one is empty. FinishProduction flips it, so orders of 2 and 1 starting at 0 are served
        // 0, 1, 0.
        uint8_t last = U8At(kLastSlot) ? 1 : 0;
        if (U8At(kOrders + last) == 0) last = uint8_t(1 - last);
        SetU8At(kLastSlot, last);
        if (U8At(kOrders + last) > 0) SetU8At(kOrders + last, uint8_t(U8At(kOrders + last) - 1));
        for (int i = 0; i < 4; ++i) {
            if (t->inputs[i] != HouseType::kNoWare && wares.inputStock[i] >= kMakerBatch) wares.inputStock[i] -= kMakerBatch;
        }
    } else if (type == HouseKind::kInn) {
        currentAnimation = kNoAnimation;
        Inn(*this).FeedingRound();
        return;
    } else {
        UseOneOfEachInput(*this, *t);
    }
    state = HouseState::kProducing;
    timer = t->workTime;
    SetAnimation(0);
}

// Counts the work timer down and finishes on the call that finds it at 0. For a timer of 3 the
// calls leave 2, 1 and 0, and the fourth finishes. The end animation starts on reaching exactly 2,
// so a work time of 2 or less never shows it.
void House::ProductionTick()
{
    if (state != HouseState::kProducing) return;
    // While the worker is away the timer stands still; WorkerEntered sets it afresh and lets it
    // run.
    if (IsOutdoor(type) && !workerInside) return;
    if (timer == 0) {
        FinishProduction();
        return;
    }
    --timer;
    if (timer == 2) SetAnimation(kEndAnimation);
}

void House::FinishProduction()
{
    const HouseType* t = HouseTypes::Get(type);
    if (!t) return;
    // Set before the branches so that whichever one returns, the rest time is already in place.
    timer = t->restTime;
    if (IsWorkshop(type)) {
        AddOutput(*this, *t, U8At(kLastSlot) & 3);
        state = HouseState::kWorking;
        if (owner == LocalPlayer()) CountResult(kWorkshopWares);
        return;
    }
    if (IsMine(type)) {
        int mined = 0;
        if (g_terrainEditor) {
            // The area is given as its top left corner and size around the house position, and the
            // first argument selects the resource, which differs for the three mine types.
            if (type == 3) mined = g_terrainEditor->MineResource(2, x - 5, y - 4, 10, 8);
            if (type == 4) mined = g_terrainEditor->MineResource(1, x - 7, y - 10, 13, 14);
            if (type == 5) mined = g_terrainEditor->MineResource(0, x - 7, y - 10, 14, 14);
        }
        // The output is added before the result of the dig is looked at, so the step that finds
        // nothing more still delivers. Only afterwards does the mine become kExhausted, which
        // makes CanProduce refuse it from then on.
        AddEveryOutput(*this, *t);
        if (mined) {
            state = HouseState::kWorking;
        } else {
            state = HouseState::kExhausted;
            MessageNoResource();
        }
        return;
    }
    if (IsAnimalFarm(type)) {
        state = HouseState::kWorking;
        animStep = 0;
        return;
    }
    switch (type) {
    case HouseKind::kSchool:
        School(*this).FinishTraining();
        state = HouseState::kWorking;
        return;
    case HouseKind::kMaker: {
        const uint8_t last = U8At(kLastSlot) ? 1 : 0;
        uint8_t ex, ey;
        GetEntrance(&ex, &ey);
        // The unit appears one row above the entrance; at row 0 it stays on the entrance row,
        // since 0 - 1 would become 255.
        const uint8_t py = ey > 0 ? uint8_t(ey - 1) : ey;
        const uint16_t unit = g_unitPool ? g_unitPool->Create(last == 0 ? 28 : 29, owner, ex, py) : kNoUnit;
        if (unit != kNoUnit) {
            g_unitPool->QueueAtHouse(id, unit);
            if (owner == LocalPlayer()) CountResult(kUnitsTrained);
        }
        state = HouseState::kWorking;
        // Hands the next turn to the other order.
        SetU8At(kLastSlot, uint8_t(1 - last));
        animStep = 0;
        return;
    }
    case HouseKind::kUnitShop:
    case HouseKind::kInn:
        return;
    default:
        AddEveryOutput(*this, *t);
        state = HouseState::kWorking;
        return;
    }
}

// Restarts the animation and plays the sound tied to its first frame, if there is one. An id
// outside the table, such as one meaning no animation, is still stored but plays nothing.
void House::SetAnimation(uint8_t animation)
{
    currentAnimation = animation;
    animStep = 0;
    const HouseType* t = HouseTypes::Get(type);
    if (!t || animation >= HouseType::kAnimations) return;
    const int sound = t->sounds.Lookup(t->animations[animation].FrameAt(0));
    if (sound >= 0) PlaySoundAt(uint8_t(sound), x, y);
}

// Begins the indoor half of an outdoor job: the full work time is set again and workerInside lets
// ProductionTick count it.
void House::WorkerEntered()
{
    const HouseType* t = HouseTypes::Get(type);
    timer = t ? t->workTime : 0;
    SetAnimation(0);
    workerInside = 1;
}

// Finds a work spot near the entrance, gives the worker its task and takes him out of the house
// queue. The house state changes to kProducing only once a spot is settled; the earlier returns
// leave the worker inside.
void House::SendWorkerOutside(uint8_t job)
{
    const uint16_t retry = U16At(kRetry);
    // After a failed attempt the next ten calls only count down, and the search runs again on the
    // eleventh. This avoids a map search on every call.
    if (retry > 0) {
        SetU16At(kRetry, uint16_t(retry - 1));
        return;
    }
    const uint16_t worker = FirstWorker(false);
    Unit* u = g_unitPool ? g_unitPool->GetUsed(worker) : nullptr;
    if (!u || job > 5) {
        SetU16At(kRetry, kRetryWait);
        return;
    }
    uint8_t ex, ey;
    GetEntrance(&ex, &ey);
    uint8_t found[2 * MapSearch::kMaxSpiralResults] = {};
    uint16_t count = MapSearch::Spiral(kJobSearch[job], ex, ey, owner, found);
    // Type 9 falls back to a planting spot when there is nothing to cut, and job changes with it
    // so that the worker gets the matching settings below.
    if (count == 0 && type == 9) {
        count = MapSearch::Spiral(kJobSearch[1], ex, ey, owner, found);
        if (count > 0) job = 1;
    }
    if (count == 0) {
        SetU16At(kRetry, kRetryWait);
        // For these two types an empty search is final and exhausts the house; the others merely
        // wait and try again.
        if (type == 14 || type == 6) {
            state = HouseState::kExhausted;
            MessageNoResource();
        }
        return;
    }
    // The buffer holds kMaxSpiralResults coordinate pairs, so the index must not go past that.
    if (count > MapSearch::kMaxSpiralResults) count = MapSearch::kMaxSpiralResults;
    const uint16_t pick = Draw(count);
    uint8_t spotX = found[2 * pick], spotY = found[2 * pick + 1];
    uint8_t parameter = 0;
    if (job == 0) {
        // The worker stands on one of four tiles by the object, and the parameter 2r + 1 records
        // which. For an object at (10, 10), r = 1 gives tile (9, 9) and parameter 3. If that tile
        // cannot be walked on, he uses the object's own tile, whose parameter is 7.
        static constexpr int8_t kStand[4][2] = {{-1, 0}, {-1, -1}, {0, -1}, {0, 0}};
        const uint16_t r = Draw(4);
        const int sx = spotX + kStand[r][0], sy = spotY + kStand[r][1];
        const Tile* stand = TileAt(sx, sy);
        if (stand && stand->IsWalkable()) {
            parameter = uint8_t(2 * r + 1);
            spotX = uint8_t(sx);
            spotY = uint8_t(sy);
        } else {
            parameter = 7;
        }
    } else if (job == 3) {
        parameter = 255;
    } else if (job == 5) {
        int direction = -1;
        // Looks for a neighbour of terrain class 5 and keeps its direction. The first match is
        // taken, and each later one replaces it on a draw of 0 out of two, so the direction varies
        // between jobs.
        auto tryWater = [&](uint8_t fx, uint8_t fy) {
            for (uint8_t d = 0; d < 8; ++d) {
                const Tile* n = NeighbourTile(fx, fy, d);
                if (!n || TerrainPatterns::ClassOf(n->terrain) != 5) continue;
                if (direction < 0 || Draw(2) == 0) direction = d;
            }
            return direction >= 0;
        };
        bool ok = tryWater(spotX, spotY);
        for (int i = int(count) - 2; !ok && i >= 0; --i) {
            spotX = found[2 * i];
            spotY = found[2 * i + 1];
            ok = tryWater(spotX, spotY);
        }
        // Spots were found but none tried has the needed neighbour, which exhausts the house just
        // as an empty search does.
        if (!ok) {
            state = HouseState::kExhausted;
            MessageNoResource();
            return;
        }
        parameter = uint8_t(direction);
    }
    u->phase = 6;
    u->animExtra = job == 1 ? 9 : job == 0 ? 10 : 9;
    u->SetU8At(UnitField::kWorkFacing, parameter);
    u->SetU32At(UnitField::kProduct, 0);
    SetU8At(kSpotX, spotX);
    SetU8At(kSpotY, spotY);
    // Together with kProducing this marks a job under way with the worker outside, the combination
    // for which ProductionTick waits.
    workerInside = 0;
    state = HouseState::kProducing;
    const HouseType* t = HouseTypes::Get(type);
    timer = t ? t->workTime : 0;
    g_unitPool->RemoveFromHouseQueue(id, worker);
}

int House::SendHungryOut()
{
    if (!g_unitPool || type == HouseKind::kSchool || type == HouseKind::kUnitShop || type == HouseKind::kInn) return 0;
    // The units are collected first, because RemoveFromHouseQueue changes the chain that this walk
    // follows.
    std::vector<uint16_t> hungry;
    uint16_t at = occupants;
    for (uint32_t steps = 0; steps < UnitPool::kCapacity && at != kNoUnit; ++steps) {
        const Unit* u = g_unitPool->GetUsed(at);
        if (!u || u->action != kActionInside) break;
        if (u->home == id && u->food < 40) hungry.push_back(at);
        at = u->U16At(UnitField::kInsideNext);
    }
    for (uint16_t unit : hungry) {
        Unit* u = g_unitPool->GetUsed(unit);
        // Each recruit that leaves is counted off, so the count matches those inside.
        if (type == HouseKind::kBarracks && u->type == UnitKind::kRecruit) Barracks(*this).RecruitLeft();
        u->phase = 1;
        u->SetTimedState(kThoughtHungry, 250);
        u->animMode = 255;
        g_unitPool->RemoveFromHouseQueue(id, unit);
    }
    if (hungry.empty()) return 0;
    // Clearing this also halts the timer of an outdoor house in the middle of its indoor work.
    workerInside = 0;
    return 1;
}

void House::MessageNoResource() const
{
    uint16_t text = 0;
    switch (type) {
    case 14: text = 290; break;
    case 3: text = 291; break;
    case 4: text = 292; break;
    case 5: text = 293; break;
    case 6: text = 294; break;
    default: return;
    }
    // Only the local player is told, and only about his own house; types without a text have
    // already returned.
    if (g_session && owner == LocalPlayer()) g_session->ShowMessage(owner, text, 1, x, y);
}
