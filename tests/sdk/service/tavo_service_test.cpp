// ITavoService slot by slot, without a server: what needs Initialize, the
// property-name rules, the sink's registration and the entry list.

#include "sdk/src/service/tavo_service.h"

#include <gtest/gtest.h>

#include <functional>

#include "sdk/src/lobby/lobby_client.h"
#include "sdk/src/lobby/service_slots.h"
#include "platform/registry/registry_store.h"
#include "tests/sdk/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace {

// The first letter sits in the lowest byte, which makes 0x57545248. The client's text form starts
// from the highest byte and so reads "WTRH".
constexpr uint32_t kGameId = 'H' | ('R' << 8) | ('T' << 16) | (static_cast<uint32_t>('W') << 24);

class TavoServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry::SetFolder(registry::Root::CurrentUser, dir.File("user"));
        registry::SetFolder(registry::Root::LocalMachine, dir.File("machine"));
        // The service keeps working on this client, so the client is made first and destroyed
        // last.
        owned = std::make_unique<CLobbyClient>();
        serviceOwned = std::make_unique<CTavoService>(*owned);
    }
    void TearDown() override
    {
        // Threads are stopped while both objects still exist, as they may be using them. The
        // service then goes before the client it was built on.
        owned->StopThreads();
        serviceOwned.reset();
        owned.reset();
        // The folders are a setting of the whole process; without this the next test would inherit
        // a path of this one.
        registry::ResetFolders();
    }

    TempDir dir;
    std::unique_ptr<CLobbyClient> owned;
    std::unique_ptr<CTavoService> serviceOwned;
    CLobbyClient& client() { return *owned; }
    CTavoService& service() { return *serviceOwned; }
};

TEST_F(TavoServiceTest, EveryNeedsInitSlotAnswersItsCodeAndQueuesNothingBeforeInitialize)
{
    const TavoBitmap* bitmap = nullptr;
    const CListEntry* list = nullptr;
    const CGameEntry* game = nullptr;
    const CRoomEntry* room = nullptr;
    ITavoServiceSink* sink = nullptr;
    char text[64];
    uint32_t value = 0;
    ITavoService& s = service();
    // Pairs each slot number with a call that has harmless arguments. The lambdas capture by
    // reference and run only in the loop below, so their results land in the variables above.
    const struct {
        int slot;
        std::function<uint32_t()> call;
    } slots[] = {
        {2, [&] { return s.IsInitialized(); }},
        {3, [&] { return s.GetRankIconBitmap(&bitmap); }},
        {4, [&] { return s.GetRankIconFile(text, sizeof text); }},
        {5, [&] { return s.GetRankIconIndex(10, &value); }},
        {6, [&] { return s.LookupIcon("x", 0, &value); }},
        {7, [&] { return s.BeginPropertyQuery("u"); }},
        {8, [&] { return s.AddPropertyName("n"); }},
        {9, [&] { return s.SendPropertyQuery(); }},
        {10, [&] { return s.GetPropertyValue("n", text, sizeof text); }},
        {11, [&] { return s.SetProperty("n", "v"); }},
        {12, [&] { return s.AddressToText(0x0100007F, text, sizeof text); }},
        {13, [&] { return s.StopKeepAlive(); }},
        {14, [&] { return s.StartKeepAlive(); }},
        {15, [&] { return s.SendRequest41(1, 2, 3, 4); }},
        {16, [&] { return s.SendRequest33(1, 2, "t", 3); }},
        {17, [&] { return s.GetListEntry(0, &list); }},
        {18, [&] { return s.RequestCompressedData("n"); }},
        {19, [&] { return s.StartUpdateDownload("a", "b"); }},
        {20, [&] { return s.CancelUpdateDownload(); }},
        {21, [&] { return s.PingAddress(1, 2); }},
        {22, [&] { return s.CreateGame(256, 0, "t", "x", "s"); }},
        {23, [&] { return s.RequestGameList(0, nullptr); }},
        {24, [&] { return s.GetGameEntry(0, &game); }},
        {25, [&] { return s.JoinGame(5); }},
        {26, [&] { return s.GetCurrentGame(&value); }},
        {27, [&] { return s.LeaveGame(); }},
        {28, [&] { return s.StartGame(); }},
        {29, [&] { return s.SendGameInfo(1, "t"); }},
        {30, [&] { return s.BeginEntryList(); }},
        {31, [&] { return s.AddEntry("t", 1); }},
        {32, [&] { return s.SendEntryList("t"); }},
        {33, [&] { return s.SendRequest25("a", "b", "c"); }},
        {34, [&] { return s.RequestAccount("u", "p"); }},
        {35, [&] { return s.FindServer(); }},
        {36, [&] { return s.Connect("127.0.0.1"); }},
        {37, [&] { return s.Disconnect(); }},
        {38, [&] { return s.Login("u", "p"); }},
        {39, [&] { return s.EnterRoom("r", nullptr, 0); }},
        {40, [&] { return s.LeaveRoom(); }},
        {41, [&] { return s.RequestRoomList(0); }},
        {42, [&] { return s.GetRoomEntry(0, &room); }},
        {43, [&] { return s.SendChat("hello"); }},
        {47, [&] { return s.GetSink(&sink); }},
        {48, [&] { return s.CreateGameFor(9, 256, 0, "t", "x", "s"); }},
        {49, [&] { return s.SendRequest41For(9, 1, 2, 3, 4); }},
        {50, [&] { return s.RequestGameListFor(9, 0, nullptr); }},
    };
    for (const auto& entry : slots) {
        const uint32_t expected = NotInitialisedCode(static_cast<ServiceSlot>(entry.slot));
        EXPECT_EQ(entry.call(), expected) << "slot " << entry.slot;
        // Checked after each call, so a slot that refuses but still queues a request is named in
        // the failure.
        EXPECT_EQ(client().SendBufferedBytes(), 0u) << "slot " << entry.slot;
    }
    // The loop compares with NotInitialisedCode itself; these lines tie four of its answers to
    // fixed values. The first two slots answer 0 even before Initialize.
    EXPECT_EQ(NotInitialisedCode(ServiceSlot::AddressToText), 0u);
    EXPECT_EQ(NotInitialisedCode(ServiceSlot::GetCurrentGame), 0u);
    EXPECT_EQ(NotInitialisedCode(ServiceSlot::GetRankIconIndex), kTavoNotFound);
    EXPECT_EQ(NotInitialisedCode(ServiceSlot::SendChat), kTavoNotInitialised);
    // Written by slot 12 in the loop, so the conversion works before Initialize. The lowest byte
    // comes first: 0x0100007F gives 127, 0, 0, 1.
    EXPECT_STREQ(text, "127.0.0.1");
    // The text has nine characters and needs a tenth byte for its end, so a size of 9 is just too
    // small.
    EXPECT_EQ(s.AddressToText(0x0100007F, text, 9), kTavoBufferTooSmall);
}

TEST_F(TavoServiceTest, PropertyNamesFollowTheProfileRules)
{
    client().Initialize(kGameId, 1471, nullptr, 4);
    ASSERT_STREQ(client().GameIdText(), "WTRH");
    // No server is needed here: the call comes before the cases so that "Alda" is the client's own
    // user, while "Bran" is somebody else.
    client().Login("Alda", "pw");
    // Case does not matter in the names. A game's part of the profile is open only under the
    // client's own id, so "wtrh" passes and "OTHR" fails. Null and empty names are accepted,
    // "Password" is refused, and a name that is too long gets a code of its own.
    const struct {
        const char* query;
        const char* name;
        uint32_t result;
    } cases[] = {
        {"Alda", nullptr, kTavoOk},
        {"Alda", "", kTavoOk},
        {"Alda", "Profile\\Age", kTavoOk},
        {"Alda", "profile\\location", kTavoOk},
        {"Alda", "PROFILE\\wtrh\\wins", kTavoOk},
        {"Alda", "profile\\OTHR\\wins", kTavoFailed},
        {"Alda", "Password", kTavoFailed},
        {"Alda", "Score", kTavoOk},
        {"Alda", "Profile\\Email", kTavoOk},
        {"Bran", "Profile\\Email", kTavoOk},
        {"Alda", "Xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", kTavoOutOfRange},
    };
    for (const auto& c : cases) {
        // Begins a new query for each case, so a refused name cannot affect the next one.
        service().BeginPropertyQuery(c.query);
        // A null name must not be streamed as text, so the message prints the word instead.
        EXPECT_EQ(service().AddPropertyName(c.name), c.result) << (c.name ? c.name : "null");
    }
}

TEST_F(TavoServiceTest, OneSinkAtATimeAndOneEntryListAtATime)
{
    RecordingSink first;
    RecordingSink second;
    // Registration works before Initialize, which comes further down.
    EXPECT_EQ(service().RegisterSink(&first), kTavoOk);
    EXPECT_EQ(service().RegisterSink(&first), kTavoOk) << "the same sink again";
    EXPECT_EQ(service().RegisterSink(&second), kTavoSinkTaken);
    ITavoServiceSink* now = nullptr;
    // The refused second sink must not have replaced the first.
    service().GetSink(&now);
    EXPECT_EQ(now, &first);
    ITavoServiceSink* old = nullptr;
    // Hands back the sink that was registered and frees the place for another.
    EXPECT_EQ(service().UnregisterSink(&old), kTavoOk);
    EXPECT_EQ(old, &first);
    EXPECT_EQ(service().RegisterSink(&second), kTavoOk);
    // The place for the old sink may be null. The call is needed because second ends with this
    // test while the client lives until TearDown.
    service().UnregisterSink(nullptr);

    client().Initialize(kGameId, 1471, nullptr, 4);
    EXPECT_EQ(service().AddEntry("a", 1), kTavoFailed) << "no list begun";
    EXPECT_EQ(service().SendEntryList("end"), kTavoFailed);
    EXPECT_EQ(service().BeginEntryList(), kTavoOk);
    // The refusal leaves the open list usable, as the successful AddEntry after it shows.
    EXPECT_EQ(service().BeginEntryList(), kTavoFailed) << "the first list stays";
    EXPECT_EQ(service().AddEntry("a", 1), kTavoOk);
    EXPECT_EQ(service().SendEntryList("end"), kTavoOk);
    EXPECT_EQ(service().SendEntryList("end"), kTavoFailed) << "the list ended";
    // An entry that does not fit drops the list.
    EXPECT_EQ(service().BeginEntryList(), kTavoOk);
    const std::string big(30000, 'x');
    // Two texts of 30000 characters make 60000 and fit; the third would bring the list to 90000
    // and is refused.
    EXPECT_EQ(service().AddEntry(big.c_str(), 1), kTavoOk);
    EXPECT_EQ(service().AddEntry(big.c_str(), 2), kTavoOk);
    EXPECT_EQ(service().AddEntry(big.c_str(), 3), kTavoOutOfRange);
    // The two entries that did fit are gone as well, so a caller has to begin again after such a
    // failure.
    EXPECT_EQ(service().SendEntryList("end"), kTavoFailed) << "the list was dropped";
}

} // namespace
