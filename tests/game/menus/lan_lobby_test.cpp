// The local-network lobby in one process: a host and two members over the loopback hub, on a
// manual clock, in a copy of the generated data.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/menus/lan_lobby.h"
#include "platform/dplay/loopback_hub.h"
#include "platform/dplay/provider_registry.h"
#include "platform/os/clock.h"
#include "platform/os/path.h"
#include "sys/sys_file.h"
#include "world/mission/mission_loader.h"
#include "world/session/net_message.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs three LanLobby objects in one process and checks how slots, options, the start and the
// saved-game transfer spread between them. The fixture hosts on machine 0 and joins machines 1 and
// 2 through one hub; each lobby fills its own LanSlotTable and reports to its own Recorder.
// Nothing moves by itself: a test gives a command, Pump steps the lobbies and advances the manual
// clock, then tables and recorders are compared. Page requests are recorded, not carried out, so
// the tests call SetPage and BeginTransfer themselves. Some tests skip the hub and hand built
// messages straight to a lobby.
constexpr const char* kVersion = "1.471 DEMO";

// A packed field by value, for the comparison macros.
template <typename T>
T V(T value)
{
    // The macros take their arguments by reference, and a reference cannot bind to a packed field;
    // returning a copy gives them an ordinary temporary.
    return value;
}

// Stands in for the game's text table. An id outside the map gives an empty string, never null,
// and the %s of 93 takes the removed player's name.
const char* Text(uint16_t id)
{
    static const std::map<uint16_t, const char*> texts = {
        {89, "Open"}, {90, "Closed"}, {93, "%s was removed from the game."}};
    auto it = texts.find(id);
    return it == texts.end() ? "" : it->second;
}

// Counts calls instead of acting on them, so a test can tell one LeaveIntoGame from two. A page of
// 0 means that no page was requested yet.
struct Recorder : LanLobbyView {
    void ShowTable() override { ++tables; }
    void ShowStatus(const std::string& text) override { status = text; }
    void AddChatLine(const std::string& text) override { chat.push_back(text); }
    void RequestPage(int p) override { page = p; }
    void LeaveIntoGame() override { ++left; }
    int tables = 0;
    int page = 0;
    int left = 0;
    std::string status;
    std::vector<std::string> chat;
};

// The lobby works on the table and view beside it. It is declared after both, so it is destroyed
// before them, and the unique_ptr in the fixture keeps their addresses fixed.
struct Machine {
    LanSlotTable table{};
    Recorder view;
    std::unique_ptr<LanLobby> lobby;
    uint32_t id = 0;
};

// Builds header plus payload as one byte block, copying the payload so the caller's buffer may go
// away. The default `claimed` writes the true size into the header; another value makes the header
// disagree with the bytes that follow, as in the forged table that carries 10 bytes but claims a
// whole one.
std::vector<uint8_t> Message(uint32_t type, const void* payload, size_t size, uint32_t claimed = 0xFFFFFFFF)
{
    NetMessage h{};
    h.type = type;
    h.payloadSize = claimed == 0xFFFFFFFF ? uint32_t(size) : claimed;
    std::vector<uint8_t> m(sizeof h + size);
    std::memcpy(m.data(), &h, sizeof h);
    if (size) std::memcpy(m.data() + sizeof h, payload, size);
    return m;
}

class Lobby : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests write and delete saved games, so they work on a copy. The path cache is
        // cleared after the change of directory because relative names now mean other files.
        std::filesystem::copy(std::filesystem::path(HM_TEST_DATA_DIR) / "data", dir_.path() / "data",
                              std::filesystem::copy_options::recursive);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        os::ClearPathCache();
        os::SetCurrentClock(&clock_);
        hub_ = dplay::LoopbackHub::Create();
        // Machine 0 has to come first: the others look for its session and expect to find exactly
        // one.
        for (int i = 0; i < 3; ++i) {
            auto& m = machines_[i];
            m = std::make_unique<Machine>();
            m->lobby = std::make_unique<LanLobby>(m->table, m->view, clock_, Text);
            m->lobby->SetResumeFile("data\\save\\temp" + std::to_string(i) + ".sav");
            auto d = std::make_unique<SYS_NET_DPLAY>();
            ASSERT_TRUE(d->InitWith(dplay::kLoopbackProviderGuid, hub_->Connect()));
            const char* names[] = {"Hild", "Ann", "Bob"};
            if (i == 0) {
                ASSERT_TRUE(d->HostSession("Hild's game(V1.471 DEMO)", names[0], 6, kVersion));
            } else {
                ASSERT_TRUE(d->EnumSessions(0, 0x41));
                ASSERT_EQ(d->sessionCount(), 1);
                ASSERT_TRUE(d->JoinSession(*d->SessionGuidAt(0), kVersion));
                ASSERT_TRUE(d->CreatePlayer(names[i], false));
            }
            m->id = d->localPlayer();
            m->lobby->SetTransport(std::move(d));
            m->lobby->SetPage(LanLobby::kPageSetup);
        }
        // Tables are set up once all three are in the session. The map choice then goes out from
        // the host, and the pump lets the members take it before a test begins.
        for (auto& m : machines_) m->lobby->InitSlotTable();
        Host().lobby->SelectMap(0);
        Pump();
    }
    void TearDown() override
    {
        // The lobbies go while the clock and hub they use are still there. A set-up that failed
        // halfway leaves null entries here, and resetting those does nothing.
        for (auto& m : machines_) m.reset();
        os::SetCurrentClock(nullptr);
        std::filesystem::current_path(previous_);
        os::ClearPathCache();
    }

    Machine& Host() { return *machines_[0]; }
    Machine& Client(int n) { return *machines_[n]; }
    // Frames of every machine, the clock moving 10 ms each.
    void Pump(int frames = 3, const std::vector<int>& silent = {})
    {
        for (int f = 0; f < frames; ++f) {
            for (int i = 0; i < 3; ++i) {
                // Indices in `silent` are skipped, which plays a member that is still joined but
                // no longer answers. Within a frame the host steps first, so what a member sends
                // in its own step reaches the host in the next frame at the earliest. The clock
                // moves after the loop, so the three see the same time.
                if (!machines_[i] || std::find(silent.begin(), silent.end(), i) != silent.end()) continue;
                machines_[i]->lobby->Step();
            }
            clock_.Advance(10);
        }
    }
    // Members take slots 1 and 2.
    void Seat()
    {
        Client(1).lobby->ClickSlot(1);
        Client(2).lobby->ClickSlot(2);
        Pump();
    }
    // A saved game of `size` bytes from slot 2, its transfer begun on every machine.
    void BeginSavedGameTransfer(size_t size)
    {
        // The save must be on disk before mission 52, which stands for saved game 2, is used. The
        // mission is written straight into the host's table, so it needs a broadcast to reach the
        // members. One frame then delivers the start, and after it the members can begin their
        // side.
        WriteSave(2, size);
        Seat();
        Host().table.mission = 52;
        Host().lobby->BroadcastSlotTable();
        Pump();
        Host().lobby->Start();
        Host().lobby->SetPage(LanLobby::kPageTransfer);
        Host().lobby->BeginTransfer();
        Pump(1);
        for (int i = 1; i < 3; ++i) {
            Client(i).lobby->SetPage(LanLobby::kPageTransfer);
            Client(i).lobby->BeginTransfer();
        }
    }
    bool SameTables()
    {
        // Compares raw bytes, so a difference in a field that no test names is caught too. Both
        // members equal to the host means all three are equal.
        return std::memcmp(&Host().table, &Client(1).table, sizeof(LanSlotTable)) == 0 &&
               std::memcmp(&Host().table, &Client(2).table, sizeof(LanSlotTable)) == 0;
    }
    void WriteSave(uint16_t slot, size_t size)
    {
        std::vector<char> bytes(size);
        // The pattern repeats every 256 bytes, but a chunk is 4000 bytes, which is not a multiple
        // of that. Chunk 0 starts with 3 and chunk 1 with 99 (4000 * 7 + 3 = 28003, modulo 256),
        // so swapped chunks would not compare equal.
        for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + 3);
        std::filesystem::create_directories("data/save");
        char name[32];
        // Slot 2 becomes gamem002.sav. The stream is a temporary, so the file is closed at the end
        // of the next statement, before the path cache is cleared.
        std::snprintf(name, sizeof name, "data/save/gamem%03u.sav", unsigned(slot));
        std::ofstream(name, std::ios::binary).write(bytes.data(), std::streamsize(size));
        os::ClearPathCache();
    }
    // A missing file reads as an empty vector, so comparing two results proves something only if
    // the size of one is checked as well.
    static std::vector<char> Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }

    TempDir dir_;
    std::filesystem::path previous_;
    os::VirtualClock clock_{1000, os::VirtualClock::Mode::Manual};
    std::shared_ptr<dplay::LoopbackHub> hub_;
    std::unique_ptr<Machine> machines_[3];
};

// Follows one table through a whole round of clicks: taking a slot, clicking a taken one, leaving,
// and the host giving up its own slot and finding another. StartAllowed is checked along the way:
// it needs the host seated and somebody with it.
TEST_F(Lobby, SlotsFollowTheHostsRulesAndEveryoneSeesTheSameTable)
{
    ASSERT_TRUE(V(Host().table.slots[0].used));
    EXPECT_STREQ(Host().table.slots[0].name, "Hild");
    EXPECT_FALSE(Host().lobby->StartAllowed()) << "the host alone";
    Seat();
    EXPECT_EQ(V(Host().table.slots[1].playerId), Client(1).id);
    EXPECT_STREQ(Host().table.slots[2].name, "Bob");
    EXPECT_TRUE(SameTables());
    EXPECT_TRUE(Host().lobby->StartAllowed());
    EXPECT_FALSE(Client(1).lobby->StartAllowed()) << "only the host starts";

    Client(1).lobby->ClickSlot(2);  // Bob's: nothing changes
    Pump();
    EXPECT_EQ(V(Host().table.slots[2].playerId), Client(2).id);
    EXPECT_EQ(V(Host().table.slots[1].playerId), Client(1).id);
    Client(1).lobby->ClickSlot(1);  // his own: he leaves it
    Pump();
    EXPECT_FALSE(V(Host().table.slots[1].used));
    EXPECT_TRUE(SameTables());

    Host().lobby->ClickSlot(0);  // the host's own: freed and announced
    Pump();
    EXPECT_FALSE(V(Host().table.slots[0].used));
    EXPECT_EQ(Host().view.chat.back(), "Hild was removed from the game.");
    EXPECT_EQ(Client(2).view.chat.back(), "Hild was removed from the game.");
    EXPECT_FALSE(Host().lobby->StartAllowed()) << "the host holds no slot";
    // Slot 3 is open only on a map with more than three places. Otherwise slot 1 serves, which the
    // first member left free above. Either way the host lands somewhere other than slot 0.
    const uint8_t open = Host().table.playerCount > 3 ? 3 : 1;
    Host().lobby->ClickSlot(open);  // a free open slot moves the host there
    Pump();
    EXPECT_TRUE(V(Host().table.slots[open].host));
    EXPECT_EQ(V(Host().table.slots[open].playerId), Host().id);
    EXPECT_TRUE(Host().lobby->StartAllowed());
    EXPECT_TRUE(SameTables());
}

TEST_F(Lobby, TheMapOpensAndClosesSlotsAndOnlyTheHostSetsOptions)
{
    // The expected number of places is read from each map file, so the test holds for whatever
    // maps were generated. A map for 4 gives slots 0 to 3 open and slots 4 and 5 named "Closed".
    for (uint32_t m = 0; m < 6; ++m) {
        SYS_FILE file(MissionLoader::NetworkFile(m).c_str());
        const int16_t most = MissionLoader::ReadMaxPlayers(file);
        Host().lobby->SelectMap(m);
        Pump();
        EXPECT_EQ(V(Host().table.mission), m);
        EXPECT_EQ(V(Host().table.playerCount), std::clamp<int>(most, 1, 6));
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(V(Host().table.slots[i].open), i < V(Host().table.playerCount) ? 1u : 0u) << m << " slot " << i;
            if (!Host().table.slots[i].open) {
                EXPECT_STREQ(Host().table.slots[i].name, "Closed");
            }
        }
        EXPECT_TRUE(SameTables()) << m;
    }
    Host().lobby->ChangeWares(1);
    Host().lobby->ChangeWares(1);
    Host().lobby->ChangeStartPositions(1);
    // The members ask for the opposite of what the host chose. Had either call counted, the wares
    // would not be 2 or the start positions not 1 below.
    Client(1).lobby->ChangeWares(-1);
    Client(1).lobby->ChangeStartPositions(-1);
    Pump();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(V(machines_[i]->table.wares), 2) << i;
        EXPECT_EQ(V(machines_[i]->table.startPositions), 1) << i;
    }
    // The value cannot rise any more, yet the member's view must still be told to show the table;
    // the count of ShowTable calls is the only trace of that.
    const int shown = Client(2).view.tables;
    Host().lobby->ChangeWares(1);  // already at the top
    Pump();
    EXPECT_EQ(V(Client(2).table.wares), 2);
    EXPECT_GT(Client(2).view.tables, shown) << "the labels follow";
}

TEST_F(Lobby, RandomStartPositionsAreDistinctAndEndWhenTheMapIsFull)
{
    LanSlotTable& t = Host().table;
    // The seeds include zero, the largest value and one with just the top bit set, where signed
    // arithmetic or a remainder could give a position out of range.
    for (uint32_t seed : {0u, 1u, 7u, 1000u, 0xFFFFFFFFu, 0x80000000u, 12345u, 4242u}) {
        t.playerCount = 4;
        for (int i = 0; i < 6; ++i) {
            // Used slots with gaps between them show that positions go to players, not to the
            // first slots in the row. The 9 set beforehand lies outside the four places, so a
            // player who was passed over fails the range check.
            t.slots[i].used = i == 0 || i == 2 || i == 5;
            t.slots[i].startPosition = 9;
        }
        Host().lobby->ShuffleStartPositions(seed);
        std::vector<int> seen;
        for (int i : {0, 2, 5}) {
            EXPECT_LT(V(t.slots[i].startPosition), 4) << seed;
            seen.push_back(t.slots[i].startPosition);
        }
        std::sort(seen.begin(), seen.end());
        // After sorting, std::unique returns the end only if no neighbours are equal; positions 1,
        // 1, 3 would make it stop one short.
        EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "seed " << seed;

        // Two players must go without a place of their own here, so a search for a free one has to
        // end. Only slots 0 to 3 are checked, and they must share out 0, 1, 2, 3 in some order.
        for (LanSlot& s : t.slots) s.used = 1;  // six players on four places
        Host().lobby->ShuffleStartPositions(seed);
        std::vector<int> first;
        for (int i = 0; i < 4; ++i) first.push_back(t.slots[i].startPosition);
        std::sort(first.begin(), first.end());
        EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 3})) << seed;
    }
    t.playerCount = 0;
    t.slots[0].startPosition = 5;
    Host().lobby->ShuffleStartPositions(3);
    EXPECT_EQ(V(t.slots[0].startPosition), 5) << "nothing without places";
}

// Hands messages straight to the lobby together with a sender id, as if they had come over the
// network. Each case breaks one or more rules on sender, length or range, and afterwards both
// tables must be byte for byte as before, with no page requested and no game entered.
TEST_F(Lobby, ForgedMessagesChangeNothing)
{
    Seat();
    const LanSlotTable before = Client(1).table;
    const LanSlotTable hostBefore = Host().table;
    // The name and mission differ from the real table, so accepting this copy would show up in the
    // comparison.
    LanSlotTable forged = before;
    forged.slots[1].SetName("Mallory");
    forged.mission = 3;
    const uint32_t bob = Client(2).id, ann = Client(1).id;
    // Player id in the first four bytes, slot in the last two. It names member 2, so sending it as
    // member 1 asks on another's behalf, while cutting it to 5 bytes tests the length with the
    // right sender.
    uint8_t slotRequest[6];
    std::memcpy(slotRequest, &bob, 4);
    const uint16_t three = 3;
    std::memcpy(slotRequest + 4, &three, 2);
    const uint8_t slot1 = 1, huge = 200;
    const uint32_t mission = 2;
    struct Case {
        const char* what;
        std::vector<uint8_t> message;
        int to;  // 1: a member, 0: the host
        uint32_t sender;
    };
    const std::vector<Case> cases = {
        {"a table from a member", Message(LanLobby::kTable, &forged, sizeof forged), 1, bob},
        {"a start from a member", Message(LanLobby::kStart, &forged, sizeof forged), 1, bob},
        {"a saved start from a member", Message(LanLobby::kSavedStart, &forged, sizeof forged), 1, bob},
        {"a close from a member", Message(LanLobby::kClose, nullptr, 0), 1, bob},
        {"a mission from a member", Message(LanLobby::kMission, &mission, 4), 1, bob},
        {"options from a member", Message(LanLobby::kWares, &slot1, 1), 1, bob},
        {"start positions from a member", Message(LanLobby::kStartPositions, &slot1, 1), 1, bob},
        {"a header from a member", Message(LanLobby::kHeader, slotRequest, 6), 1, bob},
        {"an end from a member", Message(LanLobby::kEnd, nullptr, 0), 1, bob},
        {"a slot request naming another", Message(LanLobby::kSlotRequest, slotRequest, 6), 0, ann},
        {"a slot request too short", Message(LanLobby::kSlotRequest, slotRequest, 5), 0, bob},
        {"a table too short", Message(LanLobby::kTable, &forged, sizeof forged - 1), 1, Host().id},
        {"a size beyond the bytes", Message(LanLobby::kTable, &forged, 10, sizeof forged), 1, Host().id},
        {"a ready for another slot", Message(LanLobby::kReady, &slot1, 1), 0, bob},
        {"a ready past the slots", Message(LanLobby::kReady, &huge, 1), 0, bob},
        {"a mission past the saved games", Message(LanLobby::kMission, &huge, 1), 1, Host().id},
        {"a header only", std::vector<uint8_t>(20, 0), 1, Host().id},
        {"a host message on the host", Message(LanLobby::kTable, &forged, sizeof forged), 0, bob},
    };
    for (const Case& c : cases) {
        Machine& m = c.to == 0 ? Host() : Client(1);
        m.lobby->OnLobbyMessage(c.message.data(), c.message.size(), c.sender);
        // Both handlers get every message, since a forged one may arrive on either page.
        m.lobby->OnTransferMessage(c.message.data(), c.message.size(), c.sender);
        EXPECT_EQ(std::memcmp(&Client(1).table, &before, sizeof before), 0) << c.what;
        EXPECT_EQ(std::memcmp(&Host().table, &hostBefore, sizeof hostBefore), 0) << c.what;
        EXPECT_EQ(m.view.left, 0) << c.what;
        EXPECT_EQ(m.view.page, 0) << c.what;
    }
    // Chat that is not terminated inside its payload, and a long line cut at 255.
    const std::string open(40, 'x');
    // 40 characters without an end mark after the 56 header bytes: the text would run on past the
    // payload, so the line must be dropped whole.
    Client(1).lobby->OnLobbyMessage(Message(0, open.data(), open.size()).data(), 56 + open.size(), bob);
    EXPECT_TRUE(Client(1).view.chat.empty());
    const std::string longLine(400, 'y');
    // The extra byte takes in the terminator, so this line is well formed and is shortened to 255
    // characters instead of dropped.
    auto m = Message(0, longLine.c_str(), longLine.size() + 1);
    Client(1).lobby->OnLobbyMessage(m.data(), m.size(), bob);
    ASSERT_EQ(Client(1).view.chat.size(), 1u);
    EXPECT_EQ(Client(1).view.chat[0].size(), 255u);
    // A table with bad fields is made safe.
    LanSlotTable bad = before;
    // This table comes from the host with the right size, so it is taken, but its fields are
    // corrected: the name gets an end mark, slot index 77 becomes 3 again, and wares and mission
    // are brought back into range.
    std::memset(bad.slots[0].name, 'z', sizeof bad.slots[0].name);
    bad.slots[3].slotIndex = 77;
    bad.wares = 9;
    bad.mission = 4000;
    auto table = Message(LanLobby::kTable, &bad, sizeof bad);
    Client(1).lobby->OnLobbyMessage(table.data(), table.size(), Host().id);
    EXPECT_EQ(Client(1).table.slots[0].name[sizeof bad.slots[0].name - 1], 0);
    EXPECT_EQ(V(Client(1).table.slots[3].slotIndex), 3);
    EXPECT_LE(V(Client(1).table.wares), 2);
    EXPECT_LT(V(Client(1).table.mission), 60u);
}

// Checks that the table is fixed from Start on. A click or map change by the host while the
// answers come in would otherwise leave the machines starting with different tables.
TEST_F(Lobby, StartGivesEveryoneTheSameTableAndLeavesIntoTheGame)
{
    Seat();
    Host().lobby->ChangeStartPositions(1);
    Host().lobby->Start();
    EXPECT_TRUE(Host().lobby->frozen());
    Host().lobby->ClickSlot(1);  // frozen: the host's own commands change nothing
    Host().lobby->SelectMap(1);
    Pump(5);
    EXPECT_EQ(Client(1).view.left, 1);
    EXPECT_EQ(Client(2).view.left, 1);
    EXPECT_EQ(Host().view.left, 1);
    EXPECT_TRUE(SameTables());
    EXPECT_EQ(V(Host().table.slots[1].playerId), Client(1).id);
    EXPECT_NE(Client(1).lobby->TakeTransport(), nullptr) << "the game takes the session";
}

TEST_F(Lobby, AMemberLeavingDuringStartCountsAsAnsweredAndASilentOneIsRemoved)
{
    Seat();
    Host().lobby->Start();
    // The member also stays unstepped below, so no answer can come from it. The host must still go
    // on within three frames, 30 ms of clock, because the departure itself settles that member.
    Client(2).lobby->CloseLanSession();  // leaves before it answers
    Pump(3, {2});
    EXPECT_EQ(Host().view.left, 1);
    EXPECT_EQ(Client(1).view.left, 1);
}

TEST_F(Lobby, ASilentMemberIsPutOutAfterTheWaitAndTheOthersStart)
{
    Seat();
    // A limit set here lets one jump of the clock pass it. Before the jump the answering member
    // has already left for the game while the host still waits.
    Host().lobby->SetWaitLimit(3000);
    Host().lobby->Start();
    Pump(3, {2});
    EXPECT_EQ(Client(1).view.left, 1);
    EXPECT_EQ(Host().view.left, 0) << "still waiting for Bob";
    clock_.Advance(3000);
    Pump(3, {2});
    EXPECT_EQ(Host().view.left, 1);
    SYS_NET_DPLAY* bob = Client(2).lobby->transport();
    // The old player list is cleared first, so that what is counted comes from a fresh
    // enumeration. A refused enumeration and an empty one both mean that he is out.
    bob->ClearPlayers();
    EXPECT_FALSE(bob->EnumPlayers() && bob->playerCount() > 0) << "Bob is out of the session";
}

// Cancels while the transfer is open. The members must lose their transport too, and no machine
// may enter the game with half a save.
TEST_F(Lobby, CancellingTheTransferClosesTheSessionEverywhereAndStartsNothing)
{
    BeginSavedGameTransfer(9000);
    Host().lobby->CloseLanSession();
    Pump(5);
    for (auto& m : machines_) {
        EXPECT_EQ(m->view.left, 0);
        EXPECT_EQ(m->lobby->transport(), nullptr);
    }
    EXPECT_EQ(Client(1).view.page, LanLobby::kPageProvider);
}

// The parameter is the size of the save and the number of chunks it must be cut into.
class Transfer : public Lobby, public ::testing::WithParamInterface<std::pair<size_t, uint16_t>> {};

TEST_P(Transfer, ASavedGameGoesInChunksAndArrivesWhole)
{
    const auto [size, chunks] = GetParam();
    // Goes through the same steps as BeginSavedGameTransfer, but written out, so that page
    // requests and the chunk count can be checked between them.
    WriteSave(2, size);
    Seat();
    Host().table.mission = 52;  // shorter than a real save, which the map list would refuse
    Host().lobby->BroadcastSlotTable();
    Pump();
    Host().lobby->Start();
    EXPECT_EQ(Host().view.page, LanLobby::kPageTransfer);
    Host().lobby->SetPage(LanLobby::kPageTransfer);
    Host().lobby->BeginTransfer();
    EXPECT_EQ(Host().lobby->chunkCount(), chunks);
    Pump(1);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(Client(i).view.page, LanLobby::kPageTransfer) << "the saved start";
        Client(i).lobby->SetPage(LanLobby::kPageTransfer);
        Client(i).lobby->BeginTransfer();
    }
    // The limit of 1000 frames, 10 seconds of clock, keeps a stuck transfer from looping forever.
    // The 20 frames after it let the members finish, and would also show a machine leaving twice.
    for (int f = 0; f < 1000 && Host().view.left == 0; ++f) Pump(1);
    Pump(20);
    for (auto& m : machines_) EXPECT_EQ(m->view.left, 1);
    const std::vector<char> sent = Read("data/save/temp0.sav");
    // Without this check, missing files would read as empty and compare equal.
    ASSERT_EQ(sent.size(), size);
    EXPECT_EQ(Read("data/save/temp1.sav"), sent);
    EXPECT_EQ(Read("data/save/temp2.sav"), sent);
    EXPECT_EQ(Client(1).lobby->transferStats().chunks, chunks);
}

// Chunks hold 4000 bytes: 8000 fills two exactly, 8001 needs a third for its last byte, and 40000
// gives ten.
INSTANTIATE_TEST_SUITE_P(Sizes, Transfer,
                         ::testing::Values(std::pair<size_t, uint16_t>{8000, 2}, std::pair<size_t, uint16_t>{8001, 3},
                                           std::pair<size_t, uint16_t>{40000, 10}));

TEST_F(Lobby, AMemberLeavingDuringTheTransferIsNotWaitedForAgain)
{
    BeginSavedGameTransfer(20000);
    // 500 frames are 5000 ms. In the chunk test below, two jumps of 2100 ms bring a member through
    // its answers to the table and the header, so this is long enough to be among the chunks.
    Pump(500);  // past the header
    Client(2).lobby->CloseLanSession();
    for (int f = 0; f < 1000 && Host().view.left == 0; ++f) Pump(1);
    EXPECT_EQ(Host().view.left, 1);
    EXPECT_EQ(Client(1).view.left, 1);
    EXPECT_LT(clock_.Now(), 1000u + 30000u) << "nobody waited for Bob's answers";
}

// Feeds one member by hand while the host never steps, so the order and size of what arrives are
// up to the test.
TEST_F(Lobby, ChunksAreTakenOnlyInOrderAndBadHeadersAreRefused)
{
    Machine& ann = Client(1);
    Seat();
    ann.lobby->SetPage(LanLobby::kPageTransfer);
    ann.lobby->BeginTransfer();
    clock_.Advance(2100);
    ann.lobby->Step();  // answers the table
    const uint32_t host = Host().id;
    // The payload of a header: a 2-byte chunk count, then the 4-byte total size, which have to
    // agree with each other.
    auto header = [&](uint16_t count, uint32_t total) {
        uint8_t h[6];
        std::memcpy(h, &count, 2);
        std::memcpy(h + 2, &total, 4);
        return Message(LanLobby::kHeader, h, 6);
    };
    // Index and length, 2 bytes each, then the data. The whole buffer is filled with index + 1
    // first and the leading four bytes are overwritten.
    auto chunk = [&](uint16_t index, uint16_t length) {
        std::vector<uint8_t> p(4 + length, uint8_t(index + 1));
        std::memcpy(p.data(), &index, 2);
        std::memcpy(p.data() + 2, &length, 2);
        return Message(LanLobby::kChunk, p.data(), p.size());
    };
    auto h = header(2, 4500);
    ann.lobby->OnTransferMessage(h.data(), h.size(), host);
    ASSERT_EQ(ann.lobby->chunkCount(), 2);
    ann.lobby->Step();
    clock_.Advance(2100);
    ann.lobby->Step();  // answers the header, ready for chunks
    // Four chunks that do not fit 4500 bytes in two parts: the second before the first, the first
    // one byte short, the first one byte long, and an index past the end. None may move the count.
    for (auto& c : {chunk(1, 500), chunk(0, 3999), chunk(0, 4001), chunk(2, 500)}) {
        ann.lobby->OnTransferMessage(c.data(), c.size(), host);
        EXPECT_EQ(ann.lobby->chunksDone(), 0);
    }
    auto first = chunk(0, 4000);
    ann.lobby->OnTransferMessage(first.data(), first.size(), host);
    // The repeat must not count as the next chunk, but it has to be answered again, or a host that
    // missed the first answer would keep waiting.
    ann.lobby->OnTransferMessage(first.data(), first.size(), host);  // again: its answer was lost
    EXPECT_EQ(ann.lobby->chunksDone(), 1);
    auto last = chunk(1, 500);
    ann.lobby->OnTransferMessage(last.data(), last.size(), host);
    EXPECT_EQ(ann.lobby->chunksDone(), 2);
    // Chunk 0 is answered each time it comes.
    int answers0 = 0;
    // Reads the host's incoming messages directly, past its lobby. An answer is 60 bytes, 56 of
    // header and 4 of payload, and a first payload byte of 0 picks out those for chunk 0.
    Host().lobby->transport()->ReceiveAll([&](const uint8_t* m, size_t size, uint32_t) {
        uint32_t type = 0;
        std::memcpy(&type, m, 4);
        if (type == LanLobby::kChunkReceived && size == 60 && m[56] == 0) ++answers0;
    });
    EXPECT_EQ(answers0, 2);

    Machine& bob = Client(2);
    bob.lobby->SetPage(LanLobby::kPageTransfer);
    bob.lobby->BeginTransfer();
    clock_.Advance(2100);
    bob.lobby->Step();
    // 8000 bytes make two chunks, not three, so count and total contradict each other and the
    // member gives up the session.
    auto mismatch = header(3, 8000);
    bob.lobby->OnTransferMessage(mismatch.data(), mismatch.size(), host);
    EXPECT_EQ(bob.view.page, LanLobby::kPageProvider) << "refused";
    EXPECT_EQ(bob.lobby->transport(), nullptr);
}

TEST_F(Lobby, AMissingSavedGameSendsNothingAndThePageStays)
{
    WriteSave(4, 10000);
    Seat();
    // The file has to exist at this moment for the host to accept mission 54. It is removed
    // afterwards, and the cache cleared, so that the start finds nothing to send.
    Host().lobby->SelectMap(54);
    ASSERT_EQ(V(Host().table.mission), 54u);
    std::filesystem::remove("data/save/gamem004.sav");
    os::ClearPathCache();
    Host().lobby->Start();
    Host().lobby->SetPage(LanLobby::kPageTransfer);
    Host().lobby->BeginTransfer();
    Pump(50);
    EXPECT_EQ(Host().view.left, 0);
    EXPECT_EQ(Client(1).view.page, 0) << "no transfer began";
    EXPECT_NE(Host().lobby->transport(), nullptr) << "the page stays until Back";
}

}  // namespace
