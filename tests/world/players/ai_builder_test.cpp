/*
 * Steps a computer player's builder by hand and checks what it leaves behind: the job's state and
 * attempts, its search rectangle, its failure marks and the commands it pushed. Most builder tests
 * start a job, or put one straight into a later state, and then call Tick once for each step under
 * test. Pushed empties the queue without executing it, so a plan changes the map only where
 * Execute is called. The road tests skip the builder: they draw a small map and call AiPlanner
 * directly.
 */
#include "tests/world/players/ai_fixture.h"

#include "world/map/area_list.h"
#include "world/players/ai_planner.h"
#include "world/players/ai_world.h"

namespace {

constexpr uint8_t kOrdinary = 7;
constexpr uint8_t kFarm = 8;

struct Spot {
    int x, y;
    bool operator==(const Spot&) const = default;
};

// Keeps the order in which the commands were pushed, so a comparison with an expected list also
// checks the order of the pieces. Code 29 carries x, y and the plan kind in its first three
// arguments.
std::vector<Spot> Spots(const std::vector<Command>& commands, uint8_t planKind)
{
    std::vector<Spot> out;
    for (const Command& c : commands)
        if (c.code == 29 && c.arg[2] == planKind) out.push_back({int(c.arg[0]), int(c.arg[1])});
    return out;
}

}  // namespace

class AiBuilderTest : public AiWorld {
protected:
    void SetUp() override
    {
        AiWorld::SetUp();
        // The tests count on the start tile being open for fields and houses. A failed assertion
        // here keeps the test body from running on unsuitable ground.
        ASSERT_TRUE(map->Tile(30, 12)->passability & Passability::kFieldGround);
        ASSERT_TRUE(map->Tile(30, 12)->passability & Passability::kBuildingNoRoad);
    }
    // A reference into the builder, so tests can write the job's fields to put it into a later
    // state without playing the steps before.
    AiJob& job() { return ai->builder.job; }
};

TEST_F(AiBuilderTest, TheFirstPlanGoesToTheNearestCandidateAndAFarmGetsItsFrontRoadAtOnce)
{
    ASSERT_TRUE(ai->builder.StartJob(kFarm));
    ai->builder.Tick();
    // The commands are dropped here, so the map has no plan on it yet and the Search below sees
    // the same ground as the builder did.
    const std::vector<Command> pushed = Pushed();
    const std::vector<Spot> house = Spots(pushed, PlanKind::kHouse);
    ASSERT_EQ(house.size(), 1u);
    // The house plan must come before its road pieces; its fourth argument is the house type. The
    // unary plus turns the byte into an int, which prints as a number on failure.
    EXPECT_EQ(+pushed[0].arg[3], kFarm);
    EXPECT_EQ(+job().state, uint32_t(AiJobState::kPlanPushed));
    const std::vector<AiPlanner::Site> sites = AiPlanner::Search(job());
    ASSERT_FALSE(sites.empty());
    uint32_t nearest = 1000;
    for (const AiPlanner::Site& s : sites) nearest = std::min(nearest, ai_world::Distance(kStartX, kStartY, s.x, s.y));
    EXPECT_EQ(ai_world::Distance(kStartX, kStartY, house[0].x, house[0].y), nearest);
    std::vector<Spot> front;
    // Runs from two tiles left of the plan point to three right of it. A house at (30, 12) would
    // get (28, 13) to (33, 13), pushed from left to right.
    for (int dx = -2; dx <= 3; ++dx) front.push_back({house[0].x + dx, house[0].y + 1});
    EXPECT_EQ(Spots(pushed, PlanKind::kRoad), front) << "six road pieces on the row below, in the same step";
}

TEST_F(AiBuilderTest, ARefusedPlanSearchesTheSquareShiftedByEighteenTimesTheNextEntry)
{
    ai->builder.StartJob(kOrdinary);
    ai->builder.Tick();
    std::vector<Command> queued;
    // Reads the queue in place instead of calling Pushed, which would drop the command that
    // Execute has to run below.
    for (uint16_t i = 0; i < queue.mainCount(); ++i) queued.push_back(queue.main(i));
    const std::vector<Spot> first = Spots(queued, PlanKind::kHouse);
    ASSERT_EQ(first.size(), 1u);
    // The site is hidden from the player before the plan is executed: the executor refuses.
    map->Tile(uint8_t(first[0].x), uint8_t(first[0].y))->revealed = 0;
    Execute();
    // The refusal reaches the job during execution, without a builder step: it is back to
    // searching and has counted one attempt, which selects entry 1 for the next search.
    EXPECT_EQ(+job().state, uint32_t(AiJobState::kSearching));
    EXPECT_EQ(+job().attempts, 1);
    ai->builder.Tick();
    // Entry 1 is (1, 0): the 25 x 25 square around (30 + 18, 12).
    EXPECT_EQ(+job().rect[0], 36);
    // The right and bottom edges are exclusive. The columns run from 48 - 12 = 36 up to 48 + 13 =
    // 61 and the rows from 12 - 12 = 0 up to 12 + 13 = 25.
    EXPECT_EQ(+job().rect[2], 61);
    EXPECT_EQ(+job().rect[1], 0);
    EXPECT_EQ(+job().rect[3], 25);
    const std::vector<Spot> second = Spots(Pushed(), PlanKind::kHouse);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_GE(second[0].x, 36);
}

TEST_F(AiBuilderTest, ATypeWithNoSiteFailsAfterSeventySixSearchesForTheRestOfTheGame)
{
    // With an owner on every tile no candidate is left anywhere, so each search comes back empty
    // whichever square it covers.
    for (uint32_t i = 0; i < uint32_t(town::kSize) * town::kSize; ++i) map->TileAt(i)->overlayOwner = kAi;
    ai->builder.StartJob(kOrdinary);
    // One step makes one search. After 75 of them the job still runs with attempts at 75, and the
    // next step is the one that gives up.
    for (int step = 0; step < 75; ++step) ai->builder.Tick();
    EXPECT_TRUE(job().Running());
    EXPECT_EQ(+job().attempts, 75);
    ai->builder.Tick();
    EXPECT_FALSE(job().Running());
    EXPECT_EQ(+ai->builder.failed[kOrdinary], 70);
    EXPECT_TRUE(Pushed().empty());
    ai->header.buildOrder = 9;  // the order's entry is type 7
    // Type 7 is marked as failed, so its place in the order yields nothing. No house is finished
    // in the statistics, so the scan of the order stops at its very first entry.
    EXPECT_EQ(+ai->ChooseHouse(), Ai::kBuildOrder[0]) << "rule b waits, rule c goes on";
}

TEST_F(AiBuilderTest, WithNoOwnHouseNearTheJobGivesUpAtOnceAndRemovesItsPlan)
{
    ai->builder.StartJob(kOrdinary);
    // The plan goes into the pool directly and the job gets its id, as if the command had been
    // executed. This gives the job something to remove when it fails.
    const uint16_t plan = plans.Add(kAi, 50, 12, PlanKind::kHouse, kOrdinary);
    ASSERT_NE(plan, kNoPlan);
    job().state = AiJobState::kPlanAccepted;
    job().siteX = 50;
    job().siteY = 12;
    job().plan = plan;
    Place(HouseKind::kStorehouse, 10, kAi);  // 31 tiles off
    ai->builder.Tick();
    EXPECT_FALSE(job().Running());
    // One step is enough here: the failure mark is set without the repeated searches that a
    // missing site costs.
    EXPECT_EQ(+ai->builder.failed[kOrdinary], 70);
    EXPECT_EQ(plans.GetUsed(plan), nullptr);
}

TEST_F(AiBuilderTest, TheRoadOfAnAcceptedPlanIsWaitedForThenTheJobWaitsForItsHouse)
{
    Place(HouseKind::kStorehouse, 30, kAi);  // entrance (30, 21) on the road
    ai->builder.StartJob(kOrdinary);
    // Skips the search and the plan command, so the next step goes straight to connecting the
    // site. Its plan point (34, 16) has its entrance one row below, at (34, 17).
    job().state = AiJobState::kPlanAccepted;
    job().siteX = 34;
    job().siteY = 16;
    ai->builder.Tick();
    EXPECT_EQ(+job().state, uint32_t(AiJobState::kWaitingForRoad));
    EXPECT_EQ(+ai->builder.waitFlag, 1u);
    const std::vector<Spot> road = Spots(Pushed(), PlanKind::kRoad);
    // Along the road row as far as it goes, then up to the site's entrance: from the target back.
    EXPECT_EQ(road, (std::vector<Spot>{{34, 20}, {34, 19}, {34, 18}, {34, 17}}));
    // The job remembers how many pieces it asked for, four here, and the wait below ends once that
    // many have been reported.
    EXPECT_EQ(+job().roadsPlanned, road.size());
    // Stands in for the events of the finished road pieces, one for each of the four. The state is
    // checked only after the next Tick.
    for (size_t i = 0; i < road.size(); ++i) ai->builder.OnHouseEvent(PlanKind::kRoad, true, uint16_t(i));
    ai->builder.Tick();
    EXPECT_EQ(+job().state, uint32_t(AiJobState::kFields));
    // An ordinary type has no fields to plan, so the field state takes a single step.
    ai->builder.Tick();
    EXPECT_EQ(+job().state, uint32_t(AiJobState::kWaitingForHouse));
}

TEST_F(AiBuilderTest, UndoOfAJobThatMadeASiteDestroysItWithoutARestart)
{
    const uint16_t site = Site(40, kAi);
    ai->builder.StartJob(town::kSiteType);
    job().state = AiJobState::kWaitingForHouse;
    job().attempts = 3;
    // Undo finds the site through this id. It destroys the house and clears the id, but leaves
    // state and attempts alone.
    job().house = site;
    job().Undo();
    EXPECT_EQ(+houses.GetUsed(site), nullptr);
    EXPECT_EQ(+job().house, kNoHouse);
    EXPECT_EQ(+job().attempts, 3) << "not restarted";
    EXPECT_EQ(+job().state, uint32_t(AiJobState::kWaitingForHouse));
}

TEST_F(AiBuilderTest, UpkeepSwitchesRepairOnAndDemolishesExhaustedHousesWithEmptyOutputs)
{
    const uint16_t working = Place(kOrdinary, 10, kAi);
    const uint16_t exhausted = Place(kOrdinary, 20, kAi);
    const uint16_t stocked = Place(kOrdinary, 30, kAi);
    const uint16_t store = Place(HouseKind::kStorehouse, 40, kAi);
    // All repair flags are set first and one is cleared again, so exactly one house needs command
    // 1.
    for (uint16_t id : {working, exhausted, stocked, store}) houses.Get(id)->repair = 1;
    houses.Get(working)->repair = 0;
    // Three houses are exhausted but only one may go: the second still holds a ware in its output
    // and the third is a storehouse.
    for (uint16_t id : {exhausted, stocked, store}) houses.Get(id)->SetState(HouseState::kExhausted);
    houses.Get(stocked)->wares.outputStock[0] = 1;  // type 7 makes ware 2 in slot 0
    ai->builder.CheckHouses();
    const std::vector<Command> pushed = Pushed();
    ASSERT_EQ(WithCode(pushed, 1).size(), 1u);
    EXPECT_EQ(+WithCode(pushed, 1)[0].arg[0], working);
    ASSERT_EQ(WithCode(pushed, 16).size(), 1u);
    EXPECT_EQ(+WithCode(pushed, 16)[0].arg[0], exhausted);
}

TEST_F(AiBuilderTest, QuarriesAndMinesSearchTheNthNearestAreaOfTheirKindWidened)
{
    AreaList& areas = *map->Areas();
    areas.Add(28, 10, 32, 14, AreaType::kStone);  // nearest stone
    areas.Add(40, 30, 44, 34, AreaType::kStone);
    areas.Add(20, 40, 24, 43, AreaType::kOre2);
    ai->builder.StartJob(14);
    // Index 1 asks for the second nearest area. The first stone area surrounds the start, so the
    // one at (40, 30) is taken.
    job().areaIndex = 1;
    AiPlanner::RunJob(job());
    // Stone areas are widened by 3 to the left and right, 0 at the top and 5 at the bottom: 40 - 3
    // = 37, 30, 44 + 3 = 47 and 34 + 5 = 39.
    EXPECT_EQ(+job().rect[0], 37);
    EXPECT_EQ(+job().rect[1], 30);
    EXPECT_EQ(+job().rect[2], 47);
    EXPECT_EQ(+job().rect[3], 39);
    ai->builder.job.Init(kAi, 4, kStartX, kStartY);
    AiPlanner::RunJob(job());
    // This kind is widened less: 20 - 1 = 19, 24 + 1 = 25 and 43 + 4 = 47.
    EXPECT_EQ(+job().rect[0], 19);
    EXPECT_EQ(+job().rect[2], 25);
    EXPECT_EQ(+job().rect[3], 47);
    ai->builder.job.Init(kAi, 5, kStartX, kStartY);
    EXPECT_EQ(AiPlanner::RunJob(job()), 3) << "no area of the first ore";
    ai->builder.Tick();
    // Without an area there is nothing to try again, so a single step marks the type as failed.
    EXPECT_EQ(+ai->builder.failed[5], 70);
}

// Roads on ASCII maps: '.' open ground, '=' road, '#' an overlay, 'h' a house plan of the player.
class PlanRoadTest : public AiBuilderTest {
protected:
    static constexpr int kLeft = 8, kTop = 26;

    // Only the three listed characters change a tile. All others, such as the S and T that mark
    // the ends of a way, leave it as it was, so drawing '.' does not erase an earlier drawing.
    // Rows may be short or empty.
    void Draw(const std::vector<std::string>& rows)
    {
        for (size_t y = 0; y < rows.size(); ++y) {
            for (size_t x = 0; x < rows[y].size(); ++x) {
                Tile& t = *map->Tile(uint8_t(kLeft + x), uint8_t(kTop + y));
                switch (rows[y][x]) {
                case '=': t.SetRoadPiece(1, 0); break;
                case '#': t.SetOverlayKind(Overlay::kField); break;
                case 'h': t.SetPlanKind(kAi, PlanKind::kHouse); break;
                default: break;
                }
            }
        }
    }
    // Takes coordinates relative to the drawing and returns the number of pieces pushed, or
    // kNoRoad.
    uint16_t Road(int fromX, int fromY, int toX, int toY)
    {
        return AiPlanner::PlanRoad(kAi, uint8_t(kLeft + fromX), uint8_t(kTop + fromY), uint8_t(kLeft + toX),
                                   uint8_t(kTop + toY));
    }
    // Shifts the pieces back to drawing coordinates. Like Pushed it empties the queue, so a second
    // call sees only newer commands.
    std::vector<Spot> PushedRoad()
    {
        std::vector<Spot> out;
        for (Spot s : Spots(Pushed(), PlanKind::kRoad)) out.push_back({s.x - kLeft, s.y - kTop});
        return out;
    }
};

TEST_F(PlanRoadTest, AStraightWayIsPlannedFromTheTargetBackToTheStart)
{
    EXPECT_EQ(Road(0, 2, 3, 2), 4);
    EXPECT_EQ(PushedRoad(), (std::vector<Spot>{{3, 2}, {2, 2}, {1, 2}, {0, 2}}));
}

TEST_F(PlanRoadTest, RoadsArePreferredAndOnlyMissingPiecesArePushed)
{
    Draw({"....",
          "....",
          "S...",
          "=...",
          "==T."});
    // The way over the road at (0, 3), (0, 4) and (1, 4) lacks only its two ends, hence 2 and not
    // 5.
    EXPECT_EQ(Road(0, 2, 2, 4), 2);
    EXPECT_EQ(PushedRoad(), (std::vector<Spot>{{2, 4}, {0, 2}}));
}

TEST_F(PlanRoadTest, OverlaysAndOwnHousePlansAreRefusedAndTheWaveStopsAtItsLevelLimit)
{
    EXPECT_EQ(Road(7, 2, 7, 4), 3) << "open ground";
    // Drops the three pieces of the open way, which would otherwise spoil the check for an empty
    // queue below.
    Pushed();
    for (const char* wall : {"###############", "hhhhhhhhhhhhhhh"}) {
        Draw({"", "", "", wall});
        // Round the wall is longer than the levels allowed for a distance of 1.
        EXPECT_EQ(Road(7, 2, 7, 4), AiPlanner::kNoRoad) << wall;
        EXPECT_TRUE(Pushed().empty());
        // Draw cannot erase, so the wall is taken down by hand. Both kinds of obstacle are cleared
        // because either may be standing.
        for (int x = 0; x < 15; ++x) {
            Tile& t = *map->Tile(uint8_t(kLeft + x), uint8_t(kTop + 3));
            t.SetOverlayKind(0);
            t.ClearPlanKind(kAi);
        }
    }
    Draw({"", "", "", "#######.#######"});
    EXPECT_EQ(Road(7, 2, 7, 4), 3) << "through the gap";
}

TEST_F(PlanRoadTest, ConnectingNeedsAnOwnHouseWithinTwenty)
{
    // Having no house to connect to gives a result of its own, distinct from the kNoRoad of a
    // blocked way.
    EXPECT_EQ(AiPlanner::ConnectToNearHouses(kAi, 30, 30), AiPlanner::kNoHouseNear);
    Place(HouseKind::kStorehouse, 30, kAi);  // entrance (30, 21)
    EXPECT_EQ(AiPlanner::ConnectToNearHouses(kAi, 30, 24), 3) << "(30, 24) to (30, 22); the entrance has its road";
}

// Only the 4 nearest own houses are tried, the lower id first among equals: a field on an
// entrance makes that house unreachable.
TEST_F(PlanRoadTest, ConnectingTriesTheFourNearestHousesTheLowerIdFirstOnTies)
{
    std::vector<uint16_t> ids;
    // The order of placing matters. From column 30 the houses lie 0, 8, 8, 16 and 16 columns away,
    // so 1 and 2 tie, and so do 3 and 4.
    for (uint8_t x : {30, 38, 22, 46, 14}) ids.push_back(Place(kOrdinary, x, kAi));
    auto entrance = [&](size_t i) {
        uint8_t ex, ey;
        houses.Get(ids[i])->GetEntrance(&ex, &ey);
        return Spot{ex, ey};
    };
    ASSERT_EQ(ai_world::Distance(30, 24, entrance(1).x, entrance(1).y), ai_world::Distance(30, 24, entrance(2).x, entrance(2).y));
    ASSERT_EQ(ai_world::Distance(30, 24, entrance(3).x, entrance(3).y), ai_world::Distance(30, 24, entrance(4).x, entrance(4).y));
    // The fifth house is within the range of twenty, so only the limit of four can keep it out.
    ASSERT_LT(ai_world::Distance(30, 24, entrance(4).x, entrance(4).y), 21u);
    auto block = [&](size_t i) { map->Tile(uint8_t(entrance(i).x), uint8_t(entrance(i).y))->SetOverlayKind(Overlay::kField); };
    // Pieces come from the target back: the first one lies on the way to the house chosen, not to
    // the other one.
    auto roadLeadsTo = [&](size_t i, size_t other) {
        const std::vector<Spot> road = Spots(Pushed(), PlanKind::kRoad);
        if (road.empty()) return false;
        auto far = [&](size_t h) { return std::abs(road[0].x - entrance(h).x) + std::abs(road[0].y - entrance(h).y); };
        return far(i) < far(other);
    };
    Pushed();
    // With the three nearest unreachable, the fourth place decides, and houses 3 and 4 compete for
    // it.
    for (size_t i = 0; i < 3; ++i) block(i);
    ASSERT_NE(AiPlanner::ConnectToNearHouses(kAi, 30, 24), AiPlanner::kNoRoad);
    EXPECT_TRUE(roadLeadsTo(3, 4)) << "of the two equally far houses the one placed first is kept";
    block(3);
    EXPECT_EQ(AiPlanner::ConnectToNearHouses(kAi, 30, 24), AiPlanner::kNoRoad) << "the fifth nearest is never tried";
    EXPECT_TRUE(Pushed().empty());
    // The order is now 1, 2, 3, 4. The first three are still blocked, so the road must lead to
    // house 4.
    houses.Destroy(ids[0]);
    ASSERT_NE(AiPlanner::ConnectToNearHouses(kAi, 30, 24), AiPlanner::kNoRoad);
    EXPECT_TRUE(roadLeadsTo(4, 3)) << "with one house fewer it is among the four";
}
