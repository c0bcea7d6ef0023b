/*
 * Drives soldier groups through their orders and checks formation, membership and leader
 * afterwards. A call such as Walk or Split only posts an order; the group takes it on its next
 * turn, and runningOrder shows it while it lasts. groups.Tick() gives one group of each player a
 * turn, so tests call it alone to watch single turns, use Turn when the members must also move,
 * and call Update to run one chosen group directly. Many tests write actions, orders or counts by
 * hand to reach a state without playing up to it.
 */
#include "tests/world/units/group_fixture.h"

#include <algorithm>
#include <memory>

#include "world/houses/transport_job_pool.h"

namespace {

class GroupOrders : public GroupWorld {};

TEST_F(GroupOrders, SevenInThreeColumnsSettleInEveryFacingWithTheLeaderInTheFrontMiddle)
{
    Group& g = MakeGroup(15, 0, 15, 20, 7, 3, 0);
    // The front row holds members 0 to 2, so its middle is index 1.
    EXPECT_EQ(g.leader, g.members[1]);
    EXPECT_EQ(LeaderFlags(g), 1);
    for (uint8_t facing = 0; facing < 8; ++facing) {
        SCOPED_TRACE("facing " + std::to_string(facing));
        // The facing is written directly, and Halt then makes the group take up its formation anew
        // for it.
        g.facing = facing;
        g.Halt();
        ASSERT_TRUE(Settle(g));
        EXPECT_EQ(OutOfPlace(g), std::vector<int>{});
        const Unit& lead = *units.Get(g.leader);
        // The group's position is the leader's tile, not that of the first member.
        EXPECT_EQ(lead.x, g.posX);
        EXPECT_EQ(lead.y, g.posY);
        // Rows of 3, 3 and 1: the seventh stands two rows behind the first.
        const FormationTable::Row& r = FormationTable::ForFacing(facing);
        const Unit& first = *units.Get(g.members[0]);
        const Unit& last = *units.Get(g.members[6]);
        // The seventh member has k = 6, which is row 6 / 3 = 2 and column 0, the same column as
        // the first.
        EXPECT_EQ(last.x - first.x, 2 * r.rowX);
        EXPECT_EQ(last.y - first.y, 2 * r.rowY);
    }
}

// On a 256-wide map a slot one column left of x 0 would wrap to x 255, a walkable tile.
TEST_F(GroupOrders, SlotsPastTheEdgeOfAWideMapAreLeftAlone)
{
    auto wide = std::make_unique<TerrainMap>();
    ASSERT_EQ(wide->Create(256, 256, 10), 1);
    for (uint32_t i = 0; i < 256 * 256; ++i) wide->TileAt(i)->passability = 0xF1;
    // Replacing the pointer destroys the fixture's map, so the global map and cursor must be set
    // to the new ones before any unit is created.
    map = std::move(wide);
    g_terrainMap = map.get();
    cursor = std::make_unique<MapCursor>(256, 256, 0, 0);
    g_mapCursor = cursor.get();
    Group& g = MakeGroup(15, 0, 0, 20, 3, 3, 0);
    g.ClearOrders();
    // The members stand on x 0, 1 and 2 with the leader in the middle. Moving the group's position
    // to 0 shifts the slots to -1, 0 and 1, and -1 cut to a byte would be 255.
    g.posX = 0;
    // 0 means that the formation is not yet in place.
    EXPECT_EQ(g.PlaceFormation(), 0);
    EXPECT_EQ(+units.Get(g.members[0])->action, kActionIdle) << "its slot lies off the map";
    EXPECT_EQ(+units.Get(g.members[1])->action, kActionWalk);
}

TEST_F(GroupOrders, EachPlayersGroupsTakeTurnsOnePerTick)
{
    std::vector<Group*> own = {&MakeGroup(15, 0, 5, 5, 1, 1, 0), &MakeGroup(15, 0, 5, 10, 1, 1, 0),
                               &MakeGroup(15, 0, 5, 15, 1, 1, 0)};
    Group& other = MakeGroup(15, 1, 5, 25, 1, 1, 0);
    // Turning is an order too: facing stays 0 until the group has its turn, which makes facing 1 a
    // mark of who has had one.
    for (Group* g : own) g->TurnRight();
    other.TurnRight();
    std::vector<int> turned;
    for (int tick = 0; tick < 3; ++tick) {
        groups.Tick();
        int now = 0;
        for (Group* g : own) now += g->facing == 1 ? 1 : 0;
        // Counts all groups turned so far, so one turn per tick gives 1, 2, 3.
        turned.push_back(now);
        EXPECT_EQ(+other.facing, 1) << "the other player's group had its own turn at once";
    }
    EXPECT_EQ(turned, (std::vector<int>{1, 2, 3}));
}

TEST_F(GroupOrders, ABadLeaderDeletesItsGroupAndABadCountDoesNotHang)
{
    Group& g = MakeGroup(15, 0, 5, 5, 3, 3, 0);
    const uint16_t id = g.index;
    // Copied because the group's record is given up by the tick that finds the bad leader.
    const std::vector<uint16_t> members(g.members, g.members + 3);
    g.leader = units.Create(1, 0, 20, 20);  // a citizen
    groups.Tick();
    EXPECT_EQ(groups.GetUsed(id), nullptr);
    // It was the player's only group, so the cursor has nothing left to point at.
    EXPECT_EQ(groups.tickCursor[0], kNoGroup);
    for (uint16_t m : members) EXPECT_EQ(units.Get(m)->GroupId(), kNoGroup);
    CheckInvariants();
    Turn(20);  // groupless soldiers stand and idle like anyone else

    // Player 2 has no groups at all. The turn must correct the count to 0 instead of searching on
    // for a group that is not there.
    groups.groupCount[2] = 5;
    groups.Tick();
    EXPECT_EQ(groups.groupCount[2], 0);
}

TEST_F(GroupOrders, NineWalkTwentyTilesInShapeThenFaceTheWalksWay)
{
    Group& g = MakeGroup(15, 0, 5, 10, 9, 3, 0);
    // The nine are created in a single row and have to walk into three rows of three before their
    // shape can be compared.
    ASSERT_TRUE(Settle(g));
    // Positions relative to the leader, which stay equal as long as all members make the same
    // steps.
    auto offsets = [&] {
        std::vector<std::pair<int, int>> out;
        const Unit& lead = *units.Get(g.leader);
        for (int k = 0; k < g.memberCount; ++k) {
            const Unit& u = *units.Get(g.members[k]);
            out.emplace_back(u.x - lead.x, u.y - lead.y);
        }
        return out;
    };
    const auto before = offsets();
    const uint8_t toX = uint8_t(g.posX + 20), toY = g.posY;
    g.Walk(toX, toY, 2);
    // The first loop waits for the posted walk to be taken and the second for it to end; with the
    // second alone, a walk not yet begun would pass for a finished one.
    for (int i = 0; i < 2000 && g.runningOrder != kOrderWalk; ++i) Turn();
    ASSERT_EQ(+g.runningOrder, kOrderWalk);
    for (int i = 0; i < 2000 && g.runningOrder == kOrderWalk; ++i) Turn();
    EXPECT_EQ(offsets(), before) << "every member followed the same directions";
    EXPECT_EQ(units.Get(g.leader)->x, toX);
    EXPECT_EQ(+g.facing, 2);
    // The shape was compared before this because the new facing moves the slots, and the members
    // walk to them only now.
    ASSERT_TRUE(Settle(g));
    EXPECT_EQ(OutOfPlace(g), std::vector<int>{});
}

// Rows start three turns apart; 9 in 3 columns launch an empty fourth row before the storm
// ends, 10 in 3 a fourth row of one.
TEST_F(GroupOrders, StormRowsStartThreeTurnsApart)
{
    for (int n : {9, 10}) {
        SCOPED_TRACE(std::to_string(n) + " soldiers");
        // Owners of their own: a second group of one player would halve the turns.
        Group& g = MakeGroup(15, uint8_t(n - 9), 10, 10 + 8 * (n - 9), n, 3, 0);
        ASSERT_TRUE(Settle(g));
        g.Storm();
        std::vector<int> startedAt(size_t(n), -1);
        int endedAt = -1;
        // Only the groups are ticked, so a member that has begun its run keeps that action and the
        // turn it started on can be read.
        for (int turn = 0; turn < 20 && endedAt < 0; ++turn) {
            groups.Tick();
            for (int k = 0; k < n; ++k) {
                if (startedAt[size_t(k)] < 0 && units.Get(g.members[k])->action == kActionStormRun) startedAt[size_t(k)] = turn;
            }
            if (g.runningOrder != kOrderStorm) endedAt = turn;
        }
        // Members 0 to 2 start on turn 0, 3 to 5 on turn 3, 6 to 8 on turn 6, and a tenth on turn
        // 9.
        for (int k = 0; k < n; ++k) EXPECT_EQ(startedAt[size_t(k)], 3 * (k / 3)) << "member " << k;
        // The same for both sizes: rows are launched on turns 0, 3, 6 and 9, the last of them
        // empty for nine soldiers, and the storm ends three turns later.
        EXPECT_EQ(endedAt, 12);
        // The next pass ticks all units while its group settles, so the runners of this one are
        // stopped first.
        for (int k = 0; k < n; ++k) units.Get(g.members[k])->SetIdle();
    }
}

TEST_F(GroupOrders, OnlyMeleeGroupsStorm)
{
    for (uint8_t type : {19, 17, 21}) {
        // The types land on rows 11, 5 and 17, so the groups do not share tiles.
        Group& g = MakeGroup(type, 0, 5, 5 + 3 * (type - 17), 3, 3, 0);
        g.Storm();
        groups.Tick();
        EXPECT_EQ(+g.runningOrder, kNoOrder) << int(type);
        for (int k = 0; k < 3; ++k) EXPECT_NE(+units.Get(g.members[k])->action, kActionStormRun);
    }
}

TEST_F(GroupOrders, ColumnChangesClampToOneUpToTheMembers)
{
    Group& g = MakeGroup(15, 0, 5, 5, 4, 1, 0);
    g.ClearOrders();
    // The calls add up in the posted order before any turn is taken: from 1 column, six additions
    // would reach 7 but stop at the 4 members.
    for (int i = 0; i < 6; ++i) g.AddColumn();
    EXPECT_EQ(uint32_t(g.param1), 4u) << "never more columns than members";
    groups.Tick();
    EXPECT_EQ(g.columns, 4);
    // Counting down starts from the 4 columns just taken, so six removals run past 0 and must not
    // wrap around.
    for (int i = 0; i < 6; ++i) g.RemoveColumn();
    EXPECT_EQ(uint32_t(g.param1), 0u) << "removing at 0 stays 0";
    groups.Tick();
    EXPECT_EQ(g.columns, 1) << "and the turn makes it 1";
}

TEST_F(GroupOrders, FeedingFilesOneJobPerHungryMemberWithoutOne)
{
    TransportJobPool jobs;
    ASSERT_TRUE(jobs.Init());
    // Feeding files its jobs through this global, so it has to be set before the group's turn.
    g_transportJobPool = &jobs;
    Group& g = MakeGroup(15, 0, 5, 5, 5, 5, 0);
    // 201 is still enough and 200 counts as hungry. Members 2, 3 and 4 are hungry, but member 4
    // has food on order already, which leaves two jobs.
    const uint8_t food[5] = {250, 201, 200, 20, 100};
    for (int k = 0; k < 5; ++k) units.Get(g.members[k])->food = food[k];
    units.Get(g.members[4])->SetU8At(UnitField::kFoodOrdered, 1);
    g.Feed();
    groups.Tick();
    EXPECT_EQ(jobs.pool().count(), 2u);
    // Member 4 shows the flag set by hand above, members 2 and 3 the one set with their jobs.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(units.Get(g.members[k])->U8At(UnitField::kFoodOrdered), k >= 2 ? 1 : 0);
}

TEST_F(GroupOrders, JoiningItselfOrOverflowingKeepsBothGroupsSound)
{
    Group& a = MakeGroup(15, 0, 0, 0, 75, 10, 0);
    EXPECT_EQ(a.Join(a), 0);
    EXPECT_EQ(a.memberCount, 75);
    Group& b = MakeGroup(15, 0, 0, 30, 10, 8, 0);
    // Only 80 - 75 = 5 members fit. Join still returns 1, and the other five stay behind in b.
    EXPECT_EQ(a.Join(b), 1);
    EXPECT_EQ(a.memberCount, 80);
    ASSERT_TRUE(groups.GetUsed(b.index));
    EXPECT_EQ(b.memberCount, 5);
    EXPECT_EQ(b.columns, 5) << "clamped before its leader was chosen";
    // Five members in five columns make one row, whose middle is index 2. A leader chosen while b
    // still had 8 columns could lie outside the remaining list.
    EXPECT_EQ(b.leader, b.members[2]);
    EXPECT_EQ(units.Get(b.leader)->GroupId(), b.index);
    EXPECT_EQ(LeaderFlags(a), 1);
    EXPECT_EQ(LeaderFlags(b), 1);
    CheckInvariants();
}

TEST_F(GroupOrders, SplitTakesTheBackHalfOrTheFirstOtherType)
{
    // Of 7 members 7 / 2 = 3 stay and 4 leave, enough for 3 columns. Of 5 members 2 stay and 3
    // leave, too few for 4 columns, so the new group gets 1. With mixed types the first that
    // differs is 14, and both soldiers of it leave while the 16 stays.
    struct Case {
        const char* what;
        std::vector<uint8_t> types;
        uint16_t columns;
        std::vector<int> moved;      // member indexes that leave
        uint16_t newColumns;
    } cases[] = {
        {"back half, enough to keep the columns", {15, 15, 15, 15, 15, 15, 15}, 3, {3, 4, 5, 6}, 3},
        {"back half, fewer than the columns", {15, 15, 15, 15, 15}, 4, {2, 3, 4}, 1},
        {"first other type", {15, 14, 15, 16, 14, 15}, 1, {1, 4}, 1},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Group& g = MakeGroup(c.types[0], 0, 5, 5 + 5 * row++, int(c.types.size()), 1, 0);
        // The types are changed after joining, so the group is built from one type and mixed by
        // hand.
        for (size_t k = 0; k < c.types.size(); ++k) units.Get(g.members[k])->type = c.types[k];
        g.SetFacingAndColumns(0, c.columns);
        std::vector<uint16_t> expected;
        // Unit ids are noted before the split, because the member indexes shift when soldiers
        // leave.
        for (int k : c.moved) expected.push_back(g.members[k]);
        g.Split();
        groups.Tick();
        Group* split = groups.GetUsed(units.Get(expected[0])->GroupId());
        ASSERT_TRUE(split && split != &g);
        EXPECT_EQ(std::vector<uint16_t>(split->members, split->members + split->memberCount), expected);
        EXPECT_EQ(g.memberCount, c.types.size() - expected.size());
        EXPECT_EQ(split->columns, c.newColumns);
        // With 2 of 5 members left, the old group cannot keep its 4 columns.
        EXPECT_LE(g.columns, g.memberCount);
        EXPECT_EQ(LeaderFlags(g), 1);
        EXPECT_EQ(LeaderFlags(*split), 1);
        CheckInvariants();
        groups.Delete(split->index);
        for (uint16_t m : expected) units.Remove(m);
    }
}

TEST_F(GroupOrders, AttackPositionWalksToEmptyTilesAndAttacksOnlyEnemies)
{
    Group& g = MakeGroup(15, 0, 5, 5, 3, 3, 0);
    const uint16_t enemy = units.Create(1, 1, 20, 20);
    const uint16_t friendly = units.Create(1, 0, 20, 25);
    struct Case {
        uint8_t x, y;
        uint8_t running;
    } cases[] = {{15, 15, kOrderWalk}, {20, 20, kOrderAttackUnit}, {20, 25, kNoOrder}};
    // An empty tile gives a walk, a tile with a unit of player 1 an attack, and a tile with a unit
    // of the group's own player no order at all.
    for (const Case& c : cases) {
        // Ends what the previous case started, so that runningOrder can only come from this one.
        g.StopMembers();
        g.ClearOrders();
        g.AttackPosition(c.x, c.y);
        groups.Tick();
        EXPECT_EQ(+g.runningOrder, c.running) << int(c.x) << "," << int(c.y);
    }
    (void)friendly;
    // The attack goes on while the target lives; once its slot is free the group halts.
    g.ClearOrders();
    g.AttackPosition(20, 20);
    groups.Tick();
    ASSERT_EQ(+g.runningOrder, kOrderAttackUnit);
    units.Delete(enemy);
    // The end takes two turns: this one finds the target's slot free and posts the halt, the next
    // one takes it.
    groups.Tick();
    EXPECT_EQ(+g.postedOrder, kOrderHalt);
    groups.Tick();
    EXPECT_EQ(+g.runningOrder, kNoOrder);
    CheckInvariants();
}

// At most max(1, members / 3) are sent towards the fight per turn; when none fights any more
// the battle posts a halt and the formation is placed again.
TEST_F(GroupOrders, AMeleeBattleSendsAThirdPerTurnThenHalts)
{
    for (int n : {9, 2}) {
        SCOPED_TRACE(std::to_string(n) + " members");
        // The two passes use rows 5 and 20, so the group left over from the first does not stand
        // in the way of the second.
        Group& g = MakeGroup(15, 0, 5, n == 9 ? 5 : 20, n, 3, 2);
        const uint16_t enemy = units.Create(15, 1, 14, n == 9 ? 5 : 20);
        Unit& fighter = *units.Get(g.members[0]);
        // The fight is written in by hand, which keeps the battle going without units being
        // ticked.
        fighter.action = kActionFight;
        fighter.SetU16At(UnitField::kOpponent, enemy);
        g.ClearOrders();
        g.runningOrder = kOrderBattle;
        g.Update();
        int sent = 0;
        for (int k = 0; k < n; ++k) sent += units.Get(g.members[k])->action == kActionWalk ? 1 : 0;
        // Nine members give 9 / 3 = 3. Two give 2 / 3 = 0, which is raised to 1 so that a small
        // group still joins in.
        EXPECT_EQ(sent, std::max(1, n / 3));
        EXPECT_EQ(+g.runningOrder, kOrderBattle);
        CheckInvariants();
        fighter.SetIdle();
        // With the only fighter idle, this turn ends the battle and posts the halt, and the
        // following one takes it.
        g.Update();
        EXPECT_EQ(+g.runningOrder, kNoOrder);
        g.Update();
        EXPECT_EQ(+g.postedOrder, kNoOrder) << "the halt was taken";
        for (int k = 0; k < n; ++k) EXPECT_NE(+units.Get(g.members[k])->action, kActionFight);
        CheckInvariants();
    }
}

}  // namespace

namespace {

// Within 15 the nearest member wins, the first on equal scores; once a fighting member was
// seen only fighting members count, and the first of them replaces an earlier best.
TEST_F(GroupOrders, FindMemberNearPrefersFightingMembers)
{
    Group& g = MakeGroup(15, 0, 5, 5, 4, 4, 0);  // members on x 5..8 of row 5
    // Both are passed by reference: a hit overwrites them with the found member's tile, a miss
    // leaves them alone.
    uint8_t x = 5, y = 5;
    ASSERT_EQ(g.FindMemberNear(x, y), 1);
    EXPECT_EQ(x, 5);
    units.Get(g.members[2])->action = kActionFight;  // at x 7
    units.Get(g.members[3])->action = kActionFight;  // at x 8
    x = 5;
    // Members 0 and 1 are nearer to x 5 but idle; of the fighters at x 7 and x 8 the nearer one
    // wins.
    ASSERT_EQ(g.FindMemberNear(x, y), 1);
    EXPECT_EQ(x, 7) << "a fighter beats the nearer idle members";
    x = 30;
    y = 30;
    // Even the closest member, at x 8 and y 5, is 22 columns and 25 rows away.
    EXPECT_EQ(g.FindMemberNear(x, y), 0) << "nobody within 15";
    EXPECT_EQ(x, 30);
    for (int k = 2; k < 4; ++k) units.Get(g.members[k])->SetIdle();
}

TEST_F(GroupOrders, PostedCodesNoPostMakesJustClear)
{
    Group& g = MakeGroup(15, 0, 5, 5, 2, 2, 0);
    for (uint8_t code : {2, 3, 8, 11, 14, 200}) {
        g.ClearOrders();
        // A walk is set as running so that the clearing by the unknown code can be seen.
        g.runningOrder = kOrderWalk;
        g.PostOrder(code, 1, 2, 3);
        groups.Tick();
        EXPECT_EQ(+g.postedOrder, kNoOrder) << int(code);
        EXPECT_EQ(+g.runningOrder, kNoOrder) << int(code);
    }
}

}  // namespace

namespace {

// Every member tried counts against the turn's share, whether or not a route was found: with
// the opponent walled in, exactly three of nine give up what they did.
TEST_F(GroupOrders, TheBattleShareCountsMembersWhoseRouteFailed)
{
    Group& g = MakeGroup(15, 0, 5, 5, 9, 3, 2);
    const uint16_t enemy = units.Create(15, 1, 25, 25);
    // Closes the eight tiles around the opponent at 25,25, so no route to a tile beside it can be
    // found.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) map->Tile(uint8_t(25 + dx), uint8_t(25 + dy))->passability = 0;
    // All members start with an action other than idle, so each one that was tried shows by having
    // become idle.
    for (int k = 0; k < 9; ++k) units.Get(g.members[k])->action = kActionAttackHouse;
    Unit& fighter = *units.Get(g.members[0]);
    fighter.action = kActionFight;
    fighter.SetU16At(UnitField::kOpponent, enemy);
    g.ClearOrders();
    g.runningOrder = kOrderBattle;
    ASSERT_EQ(g.MeleeBattle(), 1);
    int gaveUp = 0;
    // Starts at 1 because member 0 is the fighter. If failed routes did not count against the
    // share, all eight others would be tried and become idle.
    for (int k = 1; k < 9; ++k) gaveUp += units.Get(g.members[k])->action == kActionIdle ? 1 : 0;
    EXPECT_EQ(gaveUp, 3);
    CheckInvariants();
}

}  // namespace

namespace {

// A bowman group attacking a soldier aims at the living member of its group nearest the
// leader; the walk goes there while no volley is possible.
TEST_F(GroupOrders, BowmenAimAtTheNearestLivingMemberOfTheTargetsGroup)
{
    Group& bowmen = MakeGroup(17, 0, 5, 20, 1, 1, 2);
    Group& enemy = MakeGroup(15, 1, 20, 20, 3, 3, 6);  // on x 20, 21, 22
    // The order names the member farthest away, at x 22, so aiming at x 20 or 21 proves that the
    // target was chosen anew within its group.
    const uint16_t target = enemy.members[2];
    struct Case {
        bool firstDying;
        uint8_t aimX;
    } cases[] = {{false, 20}, {true, 21}};
    // The bowman stands at x 5. With all alive the nearest enemy is at x 20; once that one is
    // dying it is passed over for x 21.
    for (const Case& c : cases) {
        units.Get(enemy.members[0])->action = c.firstDying ? kActionDying : kActionIdle;
        Unit& bowman = *units.Get(bowmen.leader);
        // The walk of the previous case is given up together with its route before the order is
        // set again.
        bowman.FreeRoute();
        bowman.SetIdle();
        bowmen.ClearOrders();
        bowmen.runningOrder = kOrderAttackUnit;
        // During an attack on a unit, orderState holds the target's unit id.
        bowmen.orderState = target;
        bowmen.Update();
        ASSERT_EQ(+bowman.action, kActionWalk);
        EXPECT_EQ(bowman.U8At(UnitField::kWalkDestX), c.aimX) << (c.firstDying ? "first dying" : "all alive");
    }
    units.Get(enemy.members[0])->action = kActionIdle;
}

}  // namespace
