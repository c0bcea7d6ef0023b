#pragma once
// One building of one player: a site, a finished house waiting for its worker, or a house at
// work. The record is saved raw with the world, so its layout is a file format.

#include <cstddef>
#include <cstdint>
#include <cstring>

struct Store;

constexpr uint16_t kNoHouse = 0xFFFF;
constexpr uint8_t kFreeHouseType = 255;

namespace HouseState {
constexpr uint8_t kSite = 0;
constexpr uint8_t kBuilding = 1;
constexpr uint8_t kWaitingForWorker = 2;
constexpr uint8_t kWorking = 3;
constexpr uint8_t kProducing = 4;
constexpr uint8_t kExhausted = 5;
}  // namespace HouseState

namespace HouseKind {
constexpr uint8_t kStorehouse = 11;
constexpr uint8_t kAnimalFarmB = 12;
constexpr uint8_t kSchool = 13;
constexpr uint8_t kAnimalFarmA = 16;
constexpr uint8_t kTower = 17;
constexpr uint8_t kUnitShop = 18;
constexpr uint8_t kBarracks = 21;
constexpr uint8_t kMaker = 23;
constexpr uint8_t kInn = 27;
}  // namespace HouseKind

// The two building materials: material 0 is ware 2, material 1 is ware 1.
constexpr uint8_t kMaterialWare[2] = {2, 1};
// Wares a barracks stocks as weapons.
constexpr uint8_t kFirstWeapon = 16;
constexpr uint8_t kLastWeapon = 26;
constexpr uint8_t kMaxWeaponStock = 255;

#pragma pack(push, 1)
// States 0 and 1.
struct HouseSiteFields {
    uint16_t buildStep;
    uint16_t stepWait;
    uint32_t siteImage;  // placeholder: the image lives in the pool's side table
    uint8_t phase;
    uint8_t materialsDelivered[2];
    uint8_t materialsOrdered[2];
    uint8_t materialsBuilt[2];
    uint8_t unused;
};

// States 2..5; one entry per slot of the type's inputs and outputs.
struct HouseWareCounters {
    uint8_t inputStock[4];
    uint8_t inputOrdered[4];
    uint8_t outputStock[4];
    uint8_t outputOffered[4];
};

struct House {
    static constexpr size_t kTypeAreaStart = 41;
    static constexpr size_t kTypeAreaSize = 19;
    static constexpr uint8_t kNoAnimation = 255;

    uint8_t type;
    uint8_t owner;
    uint8_t x;
    uint8_t y;
    uint16_t hitPoints;
    uint8_t damageStage;
    uint8_t state;
    uint16_t id;
    union {
        HouseSiteFields site;
        HouseWareCounters wares;
    };
    uint16_t animStep;
    uint8_t currentAnimation;
    uint16_t timer;
    uint16_t reserved31;
    uint16_t queue;
    uint16_t occupants;
    uint8_t workerInside;
    uint8_t acceptsDeliveries;
    uint8_t repair;
    uint8_t reserved40;
    uint8_t typeArea[kTypeAreaSize];

    bool IsUsed() const { return type != kFreeHouseType; }
    bool IsSite() const { return state <= HouseState::kBuilding; }
    bool IsFinished() const { return state >= HouseState::kWaitingForWorker; }

    // Fields of the type-specific area by record offset.
    uint8_t U8At(size_t offset) const { return Bytes()[offset]; }
    uint16_t U16At(size_t offset) const
    {
        uint16_t v;
        std::memcpy(&v, Bytes() + offset, 2);
        return v;
    }
    void SetU8At(size_t offset, uint8_t v) { MutableBytes()[offset] = v; }
    void SetU16At(size_t offset, uint16_t v) { std::memcpy(MutableBytes() + offset, &v, 2); }

    // Entrance: the tile below the plan point; both are offsets of the type from the anchor.
    void GetEntrance(uint8_t* outX, uint8_t* outY) const;
    int IsAtPlanPoint(uint8_t px, uint8_t py) const;
    void PlanPoint(uint8_t* outX, uint8_t* outY) const;

    // Writes the state byte only.
    void SetState(uint8_t newState) { state = newState; }
    // A house that has just been completed: counters, occupants and flags start afresh.
    void SetCompletedState(uint8_t newState);

    int IsHostileTo(uint8_t player) const;
    // The walkable tiles under the stand-spot cells, row-major, as x, y pairs in out (room for
    // max pairs); returns how many were written.
    int AttackPositions(uint8_t* out, int max) const;
    void ToggleRepair();
    void MessageNotOccupied() const;

    // Type-specific areas.
    void InitTypeArea();
    uint16_t StoreId() const { return U16At(kTypeAreaStart); }
    Store* GetStore() const;
    uint8_t WeaponStock(uint8_t ware) const;
    uint16_t TowerTarget() const { return U16At(kTypeAreaStart); }
    void DropTarget(uint16_t unit);
    // The tower (tower.cpp) and the unit shop (unit_shop.cpp).
    int FindTarget();
    int Shoot();
    int CanBuy(uint8_t unitType) const;
    void BuyUnit(uint8_t unitType);

    // Construction (house_construction.cpp).
    void StartConstruction();
    int BuildStep();
    int NeedsBuilder();
    void DrawBuildStep(uint16_t step);
    void FinishConstruction();
    // 0 when the blow destroys the house (the caller destroys it).
    int Damage(uint16_t amount);
    // The worker is gone for good: the house waits for a new one.
    void WorkerLost();

    // Production and workers (house_production.cpp).
    int CanProduce();
    void Produce();
    void ProductionTick();
    void FinishProduction();
    void SetAnimation(uint8_t animation);
    void WorkerEntered();
    void SendWorkerOutside(uint8_t job);
    // The first occupant that lives here (with food below 40 when hungry is set); kNoUnit.
    uint16_t FirstWorker(bool hungry) const;
    int SendHungryOut();
    void MessageNoResource() const;

    // Wares.
    int InputSlot(uint8_t ware) const;
    int OutputSlot(uint8_t ware) const;
    uint8_t InputCount(uint8_t ware) const;
    uint8_t OrderedCount(uint8_t ware) const;
    void OrderWare(uint8_t ware);
    void UnorderWare(uint8_t ware);
    int AddWare(uint8_t ware);
    int NextOutput() const;
    void OutputOffered(uint8_t ware);
    void OutputUnoffered(uint8_t ware);
    int TakeOutput(uint8_t ware);

private:
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* MutableBytes() { return reinterpret_cast<uint8_t*>(this); }
};
#pragma pack(pop)

static_assert(sizeof(HouseSiteFields) == 16);
static_assert(sizeof(HouseWareCounters) == 16);
static_assert(sizeof(House) == 60);
static_assert(offsetof(House, hitPoints) == 4);
static_assert(offsetof(House, damageStage) == 6);
static_assert(offsetof(House, state) == 7);
static_assert(offsetof(House, id) == 8);
static_assert(offsetof(House, site) == 10);
static_assert(offsetof(House, site.stepWait) == 12);
static_assert(offsetof(House, site.siteImage) == 14);
static_assert(offsetof(House, site.phase) == 18);
static_assert(offsetof(House, site.materialsDelivered) == 19);
static_assert(offsetof(House, site.materialsOrdered) == 21);
static_assert(offsetof(House, site.materialsBuilt) == 23);
static_assert(offsetof(House, wares.inputOrdered) == 14);
static_assert(offsetof(House, wares.outputStock) == 18);
static_assert(offsetof(House, wares.outputOffered) == 22);
static_assert(offsetof(House, animStep) == 26);
static_assert(offsetof(House, currentAnimation) == 28);
static_assert(offsetof(House, timer) == 29);
static_assert(offsetof(House, reserved31) == 31);
static_assert(offsetof(House, queue) == 33);
static_assert(offsetof(House, occupants) == 35);
static_assert(offsetof(House, workerInside) == 37);
static_assert(offsetof(House, acceptsDeliveries) == 38);
static_assert(offsetof(House, repair) == 39);
static_assert(offsetof(House, reserved40) == 40);
static_assert(offsetof(House, typeArea) == House::kTypeAreaStart);
