/*
 * Checks the decisions of a computer player one by one: which house to start, which ware is short,
 * when its parts take their steps and which unit to train. The house and training rules read
 * statistics, failure marks and job demands, so the tests write those directly and then ask for
 * the next choice. Rules are tried in a fixed order, which means that a later one shows only after
 * the earlier ones have been satisfied or switched off. No test here executes the queue, so pushed
 * commands show the choice but never act on the town.
 */
#include "tests/world/players/ai_fixture.h"

#include <string>

namespace {

// One row of the rule table: prepare changes a fresh player and empty statistics, and expected is
// the house type chosen, or -1 for none.
struct RuleCase {
    const char* name;
    void (*prepare)(Ai& ai, PlayerStatsRecord& s);
    int expected;
};

// Every house type of the build order finished once, the order used up.
void OrderDone(Ai& ai, PlayerStatsRecord& s)
{
    // Position 18 lies past the last entry, so the build order itself proposes nothing more.
    ai.header.buildOrder = 18;
    for (uint8_t t : Ai::kBuildOrder) s.houses[t] = 1;
    // Three houses each of types 17 and 11 keep their houses-per-type rules quiet at the totals
    // used below; the case with 29 other houses proves it by choosing nothing.
    s.houses[17] = 3;
    s.houses[11] = 3;
}

void BasicSetDone(Ai& ai, PlayerStatsRecord& s)
{
    OrderDone(ai, s);
    for (uint8_t t : Ai::kBasicSet) s.houses[t] = 1;
}

// The rule counts houses other than type 27, so those are added on top: 30 others and one of type
// 27 make a total of 31. Call it after the house counts are set.
void TotalOthers(PlayerStatsRecord& s, int others) { s.housesTotal = uint16_t(others + s.houses[27]); }

}  // namespace

TEST_F(AiWorld, TheTownPartPicksTheFirstRuleThatApplies)
{
    const RuleCase cases[] = {
        {"site limit reached", [](Ai&, PlayerStatsRecord& s) { s.sitesTotal = 2; }, -1},
        {"build order entry", [](Ai&, PlayerStatsRecord&) {}, 27},
        {"build order position 3", [](Ai& ai, PlayerStatsRecord&) { ai.header.buildOrder = 3; }, 14},
        {"failed entry holds the position, rule c",
         [](Ai& ai, PlayerStatsRecord&) { ai.builder.failed[27] = 70; }, 13},
        {"rule c skips finished types",
         [](Ai& ai, PlayerStatsRecord& s) {
             // The position is past the end, so only the scan for unfinished types is left. With
             // 27 and 13 finished it comes to 14.
             ai.header.buildOrder = 18;
             s.houses[27] = s.houses[13] = 1;
         },
         14},
        {"a second inn at 30 other houses",
         [](Ai& ai, PlayerStatsRecord& s) {
             BasicSetDone(ai, s);
             TotalOthers(s, 30);
         },
         27},
        {"not at 29",
         [](Ai& ai, PlayerStatsRecord& s) {
             BasicSetDone(ai, s);
             TotalOthers(s, 29);
         },
         -1},
        {"houses per type 0 skips its rule",
         [](Ai& ai, PlayerStatsRecord& s) {
             BasicSetDone(ai, s);
             // 300 other houses would call for another house of type 27 many times over, so a
             // result of -1 shows that the zeros switch the rules off.
             TotalOthers(s, 300);
             ai.header.params.housesPer27 = 0;
             ai.header.params.housesPer17 = 0;
             ai.header.params.housesPer11 = 0;
         },
         -1},
        {"basic set",
         [](Ai& ai, PlayerStatsRecord& s) {
             BasicSetDone(ai, s);
             s.houses[19] = 0;
         },
         19},
        {"failed basic type is passed over",
         [](Ai& ai, PlayerStatsRecord& s) {
             BasicSetDone(ai, s);
             // Two types are missing and one of them has failed, so the choice must move on to the
             // other instead of giving up.
             s.houses[19] = s.houses[25] = 0;
             ai.builder.failed[19] = 70;
         },
         25},
    };
    for (const RuleCase& c : cases) {
        // Header, failure marks and statistics are all reset, so no case depends on the ones
        // before it.
        ai->header = Ai::InitForMission(kAi)->header;
        ai->builder.Init(kAi);
        stats.Clear();
        c.prepare(*ai, Stats());
        EXPECT_EQ(+ai->ChooseHouse(), c.expected) << c.name;
    }
}

TEST_F(AiWorld, WithTheWholeBasicSetTheProducerOfTheWorstShortageIsStarted)
{
    // A workshop wants wares 2 and 6 and nobody makes them.
    Place(town::kWorkshopA, 10, kAi);
    // FindShortages returns the number of wares found, writes them worst first and puts 255 behind
    // the last one, as slot 2 shows.
    uint8_t shortages[5];
    EXPECT_EQ(+ai->supply.FindShortages(shortages, 5), 2);
    EXPECT_EQ(shortages[0], 2);
    EXPECT_EQ(shortages[1], 6);
    EXPECT_EQ(shortages[2], 255);
    // Shortages are looked at only when the order and the basic set have nothing left to build.
    BasicSetDone(*ai, Stats());
    EXPECT_EQ(+ai->ChooseHouse(), Ai::kProducer[2]);
    ai->builder.failed[Ai::kProducer[2]] = 70;
    EXPECT_EQ(+ai->ChooseHouse(), Ai::kProducer[6]) << "a failed producer is passed over";
    // A producer takes ware 2 off the list even before it has made anything, so ware 6 moves up to
    // the first slot.
    Place(town::kProducer, 30, kAi);  // makes ware 2
    EXPECT_EQ(+ai->supply.FindShortages(shortages, 5), 1);
    EXPECT_EQ(shortages[0], 6);
}

TEST_F(AiWorld, TownTrainingAndArmyStepsComeOnTheirOwnIntervals)
{
    std::string town, training, army;
    for (int pass = 1; pass <= 25; ++pass) {
        ai->Tick();
        // A countdown is back at its full interval only in the pass that ran its step, so this
        // equality picks out those passes.
        if (ai->header.townCountdown == ai->header.params.townInterval) town += std::to_string(pass) + " ";
        if (ai->header.trainerCountdown == ai->header.params.trainingInterval) training += std::to_string(pass) + " ";
        if (ai->header.armyCountdown == ai->header.params.armyInterval) army += std::to_string(pass) + " ";
    }
    // A pass every 10 ticks: town every 100 ticks, training every 80, army every 30.
    EXPECT_EQ(town, "1 11 21 ");
    EXPECT_EQ(training, "1 9 17 25 ");
    EXPECT_EQ(army, "1 4 7 10 13 16 19 22 25 ");
    EXPECT_EQ(+ai->builder.cycle, 3) << "the builder steps at every town step";
    EXPECT_EQ(+ai->builder.job.houseType, 27) << "the first house of the order is being placed";
    // The plan command is never executed in this test, so the job stays in this state through the
    // later town steps.
    EXPECT_EQ(+ai->builder.job.state, uint32_t(AiJobState::kPlanPushed));
    // The position advances when the job is started, not when the house is finished: nothing has
    // been built yet.
    EXPECT_EQ(+ai->header.buildOrder, 1);
}

TEST_F(AiWorld, APlayerThatDoesNotBuildOnlyTrainsAndFights)
{
    ai->SetNoBuild();
    for (int pass = 0; pass < 30; ++pass) ai->Tick();
    EXPECT_EQ(+ai->builder.cycle, 0);
    EXPECT_FALSE(ai->builder.job.Running());
    // Army steps fall on passes 1, 4, 7 and so on up to 28, which makes ten of them in 30 passes.
    EXPECT_EQ(+ai->army.phase, 10);
}

TEST_F(AiWorld, TheTrainerTrainsWhatTheTownWaitsForLongest)
{
    // Runs one training decision on its own and returns the unit it asks for, or -1. A pending
    // value of 255 means that no training is under way; without resetting it, the call after a
    // successful one would only wait for the school.
    auto trainOnce = [&]() -> int {
        ai->trainer.pending = 255;
        Pushed();
        ai->trainer.Tick(*ai);
        const std::vector<Command> pushed = WithCode(Pushed(), 17);
        return pushed.empty() ? -1 : int(pushed[0].arg[0]);
    };
    EXPECT_EQ(trainOnce(), -1) << "no finished school, no training";
    Place(HouseKind::kSchool, 10, kAi);
    const uint16_t barracks = Place(HouseKind::kBarracks, 40, kAi);
    const uint16_t workshop = Place(town::kWorkshopA, 25, kAi);
    // The worker demands of the new houses are not wanted yet.
    jobs.FreeAll();
    // Starts again with an empty list of demands, so only the counting rules can ask for a unit.
    ASSERT_TRUE(jobs.Init());
    // Serfs: 10 per 7 finished houses.
    EXPECT_EQ(trainOnce(), 0) << "serf rule";
    // Three houses stand, so the rule asks for 3 * 10 / 7 = 4 serfs; with these present the next
    // rule gets its turn.
    Stats().units[0] = 4;
    EXPECT_EQ(trainOnce(), 9) << "builder rule";
    Stats().units[9] = 8;
    EXPECT_EQ(trainOnce(), -1);
    ai->header.params.workerFactor = 0;
    // No serfs are left, which would trigger the rule again if the factor were not 0.
    Stats().units[0] = 0;
    EXPECT_EQ(trainOnce(), -1) << "a worker factor of 0 skips the serf rule";

    // Demands of houses for units: the oldest wins, the later one on equal ages.
    const uint16_t a = jobs.AddDemand(workshop, 3), b = jobs.AddDemand(workshop, 5);
    jobs.GetUsed(a)->age = 30;
    jobs.GetUsed(b)->age = 20;
    EXPECT_EQ(trainOnce(), 3);
    jobs.GetUsed(b)->age = 30;
    EXPECT_EQ(trainOnce(), 5);

    const uint16_t recruit = jobs.AddDemand(barracks, 13);
    // The recruit demand is now the oldest and would win by age, so the answer 5 below shows that
    // it is being held back.
    jobs.GetUsed(recruit)->age = 40;
    ai->header.params.recruitCount = 100;
    EXPECT_EQ(trainOnce(), 5) << "no recruit before RECRUT_COUNT";
    // The recruit setting is compared with the game tick: reaching 100 is enough to let the demand
    // through.
    g_session->image.header.tick = 100;
    EXPECT_EQ(trainOnce(), 13);
    // At the limit the recruit demand is passed over and the choice falls back to the oldest
    // remaining one.
    ai->army.recruitsCounted = ai->header.params.recruits;
    EXPECT_EQ(trainOnce(), 5) << "enough recruits in the barracks";
}

TEST_F(AiWorld, APendingTrainingWaitsForTheFirstSchool)
{
    const uint16_t school = Place(HouseKind::kSchool, 10, kAi);
    // Unit 0 counts as pending, since only 255 stands for none.
    ai->trainer.pending = 0;
    houses.Get(school)->typeArea[0] = 1;  // training
    EXPECT_EQ(+ai->trainer.Tick(*ai), 1);
    EXPECT_EQ(+ai->trainer.pending, 0) << "still training";
    houses.Get(school)->typeArea[0] = 0;
    // The step that finds the school idle merely clears the pending unit. It still returns 1 and
    // pushes nothing, so a new training has to wait for a later step.
    EXPECT_EQ(+ai->trainer.Tick(*ai), 1);
    EXPECT_EQ(+ai->trainer.pending, 255);
    EXPECT_TRUE(Pushed().empty());
}
