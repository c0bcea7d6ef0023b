#pragma once
// A block of soldiers of one group type and one owner behind a leader. Saved raw
// with the world.

#include <cstddef>
#include <cstdint>

constexpr uint16_t kNoGroup = 0xFFFF;
constexpr uint8_t kFreeGroupType = 255;
constexpr int kGroupMaxMembers = 80;
constexpr uint8_t kOrderAttackUnit = 2;
constexpr uint8_t kOrderHalt = 4;
constexpr uint8_t kNoOrder = 13;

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
    void Halt() { PostOrder(kOrderHalt, 0, 0, 0); }
    // An attack on the unit stops: the group halts.
    void CancelAttackUnit(uint16_t unitId);
    // The other group's members move into this one as far as they fit; an emptied group is
    // deleted. 0 for groups of another type or owner.
    int Join(Group& other);
    // A member fights a soldier: the members that walk or stand stop, and the group goes into
    // battle.
    void Alert();
    // Whether the unit is listed among the members.
    bool HasMember(uint16_t unitId) const;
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
