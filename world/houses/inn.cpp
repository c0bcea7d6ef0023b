// The inn: hungry units that come to eat take a free seat, eat one ware of each food kind
// they have not had yet, and leave when full or when nothing new is left.

#include "world/houses/unit_houses.h"

#include <algorithm>
#include <vector>

#include "world/houses/house_types.h"
#include "world/units/unit_pool.h"

namespace {

constexpr uint16_t kMealTicks = 90;
constexpr uint8_t kFull = 250;
constexpr uint8_t kHungry = 40;
constexpr uint8_t kComeToEat = 1;
constexpr uint8_t kGoingHome = 2;
constexpr uint16_t kFoodValue[Inn::kNoFood] = {50, 100, 150, 125};

// The occupants in their order; the list changes while guests leave.
std::vector<uint16_t> Occupants(const House& h)
{
    std::vector<uint16_t> ids;
    uint16_t at = h.occupants;
    for (uint32_t steps = 0; steps < UnitPool::kCapacity && at != kNoUnit; ++steps) {
        const Unit* u = g_unitPool->GetUsed(at);
        if (!u || u->action != kActionInside) break;
        ids.push_back(at);
        at = u->U16At(UnitField::kInsideNext);
    }
    return ids;
}

}  // namespace

uint8_t Inn::FoodKindOf(uint8_t ware)
{
    switch (ware) {
    case 8: return 0;
    case 10: return 1;
    case 13: return 2;
    case 27: return 3;
    default: return kNoFood;
    }
}

// Kinds 5..7 name no food, as 4 does.
uint8_t Inn::Eating(uint8_t state)
{
    const uint8_t kind = uint8_t(state >> 5);
    return kind < kNoFood ? kind : kNoFood;
}

int Inn::SeatOf(uint16_t unit) const
{
    for (int i = 0; i < InnArea::kSeats; ++i) {
        if (area_.seats[i] == unit) return i;
    }
    return -1;
}

void Inn::FeedingRound()
{
    if (!g_unitPool) return;
    for (uint16_t id : Occupants(house_)) {
        const int seat = SeatOf(id);
        if (seat >= 0) {
            FeedGuest(id, seat);
        } else if (g_unitPool->Get(id)->phase == kComeToEat) {
            // Only those who came to eat sit down: the innkeeper coming back from work would
            // eat a ware on every return.
            SeatNewcomer(id);
        }
    }
}

void Inn::FeedGuest(uint16_t id, int seat)
{
    Unit& u = *g_unitPool->Get(id);
    if (u.frame <= kMealTicks) return;
    uint8_t state = area_.guestState[seat];
    const uint8_t eaten = Eating(state);
    if (eaten != kNoFood) {
        state = MarkEaten(state, eaten);
        u.food = uint8_t(std::min<uint32_t>(kFull, uint32_t(u.food) + kFoodValue[eaten]));
    }
    state = WithEating(state, kNoFood);
    const HouseType* t = HouseTypes::Get(house_.type);
    for (int i = 0; t && u.food < kFull && i < 4; ++i) {
        const uint8_t kind = FoodKindOf(t->inputs[i]);
        if (house_.wares.inputStock[i] == 0 || kind == kNoFood || HasEaten(state, kind)) continue;
        --house_.wares.inputStock[i];
        state = WithEating(state, kind);
        break;
    }
    area_.guestState[seat] = state;
    if (Eating(state) != kNoFood) {
        u.frame = 0;
        return;
    }
    area_.seats[seat] = InnArea::kFreeSeat;
    if (area_.guestCount > 0) --area_.guestCount;
    u.phase = u.home != 0xFFFF ? kGoingHome : 0;
    u.thought = kNoThought;
    g_unitPool->RemoveFromHouseQueue(house_.id, id);
}

void Inn::SeatNewcomer(uint16_t id)
{
    const int seat = SeatOf(InnArea::kFreeSeat);
    if (seat < 0) return;
    const HouseType* t = HouseTypes::Get(house_.type);
    uint8_t kind = kNoFood;
    for (int i = 0; t && i < 4; ++i) {
        if (t->inputs[i] == HouseType::kNoWare || house_.wares.inputStock[i] == 0) continue;
        --house_.wares.inputStock[i];
        kind = FoodKindOf(t->inputs[i]);
        break;
    }
    area_.seats[seat] = id;
    if (area_.guestCount < InnArea::kSeats) ++area_.guestCount;
    area_.guestState[seat] = WithEating(0, kind);
    g_unitPool->Get(id)->frame = 0;
}

void Inn::SendAwayHungry()
{
    if (!g_unitPool) return;
    for (uint16_t id : Occupants(house_)) {
        Unit& u = *g_unitPool->Get(id);
        if (SeatOf(id) >= 0 || u.food >= kHungry) continue;
        u.phase = kComeToEat;
        u.SetTimedState(kThoughtHungry, 250);
        u.animMode = 255;
        g_unitPool->RemoveFromHouseQueue(house_.id, id);
    }
}
