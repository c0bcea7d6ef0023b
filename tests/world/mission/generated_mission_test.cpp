/*
 * Loads mission files into a running world and checks what stands there afterwards: houses,
 * stores, groups, goals and players. A test first starts the session, then lets the mission loader
 * build the world in the global pools, and reads those pools back through the two helpers. Network
 * tests also fill the LAN slot table beforehand, because the slots decide which towns are built
 * and for whom. One test goes further and plays a mission pass by pass until it is won.
 */
#include "tests/world/mission/mission_world_fixture.h"

#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/store_pool.h"
#include "world/map/map_search.h"
#include "world/map/terrain_map.h"
#include "world/players/player_stats.h"
#include "world/session/lan_slot_table.h"
#include "world/units/group_pool.h"
#include "world/session/message_log.h"

#include <algorithm>

#include <array>
#include <string>
#include <vector>

namespace {

struct PlayerWorld {
    int houses = 0;
    int stores = 0;
    int groups = 0;
    int goals = 0;
};

PlayerWorld WorldOf(uint8_t p)
{
    // Houses still under construction are left out. Groups come from the pool's own counter, while
    // houses and stores are counted by walking all slots, which skips unused ones.
    PlayerWorld w;
    for (uint16_t i = 0; i < HousePool::kCapacity; ++i)
        if (const House* h = g_housePool->GetUsed(i); h && h->owner == p && h->IsFinished()) ++w.houses;
    for (uint16_t i = 0; i < StorePool::kCapacity; ++i)
        if (const Store* s = g_storePool->GetUsed(i); s && s->owner == p) ++w.stores;
    w.groups = g_groupPool->groupCount[p];
    for (const Goal& g : g_session->player(p).goals) w.goals += g.type != kGoalEmpty;
    return w;
}

// The tile of the player's first storehouse, or (-1, -1).
std::pair<int, int> StoreOf(uint8_t p)
{
    // The lowest pool index wins, so the answer is stable for a player with several stores. A
    // store whose house is not in use is passed over, and the position is the house's own tile,
    // not its entrance.
    for (uint16_t i = 0; i < StorePool::kCapacity; ++i)
        if (const Store* s = g_storePool->GetUsed(i); s && s->owner == p)
            if (const House* h = g_housePool->GetUsed(s->house)) return {h->x, h->y};
    return {-1, -1};
}

}  // namespace

class GeneratedMission : public MissionWorld {};

TEST_F(GeneratedMission, EachMissionLoadsIntoTheWorldOfItsPlan)
{
    struct Expect {
        uint8_t player;
        PlayerWorld world;
    };
    struct Case {
        uint32_t mission;
        // The player count is the highest player number plus one, not the number present: mission
        // 2 has players 0 and 2 and a count of 3. The present players are therefore counted
        // separately below.
        int playerCount;
        std::vector<Expect> players;  // every present player
        uint16_t timber;              // in player 0's first store
    };
    const Case cases[] = {
        {0, 1, {{0, {1, 1, 0, 2}}}, 40},
        {1, 1, {{0, {5, 1, 1, 2}}}, 40},
        {2, 3, {{0, {4, 2, 1, 3}}, {2, {4, 1, 1, 0}}}, 40},
        {3, 6, {{0, {4, 1, 1, 3}}, {2, {4, 1, 1, 0}}, {4, {1, 1, 0, 0}}, {5, {1, 1, 1, 0}}}, 40},
        {4, 2, {{0, {0, 0, 3, 2}}, {1, {0, 0, 3, 0}}}, 0},
        {5, 2, {{0, {0, 0, 3, 2}}, {1, {3, 1, 0, 0}}}, 0},
        {109, 4, {{0, {5, 1, 1, 2}}, {3, {3, 1, 1, 0}}}, 40},
    };
    // All missions run in the same session, so houses or goals left from the previous one would
    // upset the exact counts of the next.
    for (const Case& c : cases) {
        ASSERT_TRUE(g_session->Start(kModeSingle, c.mission));
        ASSERT_TRUE(g_missionLoader->LoadFile(MissionLoader::SinglePlayerFile(c.mission).c_str())) << c.mission;
        EXPECT_EQ(g_session->playerCount(), c.playerCount) << c.mission;
        int present = 0;
        for (uint8_t p = 0; p < kMaxPlayers; ++p) present += g_session->player(p).present != 0;
        EXPECT_EQ(present, int(c.players.size())) << c.mission;
        for (const Expect& e : c.players) {
            EXPECT_NE(uint32_t(g_session->player(e.player).present), 0u) << c.mission << " player " << int(e.player);
            const PlayerWorld w = WorldOf(e.player);
            EXPECT_EQ(w.houses, e.world.houses) << c.mission << " player " << int(e.player);
            EXPECT_EQ(w.stores, e.world.stores) << c.mission << " player " << int(e.player);
            EXPECT_EQ(w.groups, e.world.groups) << c.mission << " player " << int(e.player);
            EXPECT_EQ(w.goals, e.world.goals) << c.mission << " player " << int(e.player);
        }
        const Store* first = nullptr;
        for (uint16_t i = 0; i < StorePool::kCapacity && !first; ++i)
            if (const Store* s = g_storePool->GetUsed(i); s && s->owner == 0) first = s;
        // Missions 4 and 5 give player 0 no store at all, and the expected timber is then 0.
        EXPECT_EQ(first ? first->Stock(2) : 0, c.timber) << c.mission;
        // One pass must not already decide the mission, as could happen if its goals counted as
        // met or lost from the start.
        EXPECT_EQ(GameSession::kGoOn, Pass()) << c.mission;
    }
}

TEST_F(GeneratedMission, CampaignMissionsStandAgainstTheirComputerPlayers)
{
    std::vector<uint32_t> missions;
    for (uint32_t n = 7; n <= 20; ++n) missions.push_back(n);
    for (uint32_t n = 51; n <= 56; ++n) missions.push_back(n);
    for (uint32_t n = 101; n <= 114; ++n)
        if (n != 109) missions.push_back(n);
    for (uint32_t n : missions) {
        ASSERT_TRUE(g_session->Start(kModeSingle, n));
        ASSERT_TRUE(g_missionLoader->LoadFile(MissionLoader::SinglePlayerFile(n).c_str())) << n;
        const int count = g_session->playerCount();
        EXPECT_GE(count, 2) << n;
        EXPECT_GE(WorldOf(0).stores, 1) << n;
        EXPECT_GE(WorldOf(0).goals, 2) << n;
        for (uint8_t p = 1; p < count; ++p) {
            EXPECT_NE(uint32_t(g_session->player(p).computer), 0u) << n << " player " << int(p);
            EXPECT_GE(WorldOf(p).stores, 1) << n << " player " << int(p);
        }
    }
}

class NetworkMission : public MissionWorld {
protected:
    void TearDown() override
    {
        // The slot table and the local transport id are globals, so they are reset here to keep
        // network slots out of the tests that follow.
        g_lanSlotTable = LanSlotTable{};
        g_localTransportPlayer = LanSlot::kNoPlayer;
        MissionWorld::TearDown();
    }

    // A network game of a network map with the given slots used, slot i's transport id 100 + i.
    void Load(std::initializer_list<uint8_t> used, bool chosen, const std::array<uint8_t, 6>& positions = {},
              uint32_t map = 0)
    {
        // The table is emptied first because Load runs several times in one test, and a slot used
        // by the last call must not stay in use.
        g_lanSlotTable = LanSlotTable{};
        for (uint8_t i = 0; i < 6; ++i) g_lanSlotTable.slots[i].playerId = LanSlot::kNoPlayer;
        for (uint8_t i : used) {
            LanSlot& s = g_lanSlotTable.slots[i];
            s.used = 1;
            s.playerId = 100u + i;
            s.startPosition = positions[i];
        }
        g_lanSlotTable.startPositions = chosen ? 1 : 0;
        // This is slot 2's id, so the local player is expected to be 2. A list of used slots
        // without 2 would leave no slot matching it.
        g_localTransportPlayer = 102;
        ASSERT_TRUE(g_session->Start(kModeSingle, 0));
        // Start was given the single player mode, so the mode is switched after it, and before
        // LoadFile so that the loader already sees a network game.
        g_session->image.header.mode = kModeNetwork;
        ASSERT_TRUE(g_missionLoader->LoadFile(MissionLoader::NetworkFile(map).c_str()));
    }
};

TEST_F(NetworkMission, TownsStandForExactlyTheChosenPlayersAtTheirPositions)
{
    // Every position taken, each by its own slot: where each position's town stands.
    Load({0, 1, 2, 3, 4, 5}, false);
    // Without chosen positions slot i gets position i, so this first load records where each
    // position's town stands. The later loads are compared with these tiles.
    std::array<std::pair<int, int>, 6> spot;
    for (uint8_t p = 0; p < 6; ++p) {
        spot[p] = StoreOf(p);
        ASSERT_NE(spot[p].first, -1) << int(p);
    }

    Load({0, 2, 3}, false);
    for (uint8_t p = 0; p < kMaxPlayers; ++p) {
        const bool used = p == 0 || p == 2 || p == 3;
        EXPECT_EQ(g_session->player(p).present != 0, used) << int(p);
        EXPECT_EQ(WorldOf(p).stores, used ? 1 : 0) << int(p);
        if (used) {
            EXPECT_EQ(StoreOf(p), spot[p]) << int(p);
        }
    }
    EXPECT_EQ(g_session->localPlayer(), 2) << "the slot with the transport's own id";
    EXPECT_EQ(g_missionLoader->positions[1], 255) << "free slots keep 255 after the run";

    // With chosen start positions each player gets the town of the position it chose; the
    // positions nobody chose build nothing.
    Load({0, 2, 3}, true, {5, 0, 1, 0, 0, 0});
    EXPECT_EQ(StoreOf(0), spot[5]);
    EXPECT_EQ(StoreOf(2), spot[1]);
    EXPECT_EQ(StoreOf(3), spot[0]);
    int stores = 0;
    // Counts stores of any owner, so a town built for a position nobody chose would show up here
    // as a fourth.
    for (uint16_t i = 0; i < StorePool::kCapacity; ++i) stores += g_storePool->GetUsed(i) != nullptr;
    EXPECT_EQ(stores, 3);
    EXPECT_EQ(g_session->localPlayer(), 2);
}

TEST_F(GeneratedMission, TheFirstTownIsWonByBuildingWhatEachInstructionAsks)
{
    // Each text is its own number, so the message log can be compared by id at the end.
    for (uint16_t id = 500; id <= 510; ++id) host.texts[id] = std::to_string(id);
    ASSERT_TRUE(g_session->Start(kModeSingle, 0));
    ASSERT_TRUE(g_missionLoader->LoadFile(MissionLoader::SinglePlayerFile(0).c_str()));
    const auto [sx, sy] = StoreOf(0);
    ASSERT_NE(sx, -1);
    uint8_t result = GameSession::kGoOn;
    // The tick limit ends the loop if the mission can never be won, and the result check then
    // reports the tick.
    while (result == GameSession::kGoOn && g_session->tick() < 3000) {
        result = Pass();
        // Goals are looked at only once in every 100 ticks, at 20, 120 and so on, which leaves
        // time for placed houses to be finished before more are ordered.
        if (g_session->tick() % 100 != 20) continue;
        for (const Goal& g : g_session->player(0).goals) {
            if (g.type != 0) continue;
            const uint8_t type = g.params[0];
            // For these goals the first parameter is the house type and the second how many are
            // wanted. Types that already have enough are skipped.
            if (g_playerStats->Get(0)->houses[type] >= g.params[1]) continue;
            // The player builds the house the instruction asks for.
            const HouseType* t = HouseTypes::Get(type);
            bool placed = false;
            // The search square grows from the storehouse outwards, up to 19 tiles each way, so
            // the house lands on the smallest square with a free site.
            for (int r = 0; r < 20 && !placed; ++r)
                for (int dy = -r; dy <= r && !placed; ++dy)
                    for (int dx = -r; dx <= r && !placed; ++dx) {
                        const int x = sx + dx, y = sy + dy;
                        // Both points are tested as ints before they are narrowed: -3 would turn
                        // into 253 as a uint8_t.
                        if (!g_terrainMap->InMap(x, y) || !g_terrainMap->InMap(x + t->entranceX, y + t->entranceY)) continue;
                        // The site test takes the entrance point, while PlaceHouse takes the
                        // house's own tile, so the entrance offset is added only here.
                        if (!MapSearch::CanPlaceHouse(uint8_t(x + t->entranceX), uint8_t(y + t->entranceY), type, 0,
                                                      nullptr))
                            continue;
                        placed = g_housePool->PlaceHouse(uint8_t(x), uint8_t(y), type, 0) != kNoHouse;
                    }
            ASSERT_TRUE(placed) << "house type " << int(type);
        }
    }
    EXPECT_EQ(result, GameSession::kWon) << "tick " << g_session->tick();
    std::vector<std::pair<uint32_t, std::string>> shown;
    for (uint16_t i = 0; i < g_messageLog->pool().capacity(); ++i)
        if (const char* t = g_messageLog->Text(i)) shown.emplace_back(uint32_t(g_messageLog->Get(i)->order), t);
    // Pool slots need not follow the order of display, so the messages are sorted by their order
    // number. Message 501 is expected ahead of 500.
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> texts;
    for (const auto& m : shown) texts.push_back(m.second);
    EXPECT_EQ(texts, (std::vector<std::string>{"501", "500", "502", "503", "504", "505", "506", "507", "508", "509",
                                               "510"}));
}

TEST_F(NetworkMission, EveryNetworkMapHasATownForEachOfSixPlayers)
{
    for (uint32_t map = 0; map <= 5; ++map) {
        // All six slots are used without chosen positions, so every player must get exactly one
        // store and one group on each map.
        Load({0, 1, 2, 3, 4, 5}, false, {}, map);
        EXPECT_EQ(g_session->playerCount(), 6) << map;
        for (uint8_t p = 0; p < 6; ++p) {
            EXPECT_EQ(WorldOf(p).stores, 1) << "map " << map << " player " << int(p);
            EXPECT_EQ(WorldOf(p).groups, 1) << "map " << map << " player " << int(p);
            EXPECT_EQ(WorldOf(p).goals, 0) << "network games have no goals";
        }
    }
}
