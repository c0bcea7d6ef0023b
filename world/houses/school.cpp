// The school: a queue of unit types filled by the player, trained one at a time for one of
// its first input ware each.

#include "world/houses/unit_houses.h"

#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_pool.h"

using namespace unit_helpers;

namespace {

constexpr uint8_t kGold = 7;
constexpr uint8_t kSoundTrained = 71;

}  // namespace

int School::HasQueueRoom() const
{
    for (uint8_t entry : area_.queue) {
        if (entry == SchoolArea::kEmpty) return 1;
    }
    return 0;
}

// The lowest filled position, or -1 when the queue is empty.
int School::FirstEntry() const
{
    for (int i = 0; i < SchoolArea::kQueue; ++i) {
        if (area_.queue[i] != SchoolArea::kEmpty) return i;
    }
    return -1;
}

// Takes the first empty position; when the queue is full the request is dropped, so ask
// HasQueueRoom first.
void School::Enqueue(uint8_t unitType)
{
    for (int i = 0; i < SchoolArea::kQueue; ++i) {
        if (area_.queue[i] == SchoolArea::kEmpty) {
            area_.queue[i] = unitType;
            return;
        }
    }
}

void School::RemoveEntry(uint8_t i)
{
    if (i >= SchoolArea::kQueue || area_.queue[i] == SchoolArea::kEmpty) return;
    // Closes the gap so the order stays: removing position 1 from 5, 8, 3 leaves 5, 3.
    for (int k = i; k + 1 < SchoolArea::kQueue; ++k) area_.queue[k] = area_.queue[k + 1];
    area_.queue[SchoolArea::kQueue - 1] = SchoolArea::kEmpty;
}

// Pays one ware and marks the school as training; on 0 nothing has changed. The queue isn't
// touched here.
int School::StartTraining(uint8_t unitType)
{
    const HouseType* t = HouseTypes::Get(house_.type);
    if (!t) return 0;
    int slot = -1;
    for (int i = 0; i < 4 && slot < 0; ++i) {
        // Only the first slot that names a ware counts. If it is out of stock, training doesn't
        // start, even when a later slot holds something.
        if (t->inputs[i] != HouseType::kNoWare) slot = i;
    }
    if (slot < 0 || house_.wares.inputStock[slot] == 0) return 0;
    --house_.wares.inputStock[slot];
    area_.training = 1;
    area_.unitType = unitType;
    return 1;
}

void School::FinishTraining()
{
    uint8_t ex, ey;
    house_.GetEntrance(&ex, &ey);
    // The unit is created one tile above the entrance, or on the entrance itself in row 0, where
    // ey - 1 would wrap to 255.
    const uint8_t py = ey > 0 ? uint8_t(ey - 1) : ey;
    const uint16_t unit = g_unitPool ? g_unitPool->Create(area_.unitType, house_.owner, ex, py) : kNoUnit;
    if (unit != kNoUnit) {
        // The new unit joins the queue of the house.
        g_unitPool->QueueAtHouse(house_.id, unit);
        PlaySoundAt(kSoundTrained, house_.x, house_.y);
        if (house_.owner == LocalPlayer()) CountResult(kUnitsTrained);
    }
    area_.training = 0;
}

void School::CancelTraining()
{
    if (!IsTraining()) return;
    const int slot = house_.InputSlot(kGold);
    // The stock is a byte, so at 255 the ware isn't given back rather than wrapping the count to
    // 0.
    if (slot >= 0 && house_.wares.inputStock[slot] < 255) ++house_.wares.inputStock[slot];
    area_.training = 0;
    house_.state = HouseState::kWorking;
    house_.animStep = 0;
    const HouseType* t = HouseTypes::Get(house_.type);
    // The school goes through its rest time before its next step.
    house_.timer = t ? t->restTime : 0;
}

// Gives the unit type to one school only: the player's finished one in the lowest slot that holds
// gold and isn't training.
void HousePool::TrainFirstEligible(uint8_t player, uint8_t unitType)
{
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        House* h = GetUsed(uint16_t(i));
        if (!h || h->type != HouseKind::kSchool || h->owner != player || !h->IsFinished()) continue;
        School school(*h);
        if (h->InputCount(kGold) == 0 || school.IsTraining()) continue;
        school.SetFirstEntry(unitType);
        return;
    }
}
