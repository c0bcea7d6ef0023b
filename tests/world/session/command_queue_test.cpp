/*
 * Drives the command queue from both ends: commands enter through Push or as packed blocks, and
 * ExecuteAll applies them to the house, group and plan pools. The fixture judges an execution by
 * taking a snapshot of those pools before and after and writing the differences as call-like
 * lines, followed by what the recording host traced. Expected results are therefore lists of
 * strings, and an empty list means the command was refused or had no visible effect. Tests that
 * switch the session to network mode, where Push fills the pending list, switch it back
 * themselves.
 */
#include "tests/world/session/session_fixture.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"

#include "sys/byte_io.h"
#include "world/units/group_pool.h"
#include "world/houses/plan_pool.h"
#include "world/houses/store_pool.h"
#include "world/map/terrain_map.h"
#include "world/units/unit_pool.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

class CommandTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // House 5 and unit 7 (a soldier in group 3) belong to player 0; group 4 too.
        SetHouse(5, {0, 13, 2});
        // Soldiers 0..4 lead groups 0..4; 5 and 6 are citizens; soldier 7 serves in group 3.
        for (uint8_t i = 0; i < 8; ++i) {
            // The ids are checked against the loop counter because the tests name units by fixed
            // numbers; with other ids the group numbers in the comment above would not hold
            // either.
            ASSERT_EQ(g_unitPool->Create(i == 5 || i == 6 ? 1 : 15, 0, uint8_t(10 + i), 10), i);
        }
        // Soldier 7 gets a group of its own on creation. It leaves that group, and the group is
        // deleted, before it joins group 3, so that no empty group stays behind and commands
        // naming unit 7 reach group 3.
        const uint16_t own = g_unitPool->Get(7)->GroupId();
        g_groupPool->Get(own)->RemoveMember(7);
        g_groupPool->Delete(own);
        ASSERT_EQ(g_groupPool->Get(3)->AddMember(7), 1);
        // New groups post a halt to place their formation; the orders start empty here.
        for (uint16_t g : {3, 4}) g_groupPool->Get(g)->ClearOrders();
    }

    struct HouseRec {
        uint8_t owner, type, state;
    };
    // A house record with the given owner, type and state at the id (a storehouse with its
    // store).
    void SetHouse(uint16_t id, const HouseRec& rec)
    {
        // Alloc fills the first free slot, so lower free ids are taken on the way until the wanted
        // one is in use. A failed Alloc returns 0xFFFF, and the assertion then leaves the
        // function, which also ends the loop.
        while (!g_housePool->GetUsed(id)) {
            const uint16_t at = uint16_t(g_housePool->pool().firstFree());
            ASSERT_NE(g_housePool->Alloc(uint8_t(at), 0, 0, 0), 0xFFFF);
        }
        House& h = *g_housePool->Get(id);
        // The old store must go while the record still has its old type and store id, before the
        // lines below overwrite them. The check of the store's own house id keeps a store
        // belonging to another house from being removed.
        const Store* old = h.type == 11 ? g_storePool->GetUsed(h.StoreId()) : nullptr;
        if (old && old->house == id) g_storePool->Remove(h.StoreId());
        h.owner = rec.owner;
        h.type = rec.type;
        h.state = rec.state;
        h.InitTypeArea();
    }

    // What houses 5 and 6 and the plans look like, to tell what a command did to them.
    struct HouseSeen {
        bool used = false;
        uint8_t repair = 0;
        uint8_t accepts = 0;
        // Stays empty for a house without a store, so no ware of it is ever compared.
        std::vector<bool> storeAccepts;
    };
    // Holds copies, not pointers, so the snapshot taken before a run stays as it was while the
    // pools change.
    struct Seen {
        std::map<uint16_t, HouseSeen> houses;
        std::map<uint16_t, Plan> plans;
        std::map<uint16_t, Group> groups;
    };
    static Seen Look()
    {
        Seen s;
        for (uint16_t id : {5, 6}) {
            // The entry is made even when the house is not in use; Changes looks up both ids with
            // at() and would throw on a missing one.
            HouseSeen& h = s.houses[id];
            const House* house = g_housePool->GetUsed(id);
            if (!house) continue;
            h.used = true;
            h.repair = house->repair;
            h.accepts = house->acceptsDeliveries;
            if (const Store* store = house->GetStore()) {
                for (uint8_t w = 0; w < kWareCount; ++w) h.storeAccepts.push_back(store->Accepts(w));
            }
        }
        for (uint32_t i = 0; i < g_planPool->pool().capacity(); ++i) {
            if (const Plan* p = g_planPool->GetUsed(uint16_t(i))) s.plans[uint16_t(i)] = *p;
        }
        for (uint16_t id : {3, 4}) s.groups[id] = *g_groupPool->Get(id);
        return s;
    }

    // The order a group was given, written as the call that posts it.
    static std::string PostedOrder(uint16_t id, const Group& g)
    {
        const std::string n = std::to_string(id);
        auto args = [&](std::initializer_list<uint32_t> values) {
            std::string s = n;
            for (uint32_t v : values) s += "," + std::to_string(v);
            return s;
        };
        // Prints only the parameters an order uses: three for a walk, two for an attack position,
        // one for the columns. An order without its own case shows up by number, so an unexpected
        // one is readable in the failure text.
        switch (g.postedOrder) {
        case kOrderWalk: return "Group::Walk " + args({g.param1, g.param2, g.param3});
        case kOrderAttackPosition: return "Group::AttackPosition " + args({g.param1, g.param2});
        case kOrderHalt: return "Group::Halt " + n;
        case kOrderTurnRight: return "Group::TurnRight " + n;
        case kOrderTurnLeft: return "Group::TurnLeft " + n;
        case kOrderSetColumns: return "Group::SetColumns " + args({g.param1});
        case kOrderSplit: return "Group::Split " + n;
        case kOrderStorm: return "Group::Storm " + n;
        case kOrderFeed: return "Group::Feed " + n;
        default: return "Group::Post " + args({g.postedOrder});
        }
    }

    // The changes between two looks, written as the call that makes each.
    static std::vector<std::string> Changes(const Seen& before, const Seen& after)
    {
        // Lines come out by kind, not in the order of execution: houses, then group orders, then
        // removed plans, then added plans. A test with several effects must expect them in this
        // order.
        std::vector<std::string> lines;
        for (const auto& [id, b] : before.houses) {
            const HouseSeen& a = after.houses.at(id);
            const std::string n = std::to_string(id);
            if (b.used && !a.used) lines.push_back("HousePool::Destroy " + n);
            // A destroyed house gives its Destroy line only, and a house that newly appeared gives
            // none.
            if (!b.used || !a.used) continue;
            if (a.repair != b.repair) lines.push_back("House::ToggleRepair " + n);
            if (a.accepts != b.accepts) lines.push_back("House::ToggleAccepts " + n);
            // The shorter list sets the bound, so a house that gained or lost its store between
            // the looks is not read past the end.
            for (size_t w = 0; w < b.storeAccepts.size() && w < a.storeAccepts.size(); ++w) {
                if (a.storeAccepts[w] != b.storeAccepts[w])
                    lines.push_back("Store::ToggleAccept " + n + "," + std::to_string(w));
            }
        }
        auto coords = [](const Plan& p) {
            return std::to_string(p.player) + "," + std::to_string(p.x) + "," + std::to_string(p.y);
        };
        for (const auto& [id, g] : after.groups) {
            const Group& b = before.groups.at(id);
            // Posting the same order with the same parameters again leaves no difference and so no
            // line. Groups need ClearOrders between runs that repeat an order.
            if (g.postedOrder != b.postedOrder || g.param1 != b.param1 || g.param2 != b.param2 || g.param3 != b.param3)
                lines.push_back(PostedOrder(id, g));
        }
        for (const auto& [id, p] : before.plans) {
            // Plans are matched by pool id, so one removed and another added in the same slot
            // during a single run would not show.
            if (!after.plans.count(id)) lines.push_back("PlanPool::RemoveAt " + coords(p));
        }
        for (const auto& [id, p] : after.plans) {
            if (!before.plans.count(id))
                lines.push_back("PlanPool::Add " + coords(p) + "," + std::to_string(p.kind) + "," +
                                std::to_string(p.houseType));
        }
        return lines;
    }

    // What the pools show of a run, then the calls it made to what is not built yet, without
    // what a destroyed house calls in turn.
    std::vector<std::string> Observe(const std::function<void()>& run)
    {
        const Seen before = Look();
        // Clearing here drops what the setup traced, so only lines from the run itself are kept.
        host.trace.clear();
        run();
        std::vector<std::string> kept = Changes(before, Look());
        for (const std::string& line : host.trace) {
            bool inner = false;
            for (const char* prefix : {"TerrainEditor::", "UnitPool::", "PlayerStats::"}) {
                // rfind with position 0 can match only at the start of the line, which makes it a
                // prefix test.
                inner = inner || line.rfind(prefix, 0) == 0;
            }
            if (!inner) kept.push_back(line);
        }
        return kept;
    }

    // Pushes the whole list before anything runs, so a later command meets the state an earlier
    // one left. A refused Push fails the test, which means that refusals seen through this helper
    // come from the execution. Arguments left out of a Command are zero.
    std::vector<std::string> Execute(std::vector<Command> list)
    {
        return Observe([&] {
            for (const Command& c : list) {
                EXPECT_TRUE(queue().Push(c.player, c.code, c.arg[0], c.arg[1], c.arg[2], c.arg[3]));
            }
            queue().ExecuteAll();
        });
    }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(CommandTest, PushRefusesPlayerAtCountAndFullLists)
{
    // The session has two players, so 1 is the highest valid number and 2 is the first refused.
    EXPECT_FALSE(queue().Push(2, 1));
    EXPECT_TRUE(queue().Push(1, 1));
    // Starts at 1 because player 1's command already takes a place: 1 + 499 = 500.
    for (int i = 1; i < 500; ++i) ASSERT_TRUE(queue().Push(0, 2));
    EXPECT_EQ(queue().mainCount(), 500);
    EXPECT_FALSE(queue().Push(0, 2)) << "the 501st main command";
    // Emptied first, so that the next refusal is due to the code and not to a full list.
    queue().Reset();
    EXPECT_FALSE(queue().Push(0, kCommandPlayerLeft)) << "only the host's merged list carries a departure";

    queue().Reset();
    // In network mode Push goes to the pending list, which has its own limit of 100 and leaves the
    // main list at 0.
    g_session->image.header.mode = kModeNetwork;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(queue().Push(0, 2));
    EXPECT_FALSE(queue().Push(0, 2)) << "the 101st pending command";
    EXPECT_EQ(queue().pendingCount(), 100);
    EXPECT_EQ(queue().mainCount(), 0);
    g_session->image.header.mode = kModeSingle;
}

TEST_F(CommandTest, ExecuteAllMarksEveryCommandDoneAndEmptiesTheList)
{
    // Codes without an effect, and codes outside 1..33, are consumed all the same.
    Lines trace = Execute({{0, 0, {}}, {0, 2, {}}, {0, 6, {}}, {0, 31, {}}, {0, 34, {}}, {0, 255, {}}});
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(queue().mainCount(), 0);
    // Emptying resets the count only; the records stay readable and carry the done mark.
    for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(queue().main(i).code, kCommandDone);
}

// The observer sees every command as it stood before it ran, refused ones too, with the tick.
TEST_F(CommandTest, TheObserverSeesEachExecutedCommandWithItsTick)
{
    struct Recorder final : CommandObserver {
        std::vector<std::pair<uint32_t, Command>> seen;
        void Executed(uint32_t tick, const Command& c) override { seen.emplace_back(tick, c); }
    } recorder;
    queue().SetObserver(&recorder);
    g_session->image.header.tick = 41;
    ASSERT_TRUE(queue().Push(0, 12, 5));
    // Code 200 has no effect, yet it must be reported with all four arguments unchanged.
    ASSERT_TRUE(queue().Push(1, 200, 1, 2, 3, 0xFFFFFFFFu));
    queue().ExecuteAll();
    // The second call finds an empty list and must report nothing again.
    queue().ExecuteAll();
    // The recorder is a local object, so it is detached before it goes out of scope. The command
    // after this must not reach it, which keeps the expected number at 2.
    queue().SetObserver(nullptr);
    ASSERT_TRUE(queue().Push(0, 12, 5));
    queue().ExecuteAll();
    ASSERT_EQ(recorder.seen.size(), 2u);
    // Packed fields are read by value.
    const Command first = recorder.seen[0].second, second = recorder.seen[1].second;
    EXPECT_EQ(recorder.seen[0].first, 41u);
    EXPECT_EQ(+first.code, 12);
    EXPECT_EQ(uint32_t(first.arg[0]), 5u);
    EXPECT_EQ(+second.player, 1);
    EXPECT_EQ(+second.code, 200);
    EXPECT_EQ(uint32_t(second.arg[3]), 0xFFFFFFFFu);
}

TEST_F(CommandTest, ADepartureInTheMergedListMarksThePlayerAbsent)
{
    Command left{1, kCommandPlayerLeft, {0, 0, 0, 0}};
    // Push refuses this code, so the block is built by hand: a two-byte count with the low byte
    // first, here 1, then the raw command.
    uint8_t block[2 + sizeof left] = {1, 0};
    std::memcpy(block + 2, &left, sizeof left);
    queue().LoadPacket(block, sizeof block);
    queue().ExecuteAll();
    EXPECT_EQ(+g_session->player(1).present, 0u);
    EXPECT_EQ(+g_session->player(0).present, 1u);
}

// Each row: a command of player 0 that has an effect, and the same command with one argument
// out of range. It is also given by player 1 (foreign) and after the house was demolished.
TEST_F(CommandTest, OwnershipAndArgumentTable)
{
    struct Row {
        uint8_t code;
        uint8_t houseType;  // of house 5 (state 2)
        std::vector<uint32_t> args;
        Lines effect;
        std::vector<uint32_t> badArgs;  // empty: no argument to get wrong
    };
    // Codes 3, 5, 9 and 10 name a unit, and soldier 7 stands for its group 3; codes 7, 8 and 11 to
    // 14 name the group itself. The bad arguments sit just past a limit where possible: 96 for a
    // coordinate, 28 for a ware, 8 for the first unit not created.
    const Row rows[] = {
        {1, 13, {5}, {"House::ToggleRepair 5"}, {500}},
        {3, 13, {7}, {"Group::Halt 3"}, {2000}},
        {5, 13, {7}, {"Group::Split 3"}, {8}},
        {7, 13, {3, 10, 11, 2}, {"Group::Walk 3,10,11,2"}, {3, 10, 11, 8}},
        {7, 13, {3, 10, 11, 255}, {"Group::Walk 3,10,11,255"}, {3, 96, 11, 255}},
        {8, 13, {3, 10, 11}, {"Group::AttackPosition 3,10,11"}, {3, 10, 96}},
        {9, 13, {7}, {"Group::Feed 3"}, {}},
        {10, 13, {7}, {"Group::Storm 3"}, {}},
        {11, 13, {3}, {"Group::TurnLeft 3"}, {100}},
        {12, 13, {3}, {"Group::TurnRight 3"}, {}},
        {13, 13, {3}, {"Group::SetColumns 3,2"}, {}},
        {14, 13, {3}, {"Group::SetColumns 3,0"}, {}},
        {16, 13, {5}, {"HousePool::Destroy 5"}, {6}},
        {21, 11, {5, 27}, {"Store::ToggleAccept 5,27"}, {5, 28}},
        {26, 13, {5}, {"House::ToggleAccepts 5"}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("code " + std::to_string(r.code));
        auto make = [&](uint8_t player, const std::vector<uint32_t>& a) {
            Command c{player, r.code, {}};
            for (size_t i = 0; i < a.size(); ++i) c.arg[i] = a[i];
            return c;
        };
        // Run before each attempt: code 16 removes house 5, and an order left on a group would
        // hide the same order given again. The toggled flags need no reset, as a toggle shows as a
        // change from either value.
        auto reset = [&] {
            SetHouse(5, {0, r.houseType, 2});
            for (uint16_t g : {3, 4}) g_groupPool->Get(g)->ClearOrders();
        };
        reset();
        EXPECT_EQ(Execute({make(0, r.args)}), r.effect) << "owned";
        reset();
        EXPECT_EQ(Execute({make(1, r.args)}), Lines{}) << "foreign";
        if (!r.badArgs.empty()) {
            reset();
            EXPECT_EQ(Execute({make(0, r.badArgs)}), Lines{}) << "argument out of range";
        }
        // First argument 5 picks out the rows that name house 5. Code 16 is left out because it is
        // the demolition itself.
        if (r.args[0] == 5 && r.code != 16) {
            reset();
            // Both commands are in the list before the first runs, so the second passes Push and
            // has to be stopped by the check made when it executes.
            Lines trace = Execute({Command{0, 16, {5, 0, 0, 0}}, make(0, r.args)});
            EXPECT_EQ(trace, Lines{"HousePool::Destroy 5"}) << "destroyed earlier in the list";
        }
    }
}

TEST_F(CommandTest, HouseStateAndTypeChecks)
{
    struct Case {
        const char* what;
        HouseRec house;
        Command command;
        bool acts;
    };
    // State 1 is a building site and 2 a finished house. In the last row 0x10005 keeps only its
    // low 16 bits, which gives house 5, so the command acts.
    const Case cases[] = {
        {"store not built", {0, 11, 1}, {0, 21, {5, 3}}, false},
        {"accepts on a site", {0, 13, 1}, {0, 26, {5}}, false},
        {"id read from the low half", {0, 13, 2}, {0, 1, {0x10005}}, true},
    };
    for (const Case& c : cases) {
        SetHouse(5, c.house);
        Lines trace = Execute({c.command});
        EXPECT_EQ(!trace.empty(), c.acts) << c.what;
    }
}

TEST_F(CommandTest, OrderCounterLimits)
{
    struct Case {
        uint8_t houseType;
        uint8_t code;
        uint8_t slot;
        uint8_t before;
        uint8_t after;
    };
    // Code 22 adds one and stops at 255; 24 takes one away and stops at 0. Code 23 adds ten only
    // below 245, so 244 becomes 254 and 245 stays. Code 25 takes ten away but not below 0: 7 and
    // 10 both end at 0, 11 at 1.
    const Case cases[] = {
        {2, 22, 0, 0, 1},      {2, 22, 3, 255, 255},  {10, 23, 1, 244, 254}, {19, 23, 2, 245, 245},
        {20, 24, 0, 0, 0},     {20, 24, 0, 9, 8},     {2, 25, 0, 7, 0},      {2, 25, 0, 10, 0},
        {2, 25, 0, 11, 1},     {23, 22, 1, 5, 6},
        {23, 22, 2, 5, 5},     // type 23 has two order slots
        {2, 22, 4, 5, 5},      // no fifth slot
        {12, 22, 0, 5, 5},     // not a workshop
    };
    for (const Case& c : cases) {
        SetHouse(5, {0, c.houseType, 2});
        // The mask keeps the index within the four counters. Slot 4 maps to counter 0, so a
        // command that wrapped round instead of being refused would be noticed there.
        g_housePool->Get(5)->typeArea[c.slot & 3] = c.before;
        Execute({{0, c.code, {5, c.slot}}});
        EXPECT_EQ(+g_housePool->Get(5)->typeArea[c.slot & 3], c.after)
            << "type " << int(c.houseType) << " code " << int(c.code) << " slot " << int(c.slot);
    }
    SetHouse(5, {0, 2, 1});
    g_housePool->Get(5)->typeArea[0] = 0;
    Execute({{0, 22, {5, 0}}});
    EXPECT_EQ(+g_housePool->Get(5)->typeArea[0], 0) << "a site takes no orders";
}

TEST_F(CommandTest, RaisedOrdersOfAComputerPlayerReachItsArmy)
{
    g_session->player(1).computer = 1;
    g_session->ai[1] = Ai::InitForMission(1);
    SetHouse(6, {1, 19, 2});
    g_housePool->Get(6)->typeArea[2] = 250;
    HouseTypes::Edit(19)->outputs[2] = 20;  // the army is told the ware of the slot
    // The counter goes from 250 to 251, stays there because 23 needs a value below 245, and
    // returns to 250. The army's figure rises by one with the first command and is not lowered by
    // the last.
    Execute({{1, 22, {6, 2}}, {1, 23, {6, 2}}, {1, 24, {6, 2}}});
    EXPECT_EQ(+g_session->ai[1]->army.ordered[20 - 16], 1) << "23 at 251 raises nothing";
    EXPECT_EQ(+g_housePool->Get(6)->typeArea[2], 250);
    // The house type table is shared, so the edited output is put back for the tests that follow.
    HouseTypes::StaticInit();
}

TEST_F(CommandTest, DistributionAndAlliance)
{
    Execute({{1, 27, {12, 9, 7}}, {1, 27, {29, 0, 1}}, {1, 27, {0, 28, 1}}});
    EXPECT_EQ(+g_session->player(1).distribution[12][9], 7);
    // Type 29 and ware 28 are each one past the end; the entry at 0,0 must still hold its starting
    // 5.
    EXPECT_EQ(+g_session->player(1).distribution[0][0], 5);

    // The alliance itself is stored, but no label refresh follows, because player 3 is not the
    // local one.
    EXPECT_EQ(Execute({{1, 28, {3, 1}}}), Lines{});
    EXPECT_EQ(+g_session->player(1).allied[3], 1u);
    EXPECT_EQ(Execute({{1, 28, {0, 1}}}), Lines{"Host::RefreshPlayerLabels"}) << "towards the local player";
    EXPECT_EQ(Execute({{1, 28, {8, 1}}}), Lines{});
}

TEST_F(CommandTest, PlanCommands)
{
    // House plans ask the real site test; a road needs seen building ground.
    for (uint8_t x : {4, 10}) {
        Tile& t = *g_terrainMap->Tile(x, x == 4 ? 5 : 12);
        // Sets two bits because both players place plans on these tiles below.
        t.revealed = 0x03;
        t.passability |= Passability::kWalkable | Passability::kBuildingNoRoad;
    }
    EXPECT_EQ(Execute({{0, 29, {10, 12, 2, 7}}}), (Lines{"PlanPool::Add 0,10,12,2,7", "Sound 7"}));
    // Player 0's plan still stands on this tile; another player's plan there does not block the
    // new one.
    EXPECT_EQ(Execute({{1, 29, {10, 12, 1, 0}}}), Lines{"PlanPool::Add 1,10,12,1,0"}) << "no sound for others";
    // One value is wrong in each: x is 96, the kind is 0, the kind is 7, the house type is 29.
    for (Command bad : {Command{0, 29, {96, 12, 2, 7}}, Command{0, 29, {10, 12, 0, 7}},
                        Command{0, 29, {10, 12, 7, 7}}, Command{0, 29, {10, 12, 2, 29}}}) {
        EXPECT_EQ(Execute({bad}), Lines{});
    }
    g_session->player(1).computer = 1;
    g_session->ai[1] = Ai::InitForMission(1);
    AiJob& job = g_session->ai[1]->builder.job;
    job.Init(1, 3, 0, 0);
    // Set after Init, so that the job is waiting for an answer to its plan when the command runs.
    job.state = AiJobState::kPlanPushed;
    // The computer player learns the id of the new plan, the pool's third.
    EXPECT_EQ(Execute({{1, 29, {4, 5, 2, 3}}}), (Lines{"PlanPool::Add 1,4,5,2,3"}));
    EXPECT_EQ(+job.state, AiJobState::kPlanAccepted);
    // Pool ids start at 0 and the two plans added above hold 0 and 1.
    EXPECT_EQ(+job.plan, 2);
    job.state = AiJobState::kPlanPushed;
    g_terrainMap->Tile(4, 5)->revealed = 0;  // unseen ground takes no plan
    EXPECT_EQ(Execute({{1, 29, {4, 5, 2, 3}}}), Lines{});
    EXPECT_EQ(+job.state, AiJobState::kSearching) << "a refused plan searches again";
    // Only player 0's plan goes; player 1's plan on the same tile gives no removal line.
    EXPECT_EQ(Execute({{0, 30, {10, 12}}}), (Lines{"PlanPool::RemoveAt 0,10,12", "Sound 8"}));
    EXPECT_EQ(Execute({{0, 30, {4, 200}}}), Lines{});
}

TEST_F(CommandTest, SavedFormAndClampedLoad)
{
    queue().Push(0, 1, 5);
    queue().Push(1, 27, 1, 2, 3);
    ByteWriter w;
    queue().Save(w);
    // The saved size is fixed, however many commands are in the list.
    ASSERT_EQ(w.size(), CommandQueue::kSavedSize);
    CommandQueue loaded;
    ByteReader in(w.bytes().data(), w.size());
    ASSERT_TRUE(loaded.Load(in));
    ASSERT_EQ(loaded.mainCount(), 2);
    EXPECT_EQ(+loaded.main(1).arg[2], 3u);

    std::vector<uint8_t> bytes = w.bytes();
    // Low byte first: 0x0258 is 600, which loading cuts to 500.
    bytes[0] = 0x58;  // 600 commands claimed
    bytes[1] = 0x02;
    ByteReader big(bytes.data(), bytes.size());
    loaded.Load(big);
    EXPECT_EQ(loaded.mainCount(), 500);
    // Room for the count, three whole records of 18 bytes and 5 bytes of a fourth. Load reports
    // failure but keeps the three.
    ByteReader cut(bytes.data(), 2 + 18 * 3 + 5);
    EXPECT_FALSE(loaded.Load(cut));
    EXPECT_EQ(loaded.mainCount(), 3) << "only the records present";
}

TEST_F(CommandTest, BlocksPackAppendAndMerge)
{
    g_session->image.header.mode = kModeNetwork;
    queue().Push(1, 27, 4, 5, 6);
    queue().Push(0, 2);
    std::vector<uint8_t> block = queue().PackPending();
    EXPECT_EQ(block.size(), 2u + 2 * 18);
    EXPECT_EQ(queue().pendingCount(), 0);
    g_session->image.header.mode = kModeSingle;

    CommandQueue q;
    // Goes into a second queue, so what it holds can only have come from the block.
    q.AppendPacket(block.data(), block.size());
    ASSERT_EQ(q.mainCount(), 2);
    EXPECT_EQ(+q.main(0).arg[1], 5u);
    EXPECT_EQ(q.PackMain(), block);

    // A block claiming more than its bytes hold gives only the whole commands present.
    std::vector<uint8_t> lying = block;
    lying[0] = 0xFF;
    lying[1] = 0xFF;
    // 37 bytes less the 2 of the count leave 35, enough for one command of 18. LoadPacket replaces
    // the list, so the two commands from before are gone.
    q.LoadPacket(lying.data(), lying.size() - 1);
    EXPECT_EQ(q.mainCount(), 1);
    // A single byte cannot even hold the count, so the list ends up empty.
    q.LoadPacket(lying.data(), 1);
    EXPECT_EQ(q.mainCount(), 0);
    q.LoadPacket(nullptr, 100);
    EXPECT_EQ(q.mainCount(), 0);
    // The lockstep hands a merged block that claims more than it holds over as null.
    q.AppendPacket(block.data(), block.size());
    q.AppendPacket(nullptr, 0);
    EXPECT_EQ(q.mainCount(), 2);
}

TEST_F(CommandTest, MergingKeepsAtMostFiveHundred)
{
    for (int i = 0; i < 450; ++i) queue().Push(0, 2);
    g_session->image.header.mode = kModeNetwork;
    for (int i = 0; i < 80; ++i) queue().Push(1, 27, static_cast<uint32_t>(i));
    // 450 + 80 is 30 too many. The first 50 pending commands fill places 450 to 499, so the last
    // place holds number 49, and the other 30 are dropped with the pending list.
    queue().MergePending();
    EXPECT_EQ(queue().mainCount(), 500);
    EXPECT_EQ(queue().pendingCount(), 0);
    EXPECT_EQ(+queue().main(499).arg[0], 49u) << "the first 50 pending ones are kept";

    ByteWriter w;
    w.U16(80);
    for (int i = 0; i < 80; ++i) w.Record(Command{0, 2, {}});
    CommandQueue q;
    // The count claims 80, but only one command's bytes are passed, so each call adds exactly one.
    for (int i = 0; i < 450; ++i) q.AppendPacket(w.bytes().data(), 2 + 18);
    EXPECT_EQ(q.mainCount(), 450);
    q.AppendPacket(w.bytes().data(), w.size());
    EXPECT_EQ(q.mainCount(), 500);
    g_session->image.header.mode = kModeSingle;
}

TEST_F(CommandTest, ExecuteRechecksThePlayerOfReceivedBlocks)
{
    ByteWriter w;
    w.U16(2);
    w.Record(Command{2, 1, {5, 0, 0, 0}});  // player 2 of 2
    w.Record(Command{0, 1, {5, 0, 0, 0}});
    // LoadPacket does not go through Push, so the player number gets its check only when the
    // command executes.
    queue().LoadPacket(w.bytes().data(), w.size());
    // The refused command must not stop the one after it. A single line also proves that just one
    // of them ran, since two toggles would cancel out and show no change.
    EXPECT_EQ(Observe([&] { queue().ExecuteAll(); }), Lines{"House::ToggleRepair 5"});
}
