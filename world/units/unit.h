#pragma once
// One unit of the world: a citizen, a soldier or an animal. The record is saved
// raw with the world, so its layout is a file format.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "world/session/player_block.h"

constexpr uint16_t kNoUnit = 0xFFFF;
constexpr uint8_t kFreeUnitType = 255;
constexpr uint8_t kNoFacing = 255;
constexpr uint8_t kNoThought = 255;
constexpr uint16_t kStepLength = 256;

// Kinds by type number.
constexpr bool IsPersonType(uint8_t type) { return type < 30; }
constexpr bool IsSoldierType(uint8_t type) { return type >= 14 && type <= 29; }
constexpr bool IsAnimalType(uint8_t type) { return type >= 30 && type < kUnitTypeCount; }

// 0 melee, 1 pole, 2 ranged, 3 mounted; -1 for everyone else.
constexpr int GroupTypeOfType(uint8_t type)
{
    switch (type) {
    case 14: case 15: case 16: case 23: case 26: return 0;
    case 19: case 20: case 24: return 1;
    case 17: case 18: case 25: case 28: case 29: return 2;
    case 21: case 22: case 27: return 3;
    default: return -1;
    }
}

enum UnitAction : uint8_t {
    kActionIdle = 0,
    kActionWalk = 1,
    kActionStepAside = 2,
    kActionDoor = 3,
    kActionAttackHouse = 4,
    kActionStormRun = 5,
    kActionFight = 6,
    kActionNone = 7,
    kActionWorkOutside = 8,
    kActionDying = 9,
    kActionInQueue = 10,
    kActionInside = 11,
};

// Byte offsets of the fields that the action and the unit's kind give meaning to.
namespace UnitField {
// action 0
constexpr size_t kIdleCounter = 34;
// action 1
constexpr size_t kWalkDestX = 34;
constexpr size_t kWalkDestY = 35;
constexpr size_t kWalkRoute = 36;
constexpr size_t kWalkState = 38;
constexpr size_t kWalkFlags = 39;
constexpr size_t kWalkWait = 40;
constexpr size_t kWalkAttempts = 41;
constexpr size_t kWalkSecondDir = 42;
constexpr size_t kWalkDetourTicks = 43;
// action 3
constexpr size_t kDoorHouse = 34;
constexpr size_t kDoorEntering = 36;
constexpr size_t kDoorOffsetA = 40;
constexpr size_t kDoorOffsetB = 41;
// actions 4 and 6
constexpr size_t kTargetHouse = 34;
constexpr size_t kOpponent = 34;
constexpr size_t kDelay = 36;
// action 5
constexpr size_t kStormTilesLeft = 34;
constexpr size_t kStormFast = 36;
// action 9
constexpr size_t kDyingLeft = 34;
// action 10
constexpr size_t kQueueNext = 34;
constexpr size_t kQueueHouse = 36;
constexpr size_t kQueueDelay = 38;
// action 11
constexpr size_t kInsideHouse = 34;
constexpr size_t kInsideNext = 36;
constexpr size_t kInsideZero = 38;
// carrier (type 0)
constexpr size_t kCarriedWare = 45;
constexpr size_t kCarrierJob = 46;
// builder (type 9) and other working citizens
constexpr size_t kWorkStage = 45;
constexpr size_t kWorkByte = 46;
constexpr size_t kWorkTarget = 47;
constexpr size_t kWorkCounter = 46;
constexpr size_t kSiteHeight = 49;
constexpr size_t kSiteHouseType = 50;
constexpr size_t kLevelCellsLeft = 51;
// working citizens outside (phase 6)
constexpr size_t kProduct = 45;
constexpr size_t kWorkTicks = 49;
constexpr size_t kWorkFacing = 51;
// soldiers
constexpr size_t kSoldierZero = 45;
constexpr size_t kGroupId = 47;
constexpr size_t kLeaderFlag = 49;
constexpr size_t kFoodOrdered = 50;
constexpr size_t kActionDataStart = 34;
constexpr size_t kActionDataSize = 11;
constexpr size_t kKindDataStart = 45;
constexpr size_t kKindDataSize = 9;
}  // namespace UnitField

enum UnitThought : uint8_t {
    kThoughtHungry = 0,
    kThoughtGoingHome = 1,
    kThoughtGoingToWork = 2,
    kThoughtWaitingForStone = 3,
    kThoughtWaitingForWare = 4,
    kThoughtHungryWalking = 5,
    kThoughtBored = 6,
};

#pragma pack(push, 1)
struct Unit {
    uint8_t type;
    uint16_t hitPoints;
    uint8_t owner;
    uint32_t reserved4;
    uint8_t x;
    uint8_t y;
    uint8_t facing;
    uint8_t wantedFacing;
    int16_t drawScratch;
    uint16_t frame;
    uint8_t food;
    uint16_t thoughtTimer;
    uint8_t thought;
    uint16_t home;
    uint16_t stepSpeed;
    uint16_t stepLeft;
    int16_t stepOffsetX;
    int16_t stepOffsetY;
    uint32_t bob;
    uint8_t actionData[11];
    uint8_t kindData[9];
    uint8_t action;
    uint8_t phase;
    uint8_t animMode;
    uint8_t animExtra;

    // Fields of the action and kind data by record offset (UnitField).
    uint8_t U8At(size_t offset) const { return Bytes()[offset]; }
    uint16_t U16At(size_t offset) const
    {
        uint16_t v;
        std::memcpy(&v, Bytes() + offset, 2);
        return v;
    }
    uint32_t U32At(size_t offset) const
    {
        uint32_t v;
        std::memcpy(&v, Bytes() + offset, 4);
        return v;
    }
    void SetU8At(size_t offset, uint8_t v) { MutableBytes()[offset] = v; }
    void SetU16At(size_t offset, uint16_t v) { std::memcpy(MutableBytes() + offset, &v, 2); }
    void SetU32At(size_t offset, uint32_t v) { std::memcpy(MutableBytes() + offset, &v, 4); }

    bool IsUsed() const { return type != kFreeUnitType; }
    bool IsPerson() const { return IsPersonType(type); }
    bool IsSoldier() const { return IsSoldierType(type); }
    bool IsAnimal() const { return type >= 30; }
    int GroupTypeOf() const { return GroupTypeOfType(type); }
    bool IsAvailable() const { return IsPerson() && action == kActionIdle && stepLeft == 0; }

    uint16_t WalkRoute() const { return U16At(UnitField::kWalkRoute); }
    uint16_t CarrierJob() const { return U16At(UnitField::kCarrierJob); }
    uint16_t GroupId() const { return U16At(UnitField::kGroupId); }

    // Movement and record operations that touch no other record.
    void AdvanceStep();
    int TurnStep();
    int TurnTowards(uint8_t direction);
    void SetFacing(uint8_t direction, uint8_t wait);
    void SetTimedState(uint8_t thought, uint16_t ticks);
    void TickThought();
    void ResetAction();
    void ClearCarry();
    void SetIdle();
    // SetIdle for a unit that may hold open work: a carrier's job is reopened (a ware already
    // picked up is lost) and a builder on its way lets its plan go, so no job or plan waits
    // for ever on a unit that gave it up.
    void SetIdleReleasingWork();
    void ResetHitPoints();
    void Feed();
    void DropJob();
    // The walk's route is freed (only while walking).
    void FreeRoute();
    // Errands over routes and the map.
    int WalkTo(uint8_t toX, uint8_t toY, uint32_t checkGoal, uint32_t preferRoads);
    int WalkToHouse(uint16_t house);
    int WalkToHouseFree(uint16_t house);
    int Reroute();
    int FindWalkableNear(uint8_t& outX, uint8_t& outY) const;
    int GoEat();
    int GoHome();
    int GoHomeFree();
    // Carriers.
    void TakeWareFromHouse(uint16_t house);
    int StartDelivery();
    int DeliveryStep();
    // Combat.
    int IsHostileTo(uint8_t player) const;
    uint16_t FindAdjacentEnemy() const;
    int StartFight(uint16_t opponent);
    void StartAttackHouse(uint16_t house, uint8_t direction);
    void StartShootHouse(uint16_t house);
    void Die();

private:
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* MutableBytes() { return reinterpret_cast<uint8_t*>(this); }
};
#pragma pack(pop)

static_assert(sizeof(Unit) == 58);
static_assert(offsetof(Unit, hitPoints) == 1);
static_assert(offsetof(Unit, owner) == 3);
static_assert(offsetof(Unit, reserved4) == 4);
static_assert(offsetof(Unit, x) == 8);
static_assert(offsetof(Unit, y) == 9);
static_assert(offsetof(Unit, facing) == 10);
static_assert(offsetof(Unit, wantedFacing) == 11);
static_assert(offsetof(Unit, drawScratch) == 12);
static_assert(offsetof(Unit, frame) == 14);
static_assert(offsetof(Unit, food) == 16);
static_assert(offsetof(Unit, thoughtTimer) == 17);
static_assert(offsetof(Unit, thought) == 19);
static_assert(offsetof(Unit, home) == 20);
static_assert(offsetof(Unit, stepSpeed) == 22);
static_assert(offsetof(Unit, stepLeft) == 24);
static_assert(offsetof(Unit, stepOffsetX) == 26);
static_assert(offsetof(Unit, stepOffsetY) == 28);
static_assert(offsetof(Unit, bob) == 30);
static_assert(offsetof(Unit, actionData) == UnitField::kActionDataStart);
static_assert(offsetof(Unit, kindData) == UnitField::kKindDataStart);
static_assert(offsetof(Unit, action) == 54);
static_assert(offsetof(Unit, phase) == 55);
static_assert(offsetof(Unit, animMode) == 56);
static_assert(offsetof(Unit, animExtra) == 57);
