#pragma once
// A block of soldiers of one group type and one owner behind a leader. Saved raw
// with the world.

#include <cstddef>
#include <cstdint>

constexpr uint16_t kNoGroup = 0xFFFF;
constexpr uint8_t kFreeGroupType = 255;
constexpr int kGroupMaxMembers = 80;

// Group types.
constexpr uint8_t kGroupMelee = 0;
constexpr uint8_t kGroupPole = 1;
constexpr uint8_t kGroupRanged = 2;
constexpr uint8_t kGroupMounted = 3;

// Order codes of runningOrder and postedOrder.
constexpr uint8_t kOrderWalk = 0;
constexpr uint8_t kOrderAttackPosition = 1;
constexpr uint8_t kOrderAttackUnit = 2;
constexpr uint8_t kOrderAttackHouse = 3;
constexpr uint8_t kOrderHalt = 4;
constexpr uint8_t kOrderTurnRight = 5;
constexpr uint8_t kOrderTurnLeft = 6;
constexpr uint8_t kOrderSetColumns = 7;
constexpr uint8_t kOrderBattle = 8;
constexpr uint8_t kOrderSplit = 9;
constexpr uint8_t kOrderStorm = 10;
constexpr uint8_t kOrderFeed = 12;
constexpr uint8_t kNoOrder = 13;
constexpr uint8_t kKeepFacing = 255;

#pragma pack(push, 1)
struct Group {
    uint8_t owner;
    uint8_t groupType;
    uint16_t leader;
    uint8_t facing;
    uint8_t wantedFacing;
    uint16_t columns;
    uint16_t memberCount;
    uint16_t members[80];
    uint8_t runningOrder;
    uint8_t postedOrder;
    uint8_t posX;
    uint8_t posY;
    uint32_t orderState;
    uint32_t param1;
    uint32_t param2;
    uint32_t param3;
    uint16_t index;

    bool IsUsed() const { return groupType != kFreeGroupType; }

    void Init(uint16_t ownId, uint16_t unitId);
    int AddMember(uint16_t unitId);
    int RemoveMember(uint16_t unitId);
    void ClampColumns();
    void ChooseLeader();
    void SetFacingAndColumns(uint8_t newFacing, uint16_t newColumns);
    void OnMemberLost(uint16_t unitId);
    void PostOrder(uint8_t code, uint32_t p1, uint32_t p2, uint32_t p3);
    // Orders taken on the group's next turn; a later post replaces an earlier one.
    void Walk(uint8_t x, uint8_t y, uint8_t walkFacing) { PostOrder(kOrderWalk, x, y, walkFacing); }
    void AttackPosition(uint8_t x, uint8_t y) { PostOrder(kOrderAttackPosition, x, y, 0); }
    void Halt() { PostOrder(kOrderHalt, 0, 0, 0); }
    void TurnRight() { PostOrder(kOrderTurnRight, 0, 0, 0); }
    void TurnLeft() { PostOrder(kOrderTurnLeft, 0, 0, 0); }
    void Split() { PostOrder(kOrderSplit, 0, 0, 0); }
    void Storm() { PostOrder(kOrderStorm, 0, 0, 0); }
    void Feed() { PostOrder(kOrderFeed, 0, 0, 0); }
    void AddColumn();
    void RemoveColumn();
    void JoinWith(Group& other) { Join(other); }
    // An attack on the unit or house stops: the group halts.
    void CancelAttackUnit(uint16_t unitId);
    void CancelAttackHouse(uint16_t houseId);
    // One turn of the group: battles, storms, posted and running orders.
    void Update();
    // The other group's members move into this one as far as they fit; an emptied group is
    // deleted. 0 for groups of another type or owner.
    int Join(Group& other);
    // A member fights a soldier: the members that walk or stand stop, and the group goes into
    // battle.
    void Alert();
    // Whether the unit is listed among the members.
    bool HasMember(uint16_t unitId) const;

    // Formation.
    void FormationOrigin(int& x, int& y) const;
    // Sends every member towards its place; 1 when all stand in place.
    int PlaceFormation();
    int TurnFormation();
    void SetWantedFacing(uint8_t newFacing) { wantedFacing = newFacing; }
    // The member nearest (x, y) within 15, fighting members first; its tile is written back.
    int FindMemberNear(uint8_t& x, uint8_t& y) const;

    // Steps of the orders.
    int WalkTo(uint8_t x, uint8_t y);
    void StopMembers();
    int AimAt(uint8_t x, uint8_t y);
    void AttackUnitStep();
    void AttackHouseStep();
    int SplitNow();
    void FeedNow();
    void ClearOrders();

    // Battle.
    int MeleeBattle();
    int Volley();
    void StormRow();
    int StormStep();

    // Order state by order.
    uint8_t WalkFacing() const { return uint8_t(orderState >> 16); }
    uint16_t Target() const { return uint16_t(orderState); }
    uint16_t StormRowIndex() const { return uint16_t(orderState); }
    uint16_t StormCountdown() const { return uint16_t(orderState >> 16); }
    void SetStorm(uint16_t row, uint16_t countdown) { orderState = row | (uint32_t(countdown) << 16); }
    // Columns as a divisor: a damaged 0 reads as 1.
    uint16_t SafeColumns() const { return columns ? columns : 1; }
};
#pragma pack(pop)

static_assert(sizeof(Group) == 192);
static_assert(offsetof(Group, leader) == 2);
static_assert(offsetof(Group, facing) == 4);
static_assert(offsetof(Group, wantedFacing) == 5);
static_assert(offsetof(Group, columns) == 6);
static_assert(offsetof(Group, memberCount) == 8);
static_assert(offsetof(Group, members) == 10);
static_assert(offsetof(Group, runningOrder) == 170);
static_assert(offsetof(Group, postedOrder) == 171);
static_assert(offsetof(Group, posX) == 172);
static_assert(offsetof(Group, posY) == 173);
static_assert(offsetof(Group, orderState) == 174);
static_assert(offsetof(Group, param1) == 178);
static_assert(offsetof(Group, param2) == 182);
static_assert(offsetof(Group, param3) == 186);
static_assert(offsetof(Group, index) == 190);
