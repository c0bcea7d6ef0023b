/*
 * Saves a running six-player session and checks the bytes, the reloaded game and the refusal of
 * bad files. The fixture builds a world with two computer players, goals, messages and roaming
 * animals, then runs it so that the state is well away from a fresh start. LayoutOf recomputes
 * where each part of the file begins, which lets the tests inspect or damage one chosen field.
 * World::Hash stands for the whole world when two states are compared. A refused load has to leave
 * both the values and the objects of the running game in place.
 */
#include "tests/world/session/session_fixture.h"

#include "sys/byte_io.h"
#include "world/core/game_random.h"
#include "world/units/group_pool.h"
#include "world/houses/house_pool.h"
#include "world/houses/plan_pool.h"
#include "world/houses/store_pool.h"
#include "world/houses/transport_job_pool.h"
#include "world/session/message_log.h"
#include "world/map/pointer_tile.h"
#include "world/players/player_stats.h"
#include "world/units/route_pool.h"
#include "world/map/terrain_map.h"
#include "world/units/unit_pool.h"
#include "world/world.h"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The session image follows the four marker bytes, and the Ai blocks follow the image.
constexpr size_t kImageAt = 4;
constexpr size_t kAiAt = kImageAt + sizeof(GameSessionImage);

// Writes the part to a scratch buffer and measures it, so the offsets follow what the live objects
// hold at that moment.
template <typename Manager>
size_t SavedSize(const Manager& m)
{
    ByteWriter w;
    m.Save(w);
    return w.size();
}

void PutU32(Bytes& b, size_t at, uint32_t v)
{
    // Stores the lowest byte first: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

class SaveGameTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        g_session->SetPlayerCount(6);
        for (uint8_t p : {2, 5}) {
            g_session->player(p).present = 1;
            g_session->player(p).computer = 1;
            g_session->ai[p] = Ai::InitForMission(p);
        }
        // Only player 5 stops building, so the two Ai blocks differ and a mix-up between them
        // shows after a load.
        g_session->ai[5]->SetNoBuild();
        g_session->ai[2]->header.params.constructors = 13;
        // Animals roam and draw from the random generator, so the world moves on its own.
        for (uint8_t i = 0; i < 12; ++i) g_unitPool->Create(uint8_t(30 + i % 10), 0, uint8_t(10 + 5 * i), uint8_t(20 + i));
        g_unitPool->Create(3, 0, 40, 40);
        g_playerStats->HouseBuilt(0, 11);
        Goal g{};
        g.type = 2;
        g.victory = 1;
        g.owner = 0;
        g.textId = 520;
        g.params[1] = 0x40;
        g_session->player(0).AddGoal(g);
        g_messageLog->AddAt("first", 1, 7, 8);
        g_messageLog->Add("second", 2);
        // Record 2 is used and freed again, so the save contains a free record whose text must not
        // come back.
        g_messageLog->Remove(g_messageLog->Add("gone", 3));
        host.view = {12, 34, 20, 15};
        for (int i = 0; i < 30; ++i) Pass();
        host.trace.clear();
    }

    // Where each part of the current game's save file starts.
    struct Layout {
        size_t map, random, units, routes, groups, stats, log;
    };
    // Walks the parts in file order and adds up their sizes. The result fits only a save made from
    // the same state, because several sizes are measured from the live pools.
    Layout LayoutOf() const
    {
        Layout l{};
        // SetUp creates two computer players, hence two blocks.
        l.map = kAiAt + 2 * Ai::kSavedSize;
        l.random = l.map + SavedSize(*g_terrainMap);
        l.units = l.random + GameRandom::kSavedSize;
        l.routes = l.units + SavedSize(*g_unitPool);
        // The command part has a fixed size of 2 + 18 * 500 = 9002 bytes.
        const size_t commands = 2 + 18 * 500;
        l.groups = l.routes + SavedSize(*g_routePool) + SavedSize(*g_transportJobPool) + SavedSize(*g_storePool) +
                   commands + SavedSize(*g_planPool);
        // The projectile part is fixed as well: 20 + 200 * 34 = 6820 bytes.
        const size_t projectiles = 20 + 200 * 34;
        l.stats = l.groups + SavedSize(*g_groupPool) + projectiles + SavedSize(*g_housePool);
        // One byte with the number of players comes before the eight statistics records.
        l.log = l.stats + 1 + 8 * sizeof(PlayerStatsRecord);
        return l;
    }

    uint64_t RunAndHash(int passes)
    {
        for (int i = 0; i < passes; ++i) Pass();
        return World::Hash();
    }
};

}  // namespace

TEST_F(SaveGameTest, FileHoldsMarkerImageOneAiBlockPerComputerPlayerWorldAndLog)
{
    const Bytes b = g_session->SaveBytes();
    // No pass may run between the save and this call, or the offsets could stop matching the
    // bytes.
    const Layout l = LayoutOf();
    ASSERT_GT(b.size(), l.log);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(b[kImageAt + 126], 12) << "the minimap view is stored in the header";
    EXPECT_EQ(b[kImageAt + 127], 34);
    EXPECT_EQ(b[kAiAt], 2) << "player 2's block comes first";
    EXPECT_EQ(b[kAiAt + Ai::kSavedSize], 5);
    // Width and height are stored with the low byte first, so the first byte of each already reads
    // 96.
    EXPECT_EQ(b[l.map], 96);
    EXPECT_EQ(b[l.map + 4], 96);
    EXPECT_EQ(b[l.stats], 8);
    ByteWriter log;
    g_messageLog->Save(log);
    EXPECT_EQ(b.size(), l.log + log.size()) << "the message log ends the file";
    // "first" and "second" with their terminators take 6 + 7 = 13 bytes; the removed "gone" leaves
    // no text behind.
    EXPECT_EQ(Bytes(b.end() - 13, b.end()), (Bytes{'f', 'i', 'r', 's', 't', 0, 's', 'e', 'c', 'o', 'n', 'd', 0}));
}

TEST_F(SaveGameTest, ALoadedGameGoesOnExactlyAsTheRunningOneWould)
{
    ASSERT_TRUE(g_session->Save(1));
    const uint32_t savedTick = g_session->tick();
    // The original game runs on first, and the loaded one then repeats the same 300 passes. Equal
    // hashes need the random generator restored too, since the animals draw from it.
    const uint64_t ahead = RunAndHash(300);
    const uint32_t aheadTick = g_session->tick();
    ASSERT_NE(World::Hash(), 0u);

    ASSERT_TRUE(g_session->Load(1));
    EXPECT_EQ(g_session->tick(), savedTick);
    // The clock stands 30000 ms later than at the save, which has no effect because loading sets
    // the time marks to the present.
    EXPECT_EQ(RunAndHash(300), ahead);
    EXPECT_EQ(g_session->tick(), aheadTick);

    const GameSessionHeader& h = g_session->image.header;
    EXPECT_EQ(h.mode, kModeSingle);
    EXPECT_EQ(+h.ticksPerStep, 1u);
    ASSERT_NE(g_session->ai[2], nullptr);
    ASSERT_NE(g_session->ai[5], nullptr);
    EXPECT_EQ(g_session->ai[3], nullptr);
    EXPECT_EQ(+g_session->ai[2]->header.params.constructors, 13);
    EXPECT_TRUE(g_session->ai[2]->builds());
    EXPECT_FALSE(g_session->ai[5]->builds()) << "a passive computer player stays passive";
    EXPECT_EQ(+g_session->ai[5]->header.params.unread, 2) << "the parameter keeps its value";
    EXPECT_STREQ(g_messageLog->Text(0), "first");
    EXPECT_EQ(g_messageLog->Text(2), nullptr);
    EXPECT_EQ(+g_playerStats->Get(0)->houses[11], 1);
}

TEST_F(SaveGameTest, LoadingResetsTimesSpeedAndTellsTheInterface)
{
    ASSERT_TRUE(g_session->Save(2));
    // Changes the speed after saving, so that the single tick per step found below has to come
    // from the load.
    g_session->ToggleSpeed();
    for (int i = 0; i < 3; ++i) Pass();
    // Moves the clock without a pass, so the marks compared with Now below have to be set by the
    // load itself.
    clock.Advance(777);
    host.trace.clear();
    ASSERT_TRUE(g_session->Load(2));
    const GameSessionHeader& h = g_session->image.header;
    for (uint32_t t : {+h.reservedTimeMark, +h.last100, +h.last50, +h.stepMark}) EXPECT_EQ(t, clock.Now());
    EXPECT_EQ(+h.ticksPerStep, 1u);
    EXPECT_EQ(host.Lines("Host::GameLoaded"), std::vector<std::string>{"Host::GameLoaded 12,34"});
    EXPECT_EQ(g_pointerTile->x, 10);
}

TEST_F(SaveGameTest, ADamagedSaveLeavesTheRunningGameUntouched)
{
    const Bytes good = g_session->SaveBytes();
    const Layout l = LayoutOf();
    // Start of the first goal of player 0; the cases change its type at byte 0, its owner at byte
    // 9 and a parameter at byte 12.
    const size_t goal0 = kImageAt + sizeof(GameSessionHeader) + 862;
    struct Case {
        const char* what;
        // A std::function holds both the plain lambdas and those that capture the layout in one
        // table.
        std::function<void(Bytes&)> damage;
    };
    // The cases cut the file at different depths or set one field to a value that must be refused,
    // such as player 8 where 0 to 7 exist. The goal cases that change byte 12 also set the type,
    // because the type decides what that parameter means.
    const Case cases[] = {
        {"marker", [](Bytes& b) { b[0] = 0; }},
        {"cut in the image", [](Bytes& b) { b.resize(900); }},
        {"cut in the Ai blocks", [](Bytes& b) { b.resize(kAiAt + 2000); }},
        {"cut in the map", [&](Bytes& b) { b.resize(l.map + 5000); }},
        {"cut in the log", [](Bytes& b) { b.pop_back(); }},
        {"a byte too many", [](Bytes& b) { b.push_back(0); }},
        {"nine players", [](Bytes& b) { b[kImageAt + 128] = 9; }},
        {"local player 8", [](Bytes& b) { b[kImageAt + 129] = 8; }},
        {"ticks per step 3", [](Bytes& b) { PutU32(b, kImageAt + 133, 3); }},
        {"a network game", [](Bytes& b) { b[kImageAt + 130] = kModeNetwork; }},
        {"goal type 9", [=](Bytes& b) { b[goal0] = 9; }},
        {"goal of player 8", [=](Bytes& b) { b[goal0 + 9] = 8; }},
        {"goal about player 8", [=](Bytes& b) { b[goal0] = 4; b[goal0 + 12] = 8; }},
        {"goal past the statistics", [=](Bytes& b) { b[goal0] = 0; b[goal0 + 12] = 151; }},
        {"computer flag without a block", [](Bytes& b) { b[kImageAt + 865 + 1022 * 7 + 4] = 1; }},
        {"Ai block of another player", [](Bytes& b) { b[kAiAt + Ai::kSavedSize - 51] = 3; }},
        {"Ai part player 9", [](Bytes& b) { b[kAiAt] = 9; }},
        {"map width 0", [&](Bytes& b) { PutU32(b, l.map, 0); }},
        {"map width 300", [&](Bytes& b) { PutU32(b, l.map, 300); }},
        {"unit pool capacity", [&](Bytes& b) { PutU32(b, l.units, 1999); }},
        {"unit pool count", [&](Bytes& b) { PutU32(b, l.units + 4, 2001); }},
        {"route pool record size", [&](Bytes& b) { PutU32(b, l.routes + 16, 243); }},
        {"group cursor 100", [&](Bytes& b) { b[l.groups + 16] = 100; }},
        {"group count 101", [&](Bytes& b) { b[l.groups] = 101; }},
        {"seven players of statistics", [&](Bytes& b) { b[l.stats] = 7; }},
        {"log pool capacity", [&](Bytes& b) { PutU32(b, l.log + 4, 51); }},
    };
    const uint64_t hash = World::Hash();
    // The addresses are kept along with the hash, because a load that swapped in new objects with
    // equal content would leave the hash unchanged.
    const UnitPool* units = g_unitPool;
    const MessageLog* log = g_messageLog;
    const Ai* ai = g_session->ai[2].get();
    const uint32_t tick = g_session->tick();
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so damage does not add up.
        Bytes bad = good;
        c.damage(bad);
        EXPECT_FALSE(g_session->LoadBytes(bad)) << c.what;
        EXPECT_EQ(World::Hash(), hash) << c.what;
        EXPECT_EQ(g_unitPool, units) << c.what;
        EXPECT_EQ(g_messageLog, log) << c.what;
        EXPECT_EQ(g_session->ai[2].get(), ai) << c.what;
        EXPECT_EQ(g_session->tick(), tick) << c.what;
    }
    // Runs last because a successful load may replace the objects whose addresses were compared
    // above.
    EXPECT_TRUE(g_session->LoadBytes(good)) << "the undamaged file loads";
}

TEST_F(SaveGameTest, AFailedSaveKeepsTheOldFileWholeAndIsReported)
{
    ASSERT_TRUE(g_session->Save(9));
    const std::string before = ReadFileBytes("data/save/game009.sav");
    // Moves the game on, so a save that did go through would write different bytes.
    for (int i = 0; i < 20; ++i) Pass();
    // The temporary file cannot be made (a folder stands in its place), even for root.
    std::filesystem::create_directories("data/save/game009.sav.tmp");
    host.trace.clear();
    EXPECT_FALSE(g_session->Save(9));
    EXPECT_EQ(ReadFileBytes("data/save/game009.sav"), before);
    // Has to be an assertion that stops the test, since the next line reads the last trace entry.
    ASSERT_EQ(host.Lines("Host::ReportError").size(), 1u);
    EXPECT_NE(host.trace.back().find("game009.sav"), std::string::npos) << host.trace.back();
    std::filesystem::remove("data/save/game009.sav.tmp");

    // Root ignores the permission bits, so the read-only folder can refuse a write only for other
    // users.
    if (geteuid() != 0) {
        chmod("data/save", 0555);
        EXPECT_FALSE(g_session->Save(9));
        // The folder must be writable again before the final save and the cleanup of the test
        // folder.
        chmod("data/save", 0755);
        EXPECT_EQ(ReadFileBytes("data/save/game009.sav"), before);
    }
    ASSERT_TRUE(g_session->Save(9));
    EXPECT_NE(ReadFileBytes("data/save/game009.sav"), before) << "saving again overwrites the slot";
    EXPECT_FALSE(std::filesystem::exists("data/save/game009.sav.tmp"));
}

TEST_F(SaveGameTest, MissingEmptyAndNetworkSavesDoNotLoad)
{
    const uint64_t hash = World::Hash();
    EXPECT_FALSE(g_session->Load(4));
    std::filesystem::create_directories("data/save");
    WriteFileBytes("data/save/game005.sav", "");
    EXPECT_FALSE(g_session->Load(5));
    EXPECT_TRUE(host.Lines("Host::ReportError").empty()) << "nothing to load is not an error";

    g_session->image.header.mode = kModeNetwork;
    ASSERT_TRUE(g_session->Save(6));
    // The mode selects the file name, so in single mode Load(6) looks for game006.sav, which does
    // not exist. Naming gamem006.sav directly is refused as well.
    g_session->image.header.mode = kModeSingle;
    EXPECT_TRUE(std::filesystem::exists("data/save/gamem006.sav"));
    EXPECT_FALSE(std::filesystem::exists("data/save/game006.sav"));
    EXPECT_FALSE(g_session->Load(6));
    EXPECT_FALSE(g_session->LoadFromFile("data\\save\\gamem006.sav"));
    EXPECT_EQ(World::Hash(), hash);
    // Three digits are the minimum width, not a limit: 9 gives 009 while 12345 stays whole.
    EXPECT_EQ(GameSession::SaveFileName(12345, false), "data\\save\\game12345.sav");
}

TEST_F(SaveGameTest, AResumedNetworkGameTakesTickPlayersAndWorldFromTempSav)
{
    g_session->image.header.mode = kModeNetwork;
    const Bytes saved = g_session->SaveBytes();
    const uint32_t tick = g_session->tick();
    // Compares the saved world byte for byte, which is stricter than comparing hashes.
    auto worldBytes = [] {
        ByteWriter w;
        World::Save(w);
        return w.Take();
    };
    const Bytes world = worldBytes();
    std::filesystem::create_directories("data/save");
    WriteFileBytes("data/save/temp.sav", std::string(saved.begin(), saved.end()));

    g_session->Shutdown();
    ASSERT_TRUE(g_session->Start(kModeNetwork, 0, peer.Connect(true)));
    // Player numbers end at 7. The refused call must leave the session fit for the valid one that
    // follows.
    EXPECT_FALSE(g_session->ResumeNetworkSave(8));
    ASSERT_TRUE(g_session->ResumeNetworkSave(1));
    EXPECT_EQ(g_session->tick(), tick);
    // The next turn is placed 6 ticks after the restored tick, not after zero.
    EXPECT_EQ(+g_session->image.header.nextTurnTick, 6 + tick);
    EXPECT_EQ(g_session->localPlayer(), 1);
    EXPECT_EQ(g_session->playerCount(), 6);
    EXPECT_NE(g_session->ai[5], nullptr);
    EXPECT_EQ(worldBytes(), world);
    // The saved bytes do contain "first", so an empty record 0 shows that reading stopped before
    // the log.
    EXPECT_EQ(g_messageLog->Text(0), nullptr) << "the message log part is not read";

    std::filesystem::remove("data/save/temp.sav");
    EXPECT_FALSE(g_session->ResumeNetworkSave(1));
}
