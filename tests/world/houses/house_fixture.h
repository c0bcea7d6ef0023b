/*
 * Builds a complete small world around each test and takes it down again. SetUp fills the static
 * type tables, makes the map, resets the session, and then points the world's globals at pools
 * that are members of the fixture, so code under test and test body work on the same objects.
 * Tests place houses or sites, call Tick on the house pool, and read the outcome from jobs, tiles
 * or the host's trace. TearDown has to clear the globals, because the members die with the fixture
 * while the globals and static tables live on into the next test.
 */
#pragma once
// A small town world for house, store, plan and transport tests: a meadow map with a road
// along row 21, house types made here with known footprints and wares, and every pool the
// houses work with. Houses anchored on row 20 have their entrance on the road.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/world/recording_host.h"
#include "tests/world/map/terrain_fixture.h"
#include "world/core/game_random.h"
#include "world/session/game_session.h"
#include "world/units/group_pool.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/session/message_log.h"
#include "world/houses/plan_pool.h"
#include "world/players/player_stats.h"
#include "world/units/route_pool.h"
#include "world/houses/store_pool.h"
#include "world/map/terrain_editor.h"
#include "world/houses/transport_job_pool.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

namespace town {
constexpr uint8_t kSize = 64;
constexpr uint8_t kRow = 20;      // anchors
constexpr uint8_t kRoadRow = 21;  // entrances
// House types of the test town.
constexpr uint8_t kWorkshopA = 2;   // input ware 2 (and 6), output 20; worker 3
constexpr uint8_t kSiteType = 5;    // costs 1 of each material
constexpr uint8_t kProducer = 7;    // output ware 2, no worker
constexpr uint8_t kWorkshopB = 10;  // input ware 2, output 16; worker 3
constexpr uint8_t kStorehouse = 11;
constexpr uint8_t kFarm = 16;       // animal farm, no worker
constexpr uint8_t kBarracks = 21;   // worker 13
constexpr uint8_t kInn = 27;        // inputs 8, 10, 13, 27
constexpr uint8_t kWeaponMaker = 19;  // output ware 20, no worker
}  // namespace town

class HouseWorld : public ::testing::Test {
protected:
    // A derived fixture calls this first and then adds its own houses. The capacities are read
    // here, so a smaller pool has to be asked for before this runs.
    void SetUp() override
    {
        InstallTestGround();
        UnitTypes::StaticInit();
        for (uint8_t t = 0; t < UnitTypes::kTypes; ++t) {
            UnitTypes::Edit(t)->hitPoints = 20;
            UnitTypes::Edit(t)->speed = 32;
        }
        // Types come before houses: placing a house needs its footprint and entrance.
        MakeHouseTypes();
        MakeMap();
        g_session->Reset();
        g_session->SetHost(&host);
        g_session->SetPlayerCount(2);
        g_session->SetLocalPlayer(0);
        for (uint8_t p = 0; p < 2; ++p) g_session->player(p).present = 1;
        messages.Init(MessageLog::kSessionCapacity);
        g_messageLog = &messages;
        // A fixed seed gives each test the same random sequence, whatever ran before it.
        random = std::make_unique<GameRandom>(GameRandom::kWorldSeed);
        g_gameRandom = random.get();
        // A fatal failure here leaves SetUp before the pool globals are set; TearDown still runs
        // and copes with that, since it only assigns null to them.
        ASSERT_TRUE(units.Init());
        ASSERT_TRUE(routes.Init());
        ASSERT_TRUE(groups.Init());
        ASSERT_TRUE(houses.Init(houseCapacity));
        ASSERT_TRUE(stores.Init(storeCapacity));
        ASSERT_TRUE(jobs.Init(jobCapacity));
        ASSERT_TRUE(plans.Init(planCapacity));
        g_unitPool = &units;
        g_routePool = &routes;
        g_groupPool = &groups;
        g_housePool = &houses;
        g_storePool = &stores;
        g_transportJobPool = &jobs;
        g_planPool = &plans;
        g_playerStats = &stats;
        // Drops what the setup itself made the host record, so that a test sees only the calls it
        // causes.
        host.trace.clear();
    }

    void TearDown() override
    {
        // SetUp does not set this one, but a test may have pointed it at the editor member.
        g_terrainEditor = nullptr;
        g_unitPool = nullptr;
        g_routePool = nullptr;
        g_groupPool = nullptr;
        g_housePool = nullptr;
        g_storePool = nullptr;
        g_transportJobPool = nullptr;
        g_planPool = nullptr;
        g_playerStats = nullptr;
        g_gameRandom = nullptr;
        g_messageLog = nullptr;
        messages.Free();
        g_terrainMap = nullptr;
        g_mapCursor = nullptr;
        // The host is a member too, so the session must let go of it before the fixture is
        // destroyed.
        g_session->SetHost(nullptr);
        g_session->Reset();
        // These tables are static and were edited for the test town; tests that run later in the
        // same process expect the plain ones.
        HouseTypes::StaticInit();
        UnitTypes::StaticInit();
        MapElementTable::StaticInit();
        TerrainPatterns::Clear();
    }

    // Gives each type id the same plain house first and then sets wares and workers for the few
    // types the tests use. A type not named below therefore still has a valid footprint, costs one
    // of each material, and has no worker and no wares.
    static void MakeHouseTypes()
    {
        HouseTypes::StaticInit();
        for (uint8_t id = 0; id < HouseTypes::kTypes; ++id) {
            HouseType& t = *HouseTypes::Edit(id);
            // A 3 x 3 block with the anchor at its bottom middle; entrance right below it.
            for (int cy = 3; cy <= 5; ++cy) {
                // With the anchor at cell (5, 5), a house at x = 20 covers columns 19 to 21 and
                // rows 18 to 20, so neighbours need anchors at least three columns apart.
                for (int cx = 4; cx <= 6; ++cx) t.footprint[cy * Footprint::kSize + cx] = Footprint::kHouse;
            }
            t.entranceX = 0;
            t.entranceY = 0;
            t.maxHitPoints = 100;
            t.restTime = 6;
            t.workTime = 4;
            t.buildCost[0] = 1;
            t.buildCost[1] = 1;
            t.workerType = HouseType::kNoWorker;
            // Each slot must be marked empty explicitly, because 0 would read as a ware number.
            for (int i = 0; i < 4; ++i) t.inputs[i] = t.outputs[i] = HouseType::kNoWare;
        }
        HouseTypes::Edit(town::kWorkshopA)->inputs[0] = 2;
        HouseTypes::Edit(town::kWorkshopA)->inputs[1] = 6;
        HouseTypes::Edit(town::kWorkshopA)->outputs[0] = 20;
        HouseTypes::Edit(town::kWorkshopA)->workerType = 3;
        HouseTypes::Edit(town::kWorkshopB)->inputs[0] = 2;
        HouseTypes::Edit(town::kWorkshopB)->outputs[0] = 16;
        HouseTypes::Edit(town::kWorkshopB)->workerType = 3;
        HouseTypes::Edit(town::kProducer)->outputs[0] = 2;
        HouseTypes::Edit(town::kWeaponMaker)->outputs[0] = 20;
        HouseTypes::Edit(town::kBarracks)->workerType = 13;
        HouseType& inn = *HouseTypes::Edit(town::kInn);
        inn.inputs[0] = 8;
        inn.inputs[1] = 10;
        inn.inputs[2] = 13;
        inn.inputs[3] = 27;
    }

    void MakeMap()
    {
        map = std::make_unique<TerrainMap>();
        ASSERT_EQ(map->Create(town::kSize, town::kSize, 0), 1);
        for (uint32_t i = 0; i < uint32_t(town::kSize) * town::kSize; ++i) {
            Tile* t = map->TileAt(i);
            t->terrain = testground::kMeadow;
            // One bit for each of the two players, so neither is held back by unexplored ground.
            t->revealed = 0x03;
        }
        // The road runs from x = 1 to x = 61 and leaves the map's edge columns free.
        for (uint8_t x = 1; x + 2 < town::kSize; ++x) map->Tile(x, town::kRoadRow)->SetRoadPiece(1, 0);
        // Derived tile data such as passability depends on the terrain and road set above, so this
        // has to come after both.
        map->RecomputeAll();
        g_terrainMap = map.get();
        cursor = MapCursor(town::kSize, town::kSize, 0, 0);
        g_mapCursor = &cursor;
    }

    // A finished house on row 20.
    uint16_t Place(uint8_t type, uint8_t x, uint8_t owner = 0)
    {
        const uint16_t id = houses.PlaceHouse(x, town::kRow, type, owner);
        EXPECT_NE(id, kNoHouse) << "type " << +type << " at " << +x;
        return id;
    }

    // A site under construction on row 20 (state 1), with an image when asked.
    uint16_t Site(uint8_t x, uint8_t owner = 0, int imageWidth = 0, int imageHeight = 0)
    {
        // Takes a bare record instead of using PlaceHouse, which would give a finished house; the
        // state and build step are then set by hand.
        const uint16_t id = houses.Alloc(x, town::kRow, town::kSiteType, owner);
        EXPECT_NE(id, kNoHouse);
        if (id == kNoHouse) return id;
        House& h = *houses.Get(id);
        h.SetState(HouseState::kBuilding);
        h.site.buildStep = 1;
        // The offsets centre the image on its origin and stand it on top: 20 x 16 gets (-10, -16).
        if (imageWidth > 0) houses.CreateSiteImage(id, imageWidth, imageHeight, -imageWidth / 2, -imageHeight);
        return id;
    }

    Store* StoreOf(uint16_t house) { return houses.Get(house)->GetStore(); }

    // The jobs in use, in id order.
    std::vector<TransportJob> Jobs()
    {
        // The jobs are copied, so the list is a snapshot that a later Tick does not change. Free
        // slots give null and are skipped.
        std::vector<TransportJob> out;
        for (uint32_t i = 0; i < jobs.pool().capacity(); ++i) {
            if (TransportJob* j = jobs.GetUsed(uint16_t(i))) out.push_back(*j);
        }
        return out;
    }

    std::vector<TransportJob> Deliveries()
    {
        std::vector<TransportJob> out;
        for (const TransportJob& j : Jobs()) {
            if (j.kind == JobKind::kDelivery) out.push_back(j);
        }
        return out;
    }

    // Tiles of the 10 x 10 square above and at row 20 around x that pass the test; the road row
    // is left out. A footprint lies inside it.
    template <typename Pred>
    int CountAround(uint8_t x, Pred pred) const
    {
        // Covers columns x - 5 to x + 4 and rows 11 to 20; x = 18 looks at columns 13 to 22.
        // Columns left of the map are skipped, but the right side is not checked, so x should be
        // at most 59 on this 64 wide map.
        int n = 0;
        for (int y = kRowTop; y <= town::kRow; ++y) {
            for (int tx = int(x) - 5; tx < int(x) + 5; ++tx) {
                if (tx >= 0 && pred(*map->Tile(uint8_t(tx), uint8_t(y)))) ++n;
            }
        }
        return n;
    }
    static constexpr int kRowTop = town::kRow - 9;
    // Only the low four bits of the decal tell its kind: 0x14 counts as rubble just like 0x04.
    static bool IsRubble(const Tile& t) { return (t.decal & 0x0F) == 4 || (t.decal & 0x0F) == 6; }
    static bool IsHouse(const Tile& t) { return t.IsHouseTile(); }
    static bool IsSiteGround(const Tile& t) { return t.OverlayKind() == Overlay::kSiteGround; }

    // The whole line has to match, not a part of it, and its position in the trace does not
    // matter.
    bool Traced(const std::string& line) const
    {
        for (const std::string& l : host.trace) {
            if (l == line) return true;
        }
        return false;
    }

    // Defaults that a derived fixture may lower to test full pools.
    uint32_t houseCapacity = HousePool::kCapacity;
    uint32_t storeCapacity = StorePool::kCapacity;
    uint32_t jobCapacity = TransportJobPool::kCapacity;
    uint32_t planCapacity = PlanPool::kCapacity;

    RecordingHost host;
    MessageLog messages;
    std::unique_ptr<GameRandom> random;
    std::unique_ptr<TerrainMap> map;
    MapCursor cursor;
    UnitPool units;
    RoutePool routes;
    GroupPool groups;
    HousePool houses;
    StorePool stores;
    TransportJobPool jobs;
    PlanPool plans;
    PlayerStats stats;
    TerrainEditor editor;  // in g_terrainEditor only where a test asks for it
};
