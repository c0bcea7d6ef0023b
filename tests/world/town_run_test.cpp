// The generated valley town runs 5000 ticks of the session with the world checked after every
// tick; the builders turn its plans into houses that produce.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/shell/sprite_host.h"
#include "platform/os/clock.h"
#include "tests/world/world_invariants.h"
#include "world/houses/transport_job_pool.h"
#include "world/players/ware_tally.h"
#include "world/session/game_session.h"

namespace {

// Counts the finished houses of the player.
int FinishedHouses(uint8_t player)
{
    int n = 0;
    // Goes up to the capacity rather than the count, because used records can lie behind free
    // ones; GetUsed gives null for the free ones.
    for (uint32_t i = 0; i < g_housePool->pool().capacity(); ++i) {
        const House* h = g_housePool->GetUsed(uint16_t(i));
        if (h && h->owner == player && h->IsFinished()) ++n;
    }
    return n;
}

// The ids taken before the run tell old houses from new ones afterwards. A new house that reuses
// an old id counts as old.
std::vector<uint16_t> HouseIds()
{
    std::vector<uint16_t> ids;
    for (uint32_t i = 0; i < g_housePool->pool().capacity(); ++i) {
        if (g_housePool->GetUsed(uint16_t(i))) ids.push_back(uint16_t(i));
    }
    return ids;
}

class TownRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a null buffer getcwd allocates the result, so it is copied into the string and then
        // freed.
        char* here = getcwd(nullptr, 0);
        previous = here ? here : ".";
        free(here);
        // The save is named by a relative path, so the test data folder has to be the current one.
        ASSERT_EQ(chdir(HM_TEST_DATA_DIR), 0);
        g_session->SetHost(&host);
    }
    void TearDown() override
    {
        g_session->Shutdown();
        // The session lets go of the host before the fixture, which owns it, is destroyed.
        g_session->SetHost(nullptr);
        EXPECT_EQ(chdir(previous.c_str()), 0);
    }
    std::string previous;
    SpriteHost host;
    // Time moves only through Advance, which keeps the run independent of the machine's speed.
    os::VirtualClock clock{0, os::VirtualClock::Mode::Manual};
    os::ScopedClock scoped{clock};
};

}  // namespace

TEST_F(TownRun, ValleyTownRunsUnderTheCheckerAndItsPlansBecomeProducingHouses)
{
    ASSERT_TRUE(g_session->Start(kModeLoaded, 0));
    ASSERT_TRUE(g_session->LoadFromFile("data\\save\\game100.sav"));
    const int before = FinishedHouses(0);
    const std::vector<uint16_t> oldHouses = HouseIds();
    const uint32_t plansBefore = g_planPool->pool().count();
    ASSERT_GT(plansBefore, 0u);
    while (g_session->tick() < 5000) {
        clock.Advance(100);
        ASSERT_EQ(g_session->Run(), GameSession::kGoOn);
        const std::string broken = invariants::Check();
        // Stops at the first broken pass, so the reported tick is where the damage appeared and
        // not a later consequence.
        ASSERT_EQ(broken, "") << "tick " << g_session->tick();
    }
    EXPECT_GT(FinishedHouses(0), before) << "plans became houses";
    int staffed = 0;
    for (uint16_t id : HouseIds()) {
        const House& h = *g_housePool->Get(id);
        if (std::find(oldHouses.begin(), oldHouses.end(), id) != oldHouses.end() || !h.IsFinished()) continue;
        // Needs a worker inside as well as the state; the comparison relies on the working states
        // being ordered from kWorking upwards.
        staffed += h.workerInside && h.state >= HouseState::kWorking ? 1 : 0;
    }
    EXPECT_GT(staffed, 0) << "a new house has its worker and works";
    EXPECT_LT(g_planPool->pool().count(), plansBefore);
    EXPECT_GT(g_wareTally->ProducedBy(0), 0u);
    EXPECT_GT(g_wareTally->DeliveredBy(0), 0u);
}

TEST_F(TownRun, CarriersAreDispatchedOnlyAtTickFiveOfTen)
{
    ASSERT_TRUE(g_session->Start(kModeLoaded, 0));
    ASSERT_TRUE(g_session->LoadFromFile("data\\save\\game100.sav"));
    // A job the dispatch hands out is the only one that becomes "carrier assigned".
    auto assigned = [] {
        std::vector<uint16_t> taken;
        for (uint32_t i = 0; i < g_transportJobPool->pool().capacity(); ++i) {
            const TransportJob* j = g_transportJobPool->GetUsed(uint16_t(i));
            if (j && j->state == JobState::kTaken) taken.push_back(uint16_t(i));
        }
        return taken;
    };
    // Jobs already taken in the save form the baseline and do not count as dispatched.
    std::vector<uint16_t> before = assigned();
    int dispatchTicks = 0;
    while (g_session->tick() < 1500) {
        clock.Advance(100);
        ASSERT_EQ(g_session->Run(), GameSession::kGoOn);
        const std::vector<uint16_t> now = assigned();
        bool fresh = false;
        // A job is fresh if its index was not taken after the previous pass.
        for (uint16_t j : now) fresh = fresh || std::find(before.begin(), before.end(), j) == before.end();
        if (fresh) {
            // Fresh jobs may show up at ticks such as 5, 15 or 1495.
            EXPECT_EQ(g_session->tick() % 10, 5u) << "tick " << g_session->tick();
            ++dispatchTicks;
        }
        before = now;
    }
    // Without this the test would also pass if no job were ever handed out.
    EXPECT_GT(dispatchTicks, 0);
}
