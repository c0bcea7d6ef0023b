// The houses that serve units, driven by the player's commands and their production: the
// school's queue and training, the barracks equipping a recruit in place, the tower's stones,
// the inn's seats and meals, and the unit shop's prices.

#include "tests/world/units/town_fixture.h"

#include "world/houses/unit_houses.h"
#include "world/map/shape_mask.h"
#include "world/session/command_queue.h"
#include "world/units/projectile_pool.h"

using namespace town;

namespace {

// House types, wares and unit types are numbered separately, so 13 is the school as a house and
// the recruit as a unit.
constexpr uint8_t kSchool = 13;
constexpr uint8_t kTower = 17;
constexpr uint8_t kShop = 18;
constexpr uint8_t kGold = 7;
constexpr uint8_t kStone = 1;
constexpr uint8_t kRecruit = 13;

// Tests issue a command, run the world where production is involved, and then read the house, the
// units and the session's counters.
class UnitHouses : public TownWorld {
protected:
    void SetUp() override
    {
        TownWorld::SetUp();
        HouseTypes::Edit(kSchool)->inputs[0] = kGold;
        HouseTypes::Edit(kShop)->inputs[0] = kGold;
        HouseTypes::Edit(kTower)->inputs[0] = kStone;
        HouseTypes::Edit(kInn)->workerType = 11;
    }

    void Command(uint8_t player, uint8_t code, uint32_t a0 = 0, uint32_t a1 = 0)
    {
        // ASSERT_TRUE returns only from this helper, so after a refused push nothing is executed
        // and the test itself goes on. On success the command has taken effect before the call
        // returns.
        ASSERT_TRUE(commands.Push(player, code, a0, a1));
        commands.ExecuteAll();
    }

    // A unit of the type inside the house, living there when home is set.
    uint16_t Inside(uint16_t house, uint8_t type, bool home, uint8_t phase = 0, uint8_t food = 200)
    {
        // The unit belongs to the house's owner and starts one row below the house's anchor. Its
        // home, phase and food are set before it goes in.
        const House& h = *houses.Get(house);
        const uint16_t id = Person(type, h.x, uint8_t(h.y + 1), h.owner);
        Unit& u = *units.Get(id);
        // Phase 1 marks a guest that came to eat, and a food value of 30 counts as hungry where
        // 200 does not.
        if (home) u.home = house;
        u.phase = phase;
        u.food = food;
        units.GoInside(house, id);
        return id;
    }

    std::vector<uint8_t> Queue(uint16_t school)
    {
        const House& h = *houses.Get(school);
        // The five bytes from offset 2 are the waiting entries in order, with 255 for an empty
        // one. Offset 0 is the training mark, which a test below sets to 1 by hand.
        return {h.typeArea + 2, h.typeArea + 7};
    }

    uint16_t Results(int counter) { return g_session->image.header.results[counter]; }
    uint16_t UnitsOf(uint8_t type, uint8_t player = 0) { return stats.Get(player)->units[type]; }

    CommandQueue commands;
};

TEST_F(UnitHouses, TheSchoolQueuesByCommandTrainsInOrderAndCancelsForItsGold)
{
    const uint16_t school = Place(kSchool, 30);
    House& h = *houses.Get(school);
    h.wares.inputStock[0] = 2;
    using Q = std::vector<uint8_t>;
    for (uint8_t type : {1, 2, 3}) Command(0, 19, school, type);
    EXPECT_EQ(Queue(school), (Q{1, 2, 3, 255, 255}));
    EXPECT_TRUE(Traced("Sound 8"));
    Command(1, 19, school, 4);
    Command(0, 20, school, 4);  // an empty entry
    EXPECT_EQ(Queue(school), (Q{1, 2, 3, 255, 255})) << "foreign and empty entries change nothing";
    Command(0, 20, school, 0);
    // Removing entry 0 moves the others up. Two remain, so of the four types sent next, 4, 5 and 6
    // fill places three to five and 7 is dropped.
    EXPECT_EQ(Queue(school), (Q{2, 3, 255, 255, 255}));
    for (uint8_t type : {4, 5, 6, 7}) Command(0, 19, school, type);
    EXPECT_EQ(Queue(school), (Q{2, 3, 4, 5, 6})) << "a full queue takes no more";
    EXPECT_FALSE(School(h).HasQueueRoom());

    // Training takes one gold and the first entry; the unit steps into the door queue.
    host.trace.clear();
    // Starting takes one gold, from 2 to 1, and lifts type 2 out of the queue, which then shows
    // only the types still waiting.
    ASSERT_TRUE(RunUntil(100, [&] { return School(h).IsTraining(); }));
    EXPECT_EQ(+h.wares.inputStock[0], 1);
    EXPECT_EQ(Queue(school), (Q{3, 4, 5, 6, 255}));
    EXPECT_EQ(+h.state, HouseState::kProducing);
    ASSERT_TRUE(RunUntil(200, [&] { return !School(h).IsTraining(); }));
    const Unit* trained = units.GetUsed(h.queue);
    ASSERT_NE(trained, nullptr);
    EXPECT_EQ(+trained->type, 2);
    EXPECT_EQ(+trained->action, kActionInQueue);
    EXPECT_TRUE(Traced("SoundAt 71,30,20"));
    EXPECT_EQ(Results(5), 1) << "trained units";

    // Cancelling gives the gold back once.
    ASSERT_TRUE(RunUntil(100, [&] { return School(h).IsTraining(); }));
    EXPECT_EQ(+h.wares.inputStock[0], 0);
    // The first cancel returns the gold spent and puts the school back to kWorking. The second
    // must return nothing, or repeated commands would create gold.
    Command(0, 18, school);
    EXPECT_FALSE(School(h).IsTraining());
    EXPECT_EQ(+h.wares.inputStock[0], 1);
    EXPECT_EQ(+h.state, HouseState::kWorking);
    Command(0, 18, school);
    EXPECT_EQ(+h.wares.inputStock[0], 1) << "a school not training gets nothing";
}

TEST_F(UnitHouses, TrainFirstEligiblePicksTheFirstFinishedSchoolWithGoldNotTraining)
{
    const uint16_t poor = Place(kSchool, 10);
    const uint16_t busy = Place(kSchool, 20);
    const uint16_t ready = Place(kSchool, 30);
    const uint16_t later = Place(kSchool, 40);
    const uint16_t foreign = Place(kSchool, 50, 1);
    // Each of the other schools misses on one point: poor has no gold, busy is training, later
    // comes after ready, and foreign belongs to player 1.
    for (uint16_t s : {busy, ready, later, foreign}) houses.Get(s)->wares.inputStock[0] = 1;
    houses.Get(busy)->typeArea[0] = 1;  // training
    for (uint16_t s : {ready, later}) School(*houses.Get(s)).Enqueue(3);
    // Type 9 takes the place of the waiting 3 and is not appended, so the queue still has one
    // entry.
    Command(0, 17, 9);
    EXPECT_EQ(Queue(ready)[0], 9) << "replaces its first entry";
    EXPECT_EQ(Queue(ready)[1], 255);
    for (uint16_t s : {poor, busy, later, foreign}) EXPECT_NE(Queue(s)[0], 9) << s;
    Command(0, 17, 41);
    EXPECT_EQ(Queue(ready)[0], 9) << "no unit type 41";
}

TEST_F(UnitHouses, EquippingTurnsTheRecruitIntoTheSoldierInPlace)
{
    const uint16_t barracks = Place(kBarracks, 30);
    House& h = *houses.Get(barracks);
    for (uint8_t w : {20, 18, 16, 20}) h.AddWare(w);
    // Type 15 needs wares 20, 18 and 16, and all are in stock, so only the missing recruit stops
    // this command.
    Command(0, 15, barracks, 15);
    EXPECT_EQ(h.WeaponStock(20), 2) << "without a recruit nothing is taken";

    const uint16_t recruit = Inside(barracks, kRecruit, true);
    EXPECT_EQ(Barracks(h).Recruits(), 1);
    const uint16_t hitPoints = units.Get(recruit)->hitPoints;
    host.trace.clear();
    Command(1, 15, barracks, 15);
    EXPECT_EQ(+units.Get(recruit)->type, kRecruit) << "a foreign command";
    Command(0, 15, barracks, 15);
    // The recruit's id is used again after the command: its record is changed and no new unit is
    // made. Hit points carry over, while home, food and group are set for a soldier.
    const Unit& soldier = *units.Get(recruit);
    EXPECT_EQ(+soldier.type, 15) << "the same record";
    EXPECT_EQ(+soldier.hitPoints, hitPoints);
    EXPECT_EQ(+soldier.home, 0xFFFF);
    EXPECT_EQ(+soldier.food, 150);
    EXPECT_EQ(+soldier.action, kActionInQueue);
    EXPECT_EQ(+h.queue, recruit);
    ASSERT_NE(groups.GetUsed(soldier.GroupId()), nullptr);
    EXPECT_TRUE(groups.GetUsed(soldier.GroupId())->HasMember(recruit));
    for (uint8_t w : {20, 18, 16}) EXPECT_EQ(h.WeaponStock(w), w == 20 ? 1 : 0) << +w;
    EXPECT_EQ(Barracks(h).Recruits(), 0);
    EXPECT_EQ(UnitsOf(kRecruit), 0);
    EXPECT_EQ(UnitsOf(15), 1);
    EXPECT_EQ(Results(7), 1) << "soldiers equipped or bought";
    EXPECT_TRUE(Traced("Sound 8"));
}

TEST_F(UnitHouses, RecruitsAreCountedInAndEachHungryOneCountedOff)
{
    const uint16_t barracks = Place(kBarracks, 30);
    House& h = *houses.Get(barracks);
    Inside(barracks, kRecruit, true, 0, 30);
    Inside(barracks, kRecruit, true, 0, 30);
    Inside(barracks, kRecruit, true, 0, 200);
    Inside(barracks, kRecruit, true, 1, 200);  // came to eat: not one of its recruits
    EXPECT_EQ(Barracks(h).Recruits(), 3);
    // The result 1 is a yes and not a count, since two recruits leave: three before, one after.
    EXPECT_EQ(h.SendHungryOut(), 1);
    EXPECT_EQ(Barracks(h).Recruits(), 1) << "both hungry recruits left";
}

TEST_F(UnitHouses, WeaponRowsDecideWhatCanBeEquipped)
{
    const uint16_t barracks = Place(kBarracks, 30);
    House& h = *houses.Get(barracks);
    Inside(barracks, kRecruit, true);
    struct Case {
        uint8_t soldier;
        std::vector<uint8_t> weapons;
        bool can;
    } cases[] = {
        {14, {20}, true},          {15, {20, 18}, false},     {16, {21, 19, 17}, true},
        {17, {24, 18}, true},      {18, {25}, false},         {19, {22, 18}, true},
        {20, {23, 19}, true},      {21, {20, 18, 16}, false}, {22, {21, 19, 17, 26}, true},
        {23, {21, 19, 17, 26}, true}, {13, {20}, false},      {24, {20, 21, 22, 23, 24, 25, 26}, false},
    };
    for (const Case& c : cases) {
        // Each weapon has one byte in the type area. They are cleared for each case because
        // leftovers could supply what the case leaves out, such as ware 16, which type 15 lacks in
        // its row.
        for (uint8_t w = kFirstWeapon; w <= kLastWeapon; ++w) h.SetU8At(House::kTypeAreaStart + (w - kFirstWeapon), 0);
        for (uint8_t w : c.weapons) h.AddWare(w);
        EXPECT_EQ(Barracks(h).CanEquip(c.soldier), c.can ? 1 : 0) << +c.soldier;
    }
}

TEST_F(UnitHouses, AnEquippedSoldierJoinsAGroupOfItsKindOrStaysGrouplessWhenThePoolIsFull)
{
    groups.FreeAll();
    // The pool holds a single group and the archer takes it. The new archer can join that group,
    // while type 15 finds neither a group of its kind nor room for one, and is equipped all the
    // same.
    ASSERT_TRUE(groups.Init(1));
    const uint16_t archer = Person(17, 10, 10);
    ASSERT_NE(groups.GetUsed(units.Get(archer)->GroupId()), nullptr);
    const uint16_t barracks = Place(kBarracks, 30);
    House& h = *houses.Get(barracks);
    for (uint8_t w : {24, 18, 20, 18, 16}) h.AddWare(w);
    const uint16_t first = Inside(barracks, kRecruit, true);
    const uint16_t second = Inside(barracks, kRecruit, true);
    Command(0, 15, barracks, 17);
    EXPECT_EQ(units.Get(first)->GroupId(), units.Get(archer)->GroupId()) << "joins the archers";
    Command(0, 15, barracks, 15);
    EXPECT_EQ(+units.Get(second)->type, 15);
    EXPECT_EQ(units.Get(second)->GroupId(), kNoGroup) << "no melee group to take it";
    EXPECT_EQ(+units.Get(second)->action, kActionInQueue);
}

TEST_F(UnitHouses, ATowerWaitsWithoutTargetThenKillsWithOneStonePerShot)
{
    if (host.sprites.Count() == 0) {
        ASSERT_EQ(host.sprites.Resize(600), 1);
    }
    std::vector<uint8_t> disc(15 * 15, 1);
    SYS_BITMAP mask;
    mask.Create(15, 15, disc.data());
    ASSERT_EQ(host.sprites.SetImage(ShapeMasks::kFrontArea + ShapeMasks::kAround, mask), 1);
    mask.Free();
    ProjectilePool missiles;
    g_projectilePool = &missiles;

    const uint16_t tower = Place(kTower, 30);
    House& h = *houses.Get(tower);
    h.wares.inputStock[0] = 3;
    Person(1, 27, 16);  // its own people are no target
    ASSERT_TRUE(Run(100));
    EXPECT_EQ(h.TowerTarget(), 0xFFFF);
    EXPECT_EQ(+h.wares.inputStock[0], 3);
    EXPECT_EQ(+h.state, HouseState::kWorking);

    const uint16_t enemy = Person(1, 34, 16, 1);
    host.trace.clear();
    bool shot = false;
    // GetUsed is tested before Get because the enemy's record may be freed during the loop.
    // Missiles are ticked by hand after each world step, and a shot is noted as it happens, since
    // the missile may be gone by the end.
    for (int t = 0; t < 300 && units.GetUsed(enemy) && units.Get(enemy)->action != kActionDying; ++t) {
        ASSERT_TRUE(Run(1));
        missiles.Tick();
        shot = shot || missiles.pool().count() > 0;
    }
    EXPECT_TRUE(shot);
    ASSERT_TRUE(!units.GetUsed(enemy) || units.Get(enemy)->action == kActionDying) << "the stone killed it";
    EXPECT_EQ(+h.wares.inputStock[0], 2) << "one stone, one shot";
    EXPECT_TRUE(Traced("SoundAt 69,30,20"));
    ASSERT_TRUE(Run(200));
    EXPECT_EQ(+h.wares.inputStock[0], 2) << "nothing left to shoot at";
    // The pool is a local of this test, so the global pointer is cleared before the pool goes out
    // of scope.
    g_projectilePool = nullptr;
}

TEST_F(UnitHouses, TheInnSeatsSixOfSevenFeedsEveryKindAndNeverSeatsItsKeeper)
{
    const uint16_t inn = Place(kInn, 30);
    House& h = *houses.Get(inn);
    // This makes eight wares in four slots. Six guests take one each on sitting down, which leaves
    // the 2 checked below, and those are eaten too before the inn is empty.
    for (int slot = 0; slot < 4; ++slot) h.wares.inputStock[slot] = 2;
    const uint16_t keeper = Inside(inn, 11, true);
    std::vector<uint16_t> guests;
    for (int i = 0; i < 7; ++i) guests.push_back(Inside(inn, uint8_t(1 + i % 3), false, 1, 30));
    // State and timer are set by hand so that the inn gets to seating its guests within the twenty
    // ticks allowed.
    h.state = HouseState::kWorking;
    h.timer = 0;
    ASSERT_TRUE(RunUntil(20, [&] { return Inn(h).GuestCount() > 0; }));
    EXPECT_EQ(Inn(h).GuestCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Inn(h).SeatOf(guests[i]), i);
    EXPECT_EQ(Inn(h).SeatOf(guests[6]), -1);
    EXPECT_NE(+units.Get(guests[6])->action, kActionInside) << "no seat: sent away to eat elsewhere";
    EXPECT_EQ(+units.Get(guests[6])->phase, 1);
    int stock = 0;
    for (uint8_t s : h.wares.inputStock) stock += s;
    EXPECT_EQ(stock, 2) << "each seated guest took a ware";

    ASSERT_TRUE(RunUntil(3000, [&] { return Inn(h).GuestCount() == 0; }));
    for (uint8_t s : h.wares.inputStock) EXPECT_EQ(+s, 0) << "all four kinds were eaten";
    for (int i = 0; i < 6; ++i) {
        const Unit& g = *units.Get(guests[i]);
        EXPECT_GT(+g.food, 30) << i;
        EXPECT_EQ(+g.phase, 0) << "no home to go to";
    }
    EXPECT_EQ(+units.Get(keeper)->action, kActionInside);
    EXPECT_EQ(Inn(h).SeatOf(keeper), -1);
    EXPECT_LE(+units.Get(keeper)->food, 200) << "the innkeeper eats nothing";
}

TEST_F(UnitHouses, InnSeatStatesKeepTheirBitsApart)
{
    // The food being eaten and the marks for foods already eaten share one byte, so a change to
    // one must leave the other alone. Marking 2 as eaten keeps 2 as the current food, and clearing
    // the marks keeps it too.
    uint8_t s = Inn::WithEating(0, 2);
    EXPECT_EQ(Inn::Eating(s), 2);
    s = Inn::MarkEaten(s, 2);
    EXPECT_TRUE(Inn::HasEaten(s, 2));
    EXPECT_FALSE(Inn::HasEaten(s, 1));
    EXPECT_EQ(Inn::Eating(s), 2);
    EXPECT_EQ(Inn::Eating(Inn::ClearEaten(s)), 2);
    EXPECT_FALSE(Inn::HasEaten(Inn::ClearEaten(s), 2));
    for (uint8_t kind : {4, 5, 6, 7}) EXPECT_EQ(Inn::Eating(Inn::WithEating(0, kind)), Inn::kNoFood) << +kind;
    struct Food {
        uint8_t ware, kind;
    } foods[] = {{8, 0}, {10, 1}, {13, 2}, {27, 3}, {9, 4}, {255, 4}};
    // Wares that are no food give kind 4, which is one of the kinds that WithEating stores as
    // kNoFood.
    for (const Food& f : foods) EXPECT_EQ(Inn::FoodKindOf(f.ware), f.kind) << +f.ware;
}

TEST_F(UnitHouses, TheShopSellsItsFivePricedTypesAndNothingElse)
{
    const uint16_t shop = Place(kShop, 30);
    House& h = *houses.Get(shop);
    struct Case {
        uint8_t type, price;
    } priced[] = {{24, 1}, {14, 2}, {25, 2}, {27, 3}};
    // Each type is refused with one gold less than its price: 27 costs 3, so 2 is too little, and
    // buying from 7 leaves 4. Type 26, the fifth, has its own test because it may arrive as 23.
    for (const Case& c : priced) {
        h.wares.inputStock[0] = 7;
        EXPECT_EQ(h.CanBuy(c.type), 1);
        h.wares.inputStock[0] = uint8_t(c.price - 1);
        EXPECT_EQ(h.CanBuy(c.type), 0) << +c.type;
        h.wares.inputStock[0] = 7;
        const uint16_t before = UnitsOf(c.type);
        Command(0, 32, shop, c.type);
        EXPECT_EQ(+h.wares.inputStock[0], 7 - c.price) << +c.type;
        EXPECT_EQ(UnitsOf(c.type), before + 1);
        const Unit* bought = units.GetUsed(h.queue);
        ASSERT_NE(bought, nullptr);
        EXPECT_EQ(+bought->home, 0xFFFF);
        EXPECT_EQ(+bought->food, 150);
    }
    // The player's unit total must equal the sum of the sold types, which shows that no unpriced
    // command made a unit. Type 23 is refused here although buying 26 can give one.
    const uint16_t sold = UnitsOf(24) + UnitsOf(14) + UnitsOf(25) + UnitsOf(27);
    for (uint8_t type : {0, 13, 15, 23, 28, 30}) {
        h.wares.inputStock[0] = 200;
        EXPECT_EQ(h.CanBuy(type), 0) << +type;
        Command(0, 32, shop, type);
        EXPECT_EQ(+h.wares.inputStock[0], 200) << "unpriced " << +type;
    }
    EXPECT_EQ(+stats.Get(0)->unitsTotal, sold);
    EXPECT_EQ(Results(7), 4);
}

TEST_F(UnitHouses, AWildWarriorMayComeAsAChampionButCostsFiveEitherWay)
{
    const uint16_t shop = Place(kShop, 30);
    House& h = *houses.Get(shop);
    int champions = 0, warriors = 0;
    // Exactly the price is put in each time, so a remainder of 0 shows that both outcomes cost 5.
    // The twelve purchases have to bring out each type at least once.
    for (int i = 0; i < 12; ++i) {
        h.wares.inputStock[0] = 5;
        Command(0, 32, shop, 26);
        ASSERT_EQ(+h.wares.inputStock[0], 0) << i;
        // The last bought stands at the end of the door queue.
        uint16_t last = h.queue;
        while (units.Get(last)->U16At(UnitField::kQueueNext) != kNoUnit) last = units.Get(last)->U16At(UnitField::kQueueNext);
        const Unit& u = *units.Get(last);
        ASSERT_TRUE(u.type == 23 || u.type == 26);
        (u.type == 23 ? champions : warriors)++;
        ASSERT_NE(groups.GetUsed(u.GroupId()), nullptr) << "keeps the group it was made with";
    }
    EXPECT_GT(champions, 0);
    EXPECT_GT(warriors, 0);
    // The statistics must count a unit under the type it ended up with and not under the one
    // ordered.
    EXPECT_EQ(UnitsOf(23), champions);
    EXPECT_EQ(UnitsOf(26), warriors);
    EXPECT_EQ(Results(7), 12);
}

}  // namespace
