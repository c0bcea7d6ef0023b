/*
 * Checks the army side of a computer player: alarms and their answers, defence posts, attacks,
 * weapon orders, equipping and merging of groups. The army keeps its own records of the groups,
 * which SyncGroups brings in line with the group pool, so tests call it after making groups and
 * before the step that uses the records. Decisions come out as queued commands rather than direct
 * changes. Pushed returns these commands and empties the queue, and WithCode picks those of one
 * code, so a bare call to Pushed discards earlier commands.
 */
#include "tests/world/players/ai_fixture.h"

#include "world/houses/unit_houses.h"
#include "world/units/group_pool.h"

namespace {

constexpr uint8_t kMelee = 14, kPole = 19, kRanged = 17;

}  // namespace

class AiArmyTest : public AiWorld {
protected:
    AiArmy& army() { return ai->army; }
    const AiParameters& params() { return ai->header.params; }

    // A group of n soldiers of the type, its leader standing at (x, y).
    uint16_t MakeGroup(uint8_t type, uint8_t owner, uint8_t x, uint8_t y, uint16_t n)
    {
        // Creating a soldier also gives him a group of his own, which is then enlarged. The other
        // member slots repeat the leader's id, so the group counts as n strong while one unit
        // stands on the map. Keep n within the size of the member array.
        const uint16_t leader = units.Create(type, owner, x, y);
        EXPECT_NE(leader, kNoUnit);
        const uint16_t id = units.Get(leader)->GroupId();
        Group& g = *groups.Get(id);
        for (uint16_t i = 1; i < n; ++i) g.members[i] = leader;
        g.memberCount = n;
        return id;
    }
    Group& G(uint16_t id) { return *groups.Get(id); }
};

TEST_F(AiArmyTest, AlarmsRepeatAndStopAtTen)
{
    uint16_t enemies[11];
    for (int i = 0; i < 11; ++i) enemies[i] = MakeGroup(kMelee, 0, uint8_t(4 + 4 * i), 40, 3);
    const uint16_t own = MakeGroup(kMelee, kAi, 4, 50, 3);
    army().RaiseAlarm(enemies[0], 10, 11);
    // A second alarm for the same attacker reuses its slot: the position moves to the new place
    // and the repeat count rises from 0 to 1.
    army().RaiseAlarm(enemies[0], 12, 13);
    EXPECT_EQ(+army().alarms[0].attacker, enemies[0]);
    EXPECT_EQ(+army().alarms[0].repeats, 1);
    EXPECT_EQ(+army().alarms[0].x, 12);
    EXPECT_EQ(+army().alarms[0].attackerCount, 3);
    army().RaiseAlarm(own, 1, 1);
    army().RaiseAlarm(0xFFFF, 1, 1);
    EXPECT_EQ(+army().alarms[1].attacker, 0xFFFF) << "own and free groups raise nothing";
    // Attackers 1 to 9 fill the remaining slots. The eleventh enemy finds none free and is dropped
    // without pushing out an older alarm.
    for (int i = 1; i < 11; ++i) army().RaiseAlarm(enemies[i], 1, 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(+army().alarms[i].attacker, enemies[i]);
    army().ClearAlarmsOfGroup(enemies[3]);
    // Clearing frees the slot by setting its attacker to 0xFFFF.
    EXPECT_EQ(+army().alarms[3].attacker, 0xFFFF);
}

TEST_F(AiArmyTest, SyncMakesRecordsAndAlarmsAreAnsweredByTheNearestSuitableGroups)
{
    const uint16_t melee = MakeGroup(kMelee, kAi, 20, 30, 6);
    const uint16_t ranged = MakeGroup(kRanged, kAi, 40, 30, 6);
    const uint16_t far = MakeGroup(kPole, kAi, 60, 60, 6);
    const uint16_t enemy = MakeGroup(kPole, 0, 30, 36, 4);
    army().SyncGroups();
    EXPECT_EQ(+army().groups[0].group, melee);
    EXPECT_EQ(+army().groups[1].group, ranged);
    EXPECT_EQ(+army().groups[2].group, far);
    EXPECT_EQ(+army().groups[0].radius, 30);
    // Seen twice: the need is 20 and the limit 250% of 4.
    army().RaiseAlarm(enemy, 30, 36);
    army().RaiseAlarm(enemy, 30, 36);
    // After the first six soldiers the strength sent is still below both the need of 20 and the
    // limit of 4 * 250 / 100 = 10, so a second group of six follows, which makes 12.
    army().ManageGroups(params());
    const std::vector<Command> pushed = Pushed();
    ASSERT_EQ(pushed.size(), 2u) << "the far group is out of its radius";
    // Against a pole group the ranged one is the better answer (key 14 x 100 / 10 against 11 x 100 / 50).
    EXPECT_EQ(+pushed[0].code, 7);
    EXPECT_EQ(+pushed[0].arg[0], melee);
    // This argument carries the facing in a walk command; 255 is outside 0 to 7 and so names no
    // direction.
    EXPECT_EQ(+pushed[0].arg[3], 255u);
    EXPECT_EQ(+pushed[1].code, 8);
    EXPECT_EQ(+pushed[1].arg[0], ranged);
    EXPECT_EQ(+pushed[1].arg[1], 30u) << "at the attacker's leader";
    EXPECT_EQ(+army().groups[0].state, AiArmyState::kAnswering);
    EXPECT_EQ(+army().alarms[0].strengthSent, 12);
    // A group gone gives its strength back.
    groups.Delete(ranged);
    // The strength is given back during the sync, when the army notices that the group of a record
    // is gone: 12 - 6 = 6.
    army().SyncGroups();
    EXPECT_EQ(+army().alarms[0].strengthSent, 6);
}

TEST_F(AiArmyTest, AnAlarmAgainstOneSoldierWithAttackFactorFiftyIsNeverAnswered)
{
    MakeGroup(kMelee, kAi, 20, 30, 6);
    const uint16_t enemy = MakeGroup(kMelee, 0, 22, 30, 1);
    // The limit becomes 1 * 50 / 100 = 0 in integer arithmetic, so no strength at all may be sent,
    // however often the alarm repeats.
    ai->header.params.attackFactor = 50;
    army().SyncGroups();
    for (int i = 0; i < 5; ++i) army().RaiseAlarm(enemy, 22, 30);
    army().ManageGroups(params());
    EXPECT_TRUE(Pushed().empty());
}

TEST_F(AiArmyTest, AnArrivedGroupGoesIdleNearTheAttackerOrEndsTheAlarm)
{
    const uint16_t own = MakeGroup(kMelee, kAi, 20, 30, 6);
    const uint16_t enemy = MakeGroup(kMelee, 0, 26, 30, 3);
    army().SyncGroups();
    army().RaiseAlarm(enemy, 26, 30);
    army().ManageGroups(params());
    ASSERT_EQ(+army().groups[0].state, AiArmyState::kAnswering);
    // Discards the commands of the first answer.
    Pushed();
    G(own).runningOrder = 13;  // arrived
    army().ManageGroups(params());
    EXPECT_EQ(+army().groups[0].state, AiArmyState::kAnswering) << "sent again at once";
    EXPECT_EQ(+army().alarms[0].x, 26);
    // Moving the leader is enough, because the attacker's place is taken from the unit that leads
    // its group. At x = 50 he is 30 tiles from the answering group.
    units.Get(G(enemy).leader)->x = 50;  // the attacker is gone from near the group
    G(own).runningOrder = 13;
    Pushed();
    army().ManageGroups(params());
    // With the attacker out of reach the alarm slot is freed and the group becomes available
    // again.
    EXPECT_EQ(+army().alarms[0].attacker, 0xFFFF);
    EXPECT_EQ(+army().groups[0].state, AiArmyState::kIdle);
}

TEST_F(AiArmyTest, TownDefenseFiftyWithSixGroupsMansThreePosts)
{
    // Six groups at a town defence of 50 percent give 6 * 50 / 100 = 3 posts.
    for (int i = 0; i < 6; ++i) MakeGroup(kMelee, kAi, uint8_t(10 + 4 * i), 30, 3);
    g_session->player(0).present = 1;
    g_session->player(0).startX = 60;
    g_session->player(0).startY = kStartY;
    army().SetArea(30, 30);
    army().SyncGroups();
    army().PostDefenders(params());
    const std::vector<Command> walks = WithCode(Pushed(), 7);
    ASSERT_EQ(walks.size(), 3u);
    for (const Command& c : walks) EXPECT_EQ(+c.arg[3], 2u) << "facing the enemy due east";
    // East midpoint, then the north-east and the south-east corner of the area grown by 6.
    EXPECT_EQ(+walks[0].arg[1], 37u);
    EXPECT_EQ(+walks[0].arg[2], 30u);
    EXPECT_EQ(+walks[1].arg[2], 23u);
    EXPECT_EQ(+walks[2].arg[2], 37u);
    int posted = 0;
    for (const AiArmyGroup& r : army().groups) posted += r.state == AiArmyState::kPosted;
    EXPECT_EQ(posted, 3);
}

TEST_F(AiArmyTest, GeneratedPostsFaceTheSectorOfEachEnemy)
{
    army().SetArea(30, 30);
    g_session->player(0).present = 1;
    // Sectors count clockwise from north, and y grows southwards: 0 is north, 2 east, 3 south-east
    // and 6 west.
    struct Case {
        uint8_t x, y, sector;
    } cases[] = {{30, 2, 0}, {2, 30, 6}, {60, 30, 2}, {60, 60, 3}};
    for (const Case& c : cases) {
        g_session->player(0).startX = c.x;
        g_session->player(0).startY = c.y;
        g_session->player(kAi).startX = 30;
        g_session->player(kAi).startY = 30;
        const std::vector<AiDefencePost> posts = army().ComputeDefencePosts(1);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(+posts[0].facing, c.sector) << +c.x << "," << +c.y;
    }
    // The alliance is read from the computer player's own block.
    g_session->player(kAi).allied[0] = 1;
    EXPECT_TRUE(army().ComputeDefencePosts(1).empty()) << "allies are no enemies";
}

TEST_F(AiArmyTest, ScriptPostsAreTakenInTheirNumberAndKeepTheirAttackFlag)
{
    for (int i = 0; i < 3; ++i) MakeGroup(kMelee, kAi, uint8_t(10 + 4 * i), 30, 3);
    army().AddDefencePost(20, 40, 4, 4, 5, 0);
    army().AddDefencePost(24, 40, 4, 1, 20, 1);  // a pole post: no pole group
    // The post was given a radius of 5, which is raised to 12.
    EXPECT_EQ(+army().posts[0].radius, 12);
    army().SyncGroups();
    army().PostDefenders(params());
    // Three groups are free, yet one walk is sent: the second post wants a kind of soldier that is
    // not there and stays empty.
    EXPECT_EQ(WithCode(Pushed(), 7).size(), 1u);
    EXPECT_EQ(+army().groups[0].attackFlag, 0u);
    army().attacks[0] = {1, 0, 0, 0, {0, 0, 0, 0}, 1, 3, 0, 1};
    g_session->player(0).present = 1;
    g_session->player(0).startX = 50;
    // Gives the attack something of player 0 to aim at.
    houses.PlaceHouse(50, 20, 7, 0);
    army().LaunchAttacks();
    const std::vector<Command> attacks = WithCode(Pushed(), 8);
    ASSERT_EQ(attacks.size(), 1u);
    // The attack flag of 0, copied from the post to the group's record, keeps that group at home,
    // so one of the other two has to go.
    EXPECT_NE(+attacks[0].arg[0], +army().groups[0].group) << "the post's group stays out of attacks";
}

TEST_F(AiArmyTest, AOnceSlotLaunchesAtItsTickAndNeverAgain)
{
    for (int i = 0; i < 3; ++i) MakeGroup(kMelee, kAi, uint8_t(10 + 4 * i), 30, 4);
    g_session->player(0).present = 1;
    g_session->player(0).startX = 50;
    g_session->player(0).startY = 20;
    houses.PlaceHouse(50, 20, 7, 0);
    army().SyncGroups();
    // Type 1 fires once and type 2 keeps firing; the rest of the slot is the same for both.
    for (uint8_t type : {uint8_t(1), uint8_t(2)}) {
        army().attacks[0] = {type, 6000, 0, 0, {2, 0, 0, 0}, 8, 1, 200, 0};
        // Groups sent out in the previous pass are still marked busy and would not be chosen
        // again.
        for (AiArmyGroup& r : army().groups) r.state = AiArmyState::kIdle;
        g_session->image.header.tick = 5999;
        army().LaunchAttacks();
        EXPECT_TRUE(Pushed().empty()) << "not before its tick";
        g_session->image.header.tick = 6000;
        army().LaunchAttacks();
        const std::vector<Command> sent = WithCode(Pushed(), 8);
        ASSERT_EQ(sent.size(), 2u) << "two groups of the type, eight soldiers";
        EXPECT_EQ(+sent[0].arg[1], 50u);
        // With the groups idle again, only the slot's type decides whether a second launch
        // follows.
        for (AiArmyGroup& r : army().groups) r.state = AiArmyState::kIdle;
        army().LaunchAttacks();
        EXPECT_EQ(WithCode(Pushed(), 8).size(), type == 1 ? 0u : 2u);
    }
}

TEST_F(AiArmyTest, WeaponOrdersAreSharedOverTheWorkshopsAndALostWorkshopLeavesThem)
{
    // Type 20 workshops make swords (ware 16) in slot 0.
    HouseTypes::Edit(20)->outputs[0] = 16;
    const uint16_t a = Place(20, 10, kAi), b = Place(20, 20, kAi);
    // 25 over two workshops is 12 each. That becomes a single +10 for each workshop, not a +10
    // followed by two +1.
    EXPECT_EQ(+army().OrderWeapons(16, 25), 1);
    const std::vector<Command> orders = Pushed();
    ASSERT_EQ(orders.size(), 2u);
    for (const Command& c : orders) EXPECT_EQ(+c.code, 23) << "one +10 each";
    EXPECT_EQ(+orders[0].arg[0], a);
    EXPECT_EQ(+orders[1].arg[0], b);
    EXPECT_EQ(+army().OrderWeapons(16, 3), 1);
    EXPECT_EQ(WithCode(Pushed(), 22).size(), 2u) << "3 over 2 workshops: one +1 each";
    EXPECT_EQ(+army().OrderWeapons(26, 10), 0);
    EXPECT_EQ(+army().OrderWeapons(17, 10), 0) << "no workshop of the type";
    // OrderWeapons merely queues commands; the army's count rises here, when a raised order is
    // reported.
    army().OnOrderRaised(16, 30);
    houses.Get(a)->wares.outputStock[0] = 4;
    houses.Get(a)->typeArea[0] = 10;
    army().OnWorkshopLost(a);
    // The lost workshop held 4 finished pieces and 10 open orders, so 30 - 4 - 10 = 16 remain.
    // That this equals the ware number is a coincidence.
    EXPECT_EQ(+army().ordered[0], 16);
}

TEST_F(AiArmyTest, EquippingGoesRoundTheSoldierKindsAndStepsBackWhenRefused)
{
    const uint16_t barracks = Place(HouseKind::kBarracks, 10, kAi);
    army().EquipSoldiers(params());
    std::vector<Command> pushed = WithCode(Pushed(), 15);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(+pushed[0].arg[0], barracks);
    EXPECT_EQ(+pushed[0].arg[1], 19u) << "position 1, nothing to equip: the last tried";
    // The view works on the house itself, so the recruit and the two weapons are in the barracks
    // for the next call.
    Barracks view(*houses.Get(barracks));
    view.RecruitEntered();
    view.AddWeapon(22);
    view.AddWeapon(18);
    army().EquipSoldiers(params());
    pushed = WithCode(Pushed(), 15);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(+pushed[0].arg[1], 17u) << "position 2 can equip its second kind";
    EXPECT_EQ(+army().recruitsCounted, 1);
    // Fills the command queue so that the next push is refused.
    for (int i = 0; i < 500; ++i) queue.Push(0, 2);
    army().EquipSoldiers(params());
    // The first two calls moved the cursor to 1 and 2. The refused third one takes its step back,
    // so the same kind is tried again next time.
    EXPECT_EQ(+army().equipCursor, 2) << "a refused command steps back";
    // Empties the queue, so that a missing command below is due to the soldier limit and not to a
    // full queue.
    Pushed();
    ai->header.params.maxSoldier = 0;
    army().EquipSoldiers(params());
    EXPECT_TRUE(Pushed().empty()) << "MAX_SOLDIER reached";
}

TEST_F(AiArmyTest, SmallGroupsMergeOncePerTypeAndNarrowOnesWiden)
{
    const uint16_t single = MakeGroup(kMelee, kAi, 10, 30, 1);
    const uint16_t small = MakeGroup(kMelee, kAi, 20, 30, 4);
    MakeGroup(kMelee, kAi, 30, 30, 5);
    const uint16_t full = MakeGroup(kMelee, kAi, 40, 30, 9);
    army().MergeGroups(params());
    const std::vector<Command> joins = WithCode(Pushed(), 4);
    // The groups of one, four and five could pair up in several ways, but one join is sent per
    // call and type, here from the smallest group into the next smallest.
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(+joins[0].arg[0], single);
    EXPECT_EQ(+joins[0].arg[1], small);
    G(full).columns = 1;
    army().WidenGroups(params());
    const std::vector<Command> widen = WithCode(Pushed(), 13);
    ASSERT_GE(widen.size(), 1u);
    // The full group was made last, so its command comes last even if smaller groups are widened
    // as well.
    EXPECT_EQ(+widen.back().arg[0], full);
}

TEST_F(AiArmyTest, AScriptEndsWithThreeArmyStepsThatKnowTheGroups)
{
    MakeGroup(kMelee, kAi, 10, 30, 4);
    for (int i = 0; i < 3; ++i) army().Tick(params());
    EXPECT_EQ(+army().phase, 3);
    // Unit 0 is the leader just made, the first unit in the pool, so his group must fill the
    // army's first record.
    EXPECT_EQ(+army().groups[0].group, G(units.Get(0)->GroupId()).index);
}

TEST_F(AiArmyTest, AnAnsweringMeleeGroupStormsNearTheEndOfItsWalk)
{
    const uint16_t own = MakeGroup(kMelee, kAi, 20, 30, 6);
    const uint16_t enemy = MakeGroup(kMelee, 0, 30, 30, 3);
    army().SyncGroups();
    army().RaiseAlarm(enemy, 30, 30);
    army().ManageGroups(params());
    ASSERT_EQ(+army().groups[0].state, AiArmyState::kAnswering);
    Pushed();
    Unit& leader = *units.Get(G(own).leader);
    // A walk is built by hand: the first run is used up and the cursor stands on the second, so
    // run[1] alone gives the steps left.
    const uint16_t route = routes.New();
    ASSERT_NE(route, kNoRoute);
    Route& r = *routes.Get(route);
    r.dir[0] = r.dir[1] = 2;
    r.run[0] = 0;
    r.run[1] = 6;
    r.runCount = 2;
    r.cursor = 1;
    leader.action = kActionWalk;
    leader.SetU16At(UnitField::kWalkRoute, route);
    // Takes the group out of the arrived state, so that it counts as still walking.
    G(own).runningOrder = 0;
    army().ManageGroups(params());
    EXPECT_TRUE(WithCode(Pushed(), 10).empty()) << "six steps left";
    // Five steps are near enough to storm, six were not.
    r.run[1] = 5;
    army().ManageGroups(params());
    const std::vector<Command> storm = WithCode(Pushed(), 10);
    ASSERT_EQ(storm.size(), 1u);
    // The storm command names the leader's unit, not the group.
    EXPECT_EQ(+storm[0].arg[0], +G(own).leader);
}
