/*
 * Keeps soldier groups in a slot pool and does the member, leader and order bookkeeping of each
 * group. New takes a slot for one unit and Group::Init fills it; members then come and go through
 * AddMember, RemoveMember and Join, and after a removal ClampColumns has to run before
 * ChooseLeader. Tick gives one group per player a turn and deletes it instead when its leader no
 * longer holds. Groups name units by id, and AddMember writes the group's index back into the
 * unit. groupCount has to match the used slots of each owner, which Load verifies.
 */
#include "world/units/group_pool.h"

#include "sys/byte_io.h"
#include "world/session/game_session.h"
#include "world/units/unit.h"
#include "world/units/unit_pool.h"

GroupPool* g_groupPool = nullptr;

namespace {

// Callback for the byte-level pool: groupType alone decides whether a slot is free, so a used
// group must never carry kFreeGroupType.
bool GroupIsUsed(const uint8_t* record)
{
    return reinterpret_cast<const Group*>(record)->groupType != kFreeGroupType;
}

void ClearGroup(uint8_t* record)
{
    reinterpret_cast<Group*>(record)->groupType = kFreeGroupType;
}

// Null for an id without a used unit and also while there is no unit pool, so callers check the
// result every time.
Unit* MemberUnit(uint16_t id)
{
    return g_unitPool ? g_unitPool->GetUsed(id) : nullptr;
}

}  // namespace

bool GroupPool::Init(uint32_t capacity)
{
    ClearCounters();
    return pool_.Init(capacity, sizeof(Group), GroupIsUsed, ClearGroup);
}

void GroupPool::FreeAll()
{
    pool_.Free();
    ClearCounters();
}

void GroupPool::ClearCounters()
{
    for (int p = 0; p < kPlayers; ++p) {
        groupCount[p] = 0;
        tickCursor[p] = 0;
    }
}

Group* GroupPool::Get(uint16_t id)
{
    return PoolRecord<Group>(pool_, id);
}

Group* GroupPool::GetUsed(uint16_t id)
{
    Group* g = Get(id);
    return g && g->IsUsed() ? g : nullptr;
}

uint16_t GroupPool::New(uint16_t unitId)
{
    Unit* u = MemberUnit(unitId);
    // The unit is checked before Alloc so that a refusal takes no slot. The owner test also keeps
    // the groupCount index below kPlayers.
    if (!u || u->GroupTypeOf() < 0 || u->owner >= kPlayers) return kNoGroup;
    const uint32_t i = pool_.Alloc();
    if (i == ObjectPool::kNone || i >= kNoGroup) return kNoGroup;
    Group* g = Get(static_cast<uint16_t>(i));
    g->Init(static_cast<uint16_t>(i), unitId);
    ++groupCount[g->owner];
    return static_cast<uint16_t>(i);
}

uint16_t GroupPool::Delete(uint16_t id)
{
    Group* g = GetUsed(id);
    if (!g) return kNoGroup;
    // The owner is read before the slot is released. The test for a count above 0 stops the
    // unsigned counter from wrapping to 65535.
    if (g->owner < kPlayers && groupCount[g->owner] > 0) --groupCount[g->owner];
    pool_.Release(id);
    // The fixed result lets a caller clear its own id in the same statement, as DeleteLeaderless
    // does with the cursor.
    return kNoGroup;
}

int GroupPool::IsOwnedBy(uint16_t id, uint8_t player)
{
    const Group* g = GetUsed(id);
    return g && g->owner == player ? 1 : 0;
}

uint16_t GroupPool::NextGroupOf(uint8_t player) const
{
    const uint32_t highest = pool_.highestUsed();
    uint32_t at = tickCursor[player];
    // At most one lap: a count that names groups the pool does not hold cannot hang the tick.
    for (uint32_t step = 0; step < pool_.capacity(); ++step) {
        // The search starts one slot after the cursor and wraps past the highest used slot;
        // kNoGroup restarts at 0. With a single group in slot 3, cursor 3 and highest 3, it tries
        // 0, 1, 2 and finds 3 again.
        at = at == kNoGroup || at >= highest ? 0 : at + 1;
        const Group* g = PoolRecord<Group>(pool_, at);
        if (g && g->IsUsed() && g->owner == player) return uint16_t(at);
    }
    return kNoGroup;
}

bool GroupPool::LeaderHolds(const Group& g)
{
    // The id alone is not enough: the unit must still be in use, have the group's owner and be a
    // soldier.
    const Unit* lead = g.leader == kNoUnit ? nullptr : MemberUnit(g.leader);
    return lead && lead->owner == g.owner && lead->IsSoldier();
}

// A group without a valid leader goes; its members are left without a group rather than
// naming a freed slot.
void GroupPool::DeleteLeaderless(uint8_t player)
{
    Group& g = *Get(tickCursor[player]);
    for (uint16_t m : g.members) {
        Unit* u = MemberUnit(m);
        // Only units that still name this group are reset, so one that has since joined another
        // group keeps its new id.
        if (!u || !u->IsSoldier() || u->GroupId() != g.index) continue;
        u->SetU16At(UnitField::kGroupId, kNoGroup);
        u->SetU8At(UnitField::kLeaderFlag, 0);
    }
    // Delete returns kNoGroup, so this player's next search begins at slot 0.
    tickCursor[player] = Delete(tickCursor[player]);
}

void GroupPool::CancelAttackHouse(uint16_t house)
{
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        if (Group* g = GetUsed(uint16_t(i))) g->CancelAttackHouse(house);
    }
}

void GroupPool::Tick()
{
    for (uint8_t p = 0; p < kPlayers; ++p) {
        if (groupCount[p] == 0) continue;
        if (g_session && !g_session->player(p).present) continue;
        const uint16_t next = NextGroupOf(p);
        if (next == kNoGroup) {
            // The search found nothing, so the count is corrected and later ticks skip this player
            // until New raises it again.
            groupCount[p] = 0;
            continue;
        }
        // Must be stored before the leader test, because DeleteLeaderless takes its group from the
        // cursor.
        tickCursor[p] = next;
        Group* g = Get(next);
        if (!LeaderHolds(*g)) {
            DeleteLeaderless(p);
            continue;
        }
        g->Update();
    }
}

void GroupPool::Save(ByteWriter& out) const
{
    for (uint16_t c : groupCount) out.U16(c);
    for (uint16_t c : tickCursor) out.U16(c);
    pool_.Save(out);
}

namespace {

// What no sequence of operations can leave in a used group.
bool GroupRecordSound(const Group& g, uint32_t slot)
{
    if (g.owner >= GroupPool::kPlayers || g.groupType > kGroupMounted || g.index != slot) return false;
    if (g.memberCount > kGroupMaxMembers || g.columns == 0 || g.columns > kGroupMaxMembers || g.facing > 7) return false;
    for (int i = 0; i < kGroupMaxMembers; ++i) {
        // Members are packed at the front: with memberCount 3, entries 0 to 2 must be filled and
        // all later ones empty. Join relies on this when it takes members[0].
        if ((g.members[i] == kNoUnit) != (i >= g.memberCount)) return false;
    }
    return true;
}

}  // namespace

bool GroupPool::Load(ByteReader& in)
{
    uint16_t counts[kPlayers];
    uint16_t cursors[kPlayers];
    for (uint16_t& c : counts) c = in.U16();
    for (uint16_t& c : cursors) c = in.U16();
    if (!in.ok() || !pool_.Load(in)) return false;
    uint16_t used[kPlayers] = {};
    for (uint32_t i = 0; i < pool_.capacity(); ++i) {
        const Group* g = Get(uint16_t(i));
        if (!g->IsUsed()) continue;
        if (!GroupRecordSound(*g, i)) return false;
        // The owner is a valid index here because GroupRecordSound has already refused anything at
        // or above kPlayers.
        ++used[g->owner];
    }
    for (int p = 0; p < kPlayers; ++p) {
        if (used[p] != counts[p]) return false;
        groupCount[p] = counts[p];
        // Cursors are taken unchecked; NextGroupOf goes back to slot 0 for a value at or past the
        // highest used slot.
        tickCursor[p] = cursors[p];
    }
    return true;
}

// The order matters: AddMember needs the emptied member list and writes index into the unit, and
// ChooseLeader needs columns and the first member.
void Group::Init(uint16_t ownId, uint16_t unitId)
{
    const Unit* u = MemberUnit(unitId);
    index = ownId;
    owner = u ? u->owner : 0;
    groupType = static_cast<uint8_t>(u ? u->GroupTypeOf() : 0);
    columns = 1;
    memberCount = 0;
    facing = u ? u->facing : 0;
    for (uint16_t& m : members) m = kNoUnit;
    AddMember(unitId);
    ChooseLeader();
    orderState = 0;
    runningOrder = kNoOrder;
    postedOrder = kNoOrder;
    wantedFacing = 0xFF;
}

int Group::AddMember(uint16_t unitId)
{
    if (memberCount >= kGroupMaxMembers) return 0;
    for (uint16_t& m : members) {
        if (m != kNoUnit) continue;
        m = unitId;
        ++memberCount;
        if (Unit* u = MemberUnit(unitId)) u->SetU16At(UnitField::kGroupId, index);
        return 1;
    }
    return 0;
}

// Later members move up one place, which keeps the list packed and in order: {7, 9, 4} without 9
// becomes {7, 4, none}. Leader, columns and the unit's own group id are left to the caller.
int Group::RemoveMember(uint16_t unitId)
{
    for (int i = 0; i < kGroupMaxMembers; ++i) {
        if (members[i] != unitId) continue;
        for (int j = i; j + 1 < kGroupMaxMembers; ++j) members[j] = members[j + 1];
        members[kGroupMaxMembers - 1] = kNoUnit;
        if (memberCount > 0) --memberCount;
        return 1;
    }
    return 0;
}

bool Group::HasMember(uint16_t unitId) const
{
    for (uint16_t m : members) {
        if (m == unitId) return true;
    }
    return false;
}

void Group::ClampColumns()
{
    if (columns > memberCount) columns = memberCount;
    // Stays at 1 even for an empty group, since Load refuses a record with 0 columns.
    if (columns < 1) columns = 1;
}

void Group::ChooseLeader()
{
    for (uint16_t m : members) {
        if (Unit* u = MemberUnit(m)) u->SetU8At(UnitField::kLeaderFlag, 0);
    }
    // The leader is the member at half the columns: index 2 for 5 columns, 0 for 1. Once columns
    // are clamped to a non-empty group, this index always names a member.
    const uint16_t at = static_cast<uint16_t>(columns / 2);
    if (at >= kGroupMaxMembers || memberCount <= at) return;
    Unit* u = MemberUnit(members[at]);
    if (!u) return;
    u->SetU8At(UnitField::kLeaderFlag, 1);
    leader = members[at];
    posX = u->x;
    posY = u->y;
    if (runningOrder == kNoOrder && postedOrder == kNoOrder) Halt();
}

void Group::SetFacingAndColumns(uint8_t newFacing, uint16_t newColumns)
{
    facing = newFacing;
    columns = newColumns;
    ClampColumns();
    ChooseLeader();
}

void Group::PostOrder(uint8_t code, uint32_t p1, uint32_t p2, uint32_t p3)
{
    // Only stored here, replacing any order posted earlier. While one is posted, ChooseLeader does
    // not halt the group.
    postedOrder = code;
    param1 = p1;
    param2 = p2;
    param3 = p3;
}

void Group::OnMemberLost(uint16_t unitId)
{
    RemoveMember(unitId);
    if (memberCount > 0) {
        ClampColumns();
        ChooseLeader();
        return;
    }
    // The last member is gone. The AI is told while the index still names this group; after Delete
    // the record is free and must not be used.
    if (g_session) g_session->NotifyAllAi(index);
    if (g_groupPool) g_groupPool->Delete(index);
}

void Group::CancelAttackUnit(uint16_t unitId)
{
    if (runningOrder == kOrderAttackUnit && static_cast<uint16_t>(orderState) == unitId) Halt();
}

// Returns 1 even for a partial move: with room for two and three members in the other group, two
// move and one stays behind in it.
int Group::Join(Group& other)
{
    if (&other == this || other.groupType != groupType || other.owner != owner) return 0;
    // Moved one by one in list order: the first member of the other list moves each time.
    while (other.memberCount > 0 && memberCount < kGroupMaxMembers) {
        const uint16_t unitId = other.members[0];
        if (unitId == kNoUnit || !AddMember(unitId)) break;
        other.RemoveMember(unitId);
    }
    if (other.memberCount == 0) {
        const uint16_t gone = other.index;
        if (g_session) g_session->NotifyAllAi(gone);
        if (g_groupPool) g_groupPool->Delete(gone);
        ClampColumns();
        ChooseLeader();
        return 1;
    }
    ChooseLeader();
    // Its columns may now exceed its members, and the leader chosen from them would be the
    // one that left.
    other.ClampColumns();
    other.ChooseLeader();
    return 1;
}

void Group::Alert()
{
    if (runningOrder == 8) return;
    for (uint16_t m : members) {
        Unit* u = MemberUnit(m);
        if (!u || u->action >= kActionStormRun) continue;
        u->FreeRoute();
        u->SetIdle();
        u->wantedFacing = kNoFacing;
    }
    wantedFacing = kNoFacing;
    runningOrder = kOrderBattle;
}
