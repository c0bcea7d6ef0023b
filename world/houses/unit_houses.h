#pragma once
// The houses that serve units rather than make wares: the school trains them from a queue, the
// barracks equips recruits with delivered weapons, the tower shoots at enemies (House::FindTarget,
// House::Shoot), the inn feeds the hungry and the unit shop sells soldiers (House::CanBuy,
// House::BuyUnit). Each keeps its fields in the house's type area, read through a packed view.

#include <cstddef>
#include <cstdint>

#include "world/houses/house.h"

#pragma pack(push, 1)
struct SchoolArea {
    static constexpr int kQueue = 5;
    static constexpr uint8_t kEmpty = 255;
    uint8_t training;
    uint8_t unitType;
    uint8_t queue[kQueue];
};
struct TowerArea {
    uint16_t target;
};
struct BarracksArea {
    static constexpr int kWeapons = kLastWeapon - kFirstWeapon + 1;
    uint8_t weapons[kWeapons];
    uint16_t recruits;
};
struct InnArea {
    static constexpr int kSeats = 6;
    static constexpr uint16_t kFreeSeat = 0xFFFF;
    uint16_t seats[kSeats];
    uint8_t guestState[kSeats];  // bits 0..4 food kinds eaten, 5..7 the kind being eaten
    uint8_t guestCount;
};
#pragma pack(pop)

static_assert(House::kTypeAreaStart + offsetof(SchoolArea, training) == 41);
static_assert(House::kTypeAreaStart + offsetof(SchoolArea, unitType) == 42);
static_assert(House::kTypeAreaStart + offsetof(SchoolArea, queue) == 43);
static_assert(House::kTypeAreaStart + offsetof(TowerArea, target) == 41);
static_assert(House::kTypeAreaStart + offsetof(BarracksArea, weapons) == 41);
static_assert(House::kTypeAreaStart + offsetof(BarracksArea, recruits) == 52);
static_assert(House::kTypeAreaStart + offsetof(InnArea, seats) == 41);
static_assert(House::kTypeAreaStart + offsetof(InnArea, guestState) == 53);
static_assert(House::kTypeAreaStart + offsetof(InnArea, guestCount) == 59);
static_assert(sizeof(SchoolArea) <= House::kTypeAreaSize && sizeof(BarracksArea) <= House::kTypeAreaSize);
static_assert(sizeof(InnArea) == House::kTypeAreaSize);

// A view of a school's record.
class School {
public:
    explicit School(House& house) : house_(house), area_(*reinterpret_cast<SchoolArea*>(house.typeArea)) {}

    bool IsTraining() const { return area_.training != 0; }
    int HasQueueRoom() const;
    // The first entry that holds a unit type; -1 when the queue is empty.
    int FirstEntry() const;
    uint8_t Entry(int i) const { return area_.queue[i]; }
    void Enqueue(uint8_t unitType);
    void RemoveEntry(uint8_t i);
    void SetFirstEntry(uint8_t unitType) { area_.queue[0] = unitType; }

    // The production steps: the first queued type starts, the trained unit steps out.
    int StartTraining(uint8_t unitType);
    void FinishTraining();
    void CancelTraining();

private:
    House& house_;
    SchoolArea& area_;
};

// A view of a barracks' record.
class Barracks {
public:
    // The wares a soldier type is equipped with, 255 for none; null for a type without a row.
    static const uint8_t* WeaponsOf(uint8_t soldierType);

    explicit Barracks(House& house) : house_(house), area_(*reinterpret_cast<BarracksArea*>(house.typeArea)) {}

    void AddWeapon(uint8_t ware);
    void TakeWeapon(uint8_t ware);
    uint16_t Recruits() const { return area_.recruits; }
    void RecruitEntered();
    void RecruitLeft();
    int CanEquip(uint8_t soldierType) const;
    int Equip(uint8_t soldierType);

private:
    House& house_;
    BarracksArea& area_;
};

// A view of an inn's record.
class Inn {
public:
    static constexpr uint8_t kNoFood = 4;
    // Food kind 0..3 of a ware, kNoFood for any other ware.
    static uint8_t FoodKindOf(uint8_t ware);

    explicit Inn(House& house) : house_(house), area_(*reinterpret_cast<InnArea*>(house.typeArea)) {}

    // The seat the unit holds, or -1.
    int SeatOf(uint16_t unit) const;
    uint8_t GuestCount() const { return area_.guestCount; }
    // The inn's production step: guests eat, leave full, and newcomers take free seats.
    void FeedingRound();
    // Occupants without a seat whose food runs low are sent out to eat.
    void SendAwayHungry();

    // Seat helpers on one guest state.
    static uint8_t Eating(uint8_t state);
    static uint8_t WithEating(uint8_t state, uint8_t kind) { return uint8_t((state & 0x1F) | ((kind & 7) << 5)); }
    static bool HasEaten(uint8_t state, uint8_t kind) { return kind < kNoFood && (state >> kind) & 1; }
    static uint8_t MarkEaten(uint8_t state, uint8_t kind) { return kind < kNoFood ? uint8_t(state | (1u << kind)) : state; }
    static uint8_t ClearEaten(uint8_t state) { return uint8_t(state & 0xE0); }

private:
    void FeedGuest(uint16_t unit, int seat);
    void SeatNewcomer(uint16_t unit);

    House& house_;
    InnArea& area_;
};
