/*
 * Tests the network session layer without a network: the conversion of system notices, the error
 * texts, the provider list, and whole sessions over a loopback hub. In the session tests each
 * member gets its own connection to one shared hub, lists the sessions, joins one by its guid and
 * then creates a player. Player data and system notices arrive in the same queue through
 * GetMessage, where a sender of 0 marks a notice, so a test that looks for one kind has to read
 * past the other.
 */
#include "sys/net/sys_net_dplay.h"
#include "sys/net/sys_net_errors.h"
#include "sys/net/sys_net_providers.h"
#include "sys/net/sys_net_system_message.h"
#include "platform/dplay/loopback_hub.h"
#include "platform/dplay/provider_registry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class DplayTest : public ::testing::Test {
protected:
    std::unique_ptr<SYS_NET_DPLAY> Member()
    {
        auto d = std::make_unique<SYS_NET_DPLAY>();
        EXPECT_TRUE(d->InitWith(dplay::kLoopbackProviderGuid, hub->Connect()));
        return d;
    }

    // Takes the session at index 0 and expects it to be the only one, so a test must have hosted
    // exactly one, still open for joining, before calling this.
    std::unique_ptr<SYS_NET_DPLAY> Joined(const char* name, const char* password = "1.471")
    {
        auto d = Member();
        EXPECT_TRUE(d->EnumSessions(0, 0x41));
        EXPECT_EQ(d->sessionCount(), 1);
        EXPECT_TRUE(d->JoinSession(*d->SessionGuidAt(0), password));
        EXPECT_TRUE(d->CreatePlayer(name, false));
        return d;
    }

    // The test framework builds a new fixture for each test, so sessions and player ids start
    // afresh on a new hub.
    std::shared_ptr<dplay::LoopbackHub> hub = dplay::LoopbackHub::Create();
};

// The first notice of that type; messages and other notices before it are passed over.
SYS_NET_SYSTEM_MESSAGE NextNotice(SYS_NET_DPLAY& d, uint32_t type)
{
    std::vector<uint8_t> m;
    uint32_t sender = 1;
    SYS_NET_SYSTEM_MESSAGE n{};
    // Reading removes messages, so a notice that came before the wanted one is lost to later
    // calls; ask for notices in the order they arrive.
    while (d.GetMessage(m, sender)) {
        if (sender == 0 && m.size() == sizeof n) {
            std::memcpy(&n, m.data(), sizeof n);
            if (n.type == type) return n;
        }
    }
    ADD_FAILURE() << "no notice";
    return n;
}

}  // namespace

TEST(SysNetSystemMessage, SessionLostIsAFiftySixByteRecord)
{
    std::vector<uint8_t> m = SYS_NET_DPLAY::ConvertSystemMessage({dplay::kNoticeSessionLost, 7, 8});
    ASSERT_EQ(m.size(), 56u);
    // Four bytes of FF come first, then the type with its low byte leading. The ids 7 and 8 passed
    // in are dropped for this type: bytes 25 to 55 are all zero.
    const uint8_t head[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x31, 0, 0, 0};
    EXPECT_EQ(std::memcmp(m.data(), head, 8), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(m.data() + 8), "DPSYS-SESSIONLOST");
    for (size_t i = 8 + 17; i < 56; ++i) EXPECT_EQ(m[i], 0) << i;  // padding and both ids

    SYS_NET_SYSTEM_MESSAGE unknown = SYS_NET_SYSTEM_MESSAGE::Make(0x4242, 1, 2);
    EXPECT_EQ(+unknown.type, 0xFFFFFFFFu);
    EXPECT_STREQ(unknown.name, "INVALID_SYSTEM_MSG");
    SYS_NET_SYSTEM_MESSAGE destroyed = SYS_NET_SYSTEM_MESSAGE::Make(0x0005, 3, 4);
    EXPECT_EQ(+destroyed.firstId, 3u);
    EXPECT_EQ(+destroyed.secondId, 4u);
}

TEST(SysNetErrors, TableTextsAndUnknownCode)
{
    EXPECT_STREQ(NetErrorText(0x8877000A), "The session is full or an incorrect password was supplied.");
    EXPECT_STREQ(NetErrorText(0x887700DC), "There are no existing sessions for this game.");
    EXPECT_STREQ(NetErrorText(0x88770136), "The connection to the session has been lost.");
    EXPECT_STREQ(NetErrorText(0x8007000E), "There is insufficient memory to perform the requested operation.");
    EXPECT_STREQ(NetErrorText(0x12345678), "DPlay-Error: Unknown Error.");
    // Code 0 is looked up like the others and counts as unknown, not as success.
    EXPECT_STREQ(NetErrorText(0), "DPlay-Error: Unknown Error.");
    EXPECT_EQ(kNetErrorTable[49].code, 0x88770118u);
    EXPECT_EQ(kNetErrorTable[50].text[0], '@');
}

TEST(SysNetProviders, AtMostFiveAreListedWithSevenBitNames)
{
    SYS_NET_PROVIDERS p;
    dplay::Guid g{};
    EXPECT_TRUE(p.Add(g, "Net\xC9work"));
    // C9 with its top bit cleared is 49, the letter I.
    EXPECT_EQ(p.At(0)->name, "NetIwork");
    // The same guid is accepted five times; it is the count that limits the list.
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(p.Add(g, "more"));
    EXPECT_FALSE(p.Add(g, "sixth"));
    EXPECT_EQ(p.count(), 5);
    EXPECT_EQ(p.At(5), nullptr);
}

TEST_F(DplayTest, HostJoinListAndSendToAllButTheSender)
{
    auto host = Member();
    ASSERT_TRUE(host->HostSession("game(V1.471)", "alda", 6, "1.471"));
    EXPECT_TRUE(host->isHost());
    auto a = Joined("bran");
    auto b = Joined("cora");
    EXPECT_FALSE(a->isHost());
    // Ids go up in the order of joining, from 2 for the host, so the first to join is player 3,
    // the sender looked for below.
    EXPECT_EQ(host->localPlayer(), 2u);
    EXPECT_EQ(a->localPlayer(), 3u);
    EXPECT_EQ(a->hostPlayer(), 2u);
    ASSERT_TRUE(b->EnumPlayers());
    ASSERT_EQ(b->playerCount(), 3);
    EXPECT_STREQ(b->PlayerNameAt(0), "alda");
    EXPECT_STREQ(b->PlayerNameAt(2), "cora");
    EXPECT_EQ(b->PlayerNameAt(3), nullptr);

    const uint8_t hello[3] = {1, 2, 3};
    ASSERT_TRUE(a->SendToAll(hello, sizeof hello, true));
    for (SYS_NET_DPLAY* d : {host.get(), b.get()}) {
        std::vector<uint8_t> m;
        uint32_t sender = 0;
        // The queue may also hold notices, so it is drained and searched for a message of 3 bytes
        // from player 3.
        bool got = false;
        while (d->GetMessage(m, sender)) got |= sender == 3 && m.size() == 3;
        EXPECT_TRUE(got);
    }
    std::vector<uint8_t> m;
    uint32_t sender = 0;
    while (a->GetMessage(m, sender)) EXPECT_EQ(sender, 0u) << "the sender gets nothing back";

    std::vector<uint8_t> big(SYS_NET_DPLAY::kMaxSend + 1);
    EXPECT_FALSE(a->SendToAll(big.data(), big.size(), false));
    EXPECT_EQ(a->result(), dplay::kSendTooBig);
}

TEST_F(DplayTest, AnEmptyQueueKeepsTheErrorText)
{
    auto host = Member();
    ASSERT_TRUE(host->HostSession("game", "alda", 6, "pw"));
    host->SetErrorText("earlier");
    std::vector<uint8_t> m;
    uint32_t sender = 0;
    EXPECT_FALSE(host->GetMessage(m, sender));
    // Polling an empty queue is routine and must not wipe an error text set earlier; result()
    // alone tells of it.
    EXPECT_STREQ(host->errorText(), "earlier");
    EXPECT_EQ(host->result(), dplay::kNoMessages);
}

TEST_F(DplayTest, TheHostLeavingMakesTheLowestIdHostWhoCanThenCloseJoining)
{
    auto host = Member();
    ASSERT_TRUE(host->HostSession("game", "alda", 6, "pw"));
    auto a = Joined("bran", "pw");
    auto b = Joined("cora", "pw");
    EXPECT_FALSE(a->CloseJoining());
    host->Shutdown();
    // The notice that player 2 is gone comes before the one about the new host. Since NextNotice
    // discards what it passes, the two calls must keep this order.
    SYS_NET_SYSTEM_MESSAGE gone = NextNotice(*a, dplay::kNoticeDestroyPlayer);
    EXPECT_STREQ(gone.name, "DPSYS-DESTROYPLAYERORGROUP");
    EXPECT_EQ(+gone.firstId, 2u);
    SYS_NET_SYSTEM_MESSAGE host2 = NextNotice(*a, dplay::kNoticeHost);
    EXPECT_STREQ(host2.name, "DPSYS-HOST");
    EXPECT_TRUE(a->isHost());
    EXPECT_FALSE(b->isHost());
    // This member has read none of its messages yet, and still knows the new host.
    EXPECT_EQ(b->hostPlayer(), a->localPlayer());
    EXPECT_TRUE(a->CloseJoining());
    auto late = Member();
    ASSERT_TRUE(late->EnumSessions(0, 0x41));
    EXPECT_EQ(late->sessionCount(), 0) << "joining is closed";
}

TEST_F(DplayTest, AWrongPasswordAndASessionWithoutOneAreRefused)
{
    auto host = Member();
    ASSERT_TRUE(host->HostSession("game", "alda", 6, "1.471"));
    auto stranger = Member();
    ASSERT_TRUE(stranger->EnumSessions(0, 0x41));
    EXPECT_FALSE(stranger->JoinSession(*stranger->SessionGuidAt(0), "1.470"));
    EXPECT_STREQ(stranger->errorText(), "The session is full or an incorrect password was supplied.");

    // A session that asks for no password was not made by this program.
    auto open = hub->Connect();
    // Hosts straight on the connection, past SYS_NET_DPLAY, to get a session that asks for no
    // password. It is listed second, at index 1.
    dplay::SessionDesc d;
    d.application = dplay::kLoopbackProviderGuid;
    d.maxPlayers = 6;
    d.name = "open";
    ASSERT_EQ(open->Host(d), dplay::kOk);
    uint32_t id = 0;
    ASSERT_EQ(open->CreatePlayer("x", id), dplay::kOk);
    auto joiner = Member();
    ASSERT_TRUE(joiner->EnumSessions(0, 0x41));
    ASSERT_EQ(joiner->sessionCount(), 2);
    EXPECT_FALSE(joiner->JoinSession(*joiner->SessionGuidAt(1), ""));
    EXPECT_EQ(joiner->errorResult(), dplay::kAccessDenied);
    EXPECT_FALSE(joiner->CreatePlayer("late", false)) << "the refused session was closed";
}

TEST_F(DplayTest, EnumPlayersSkipsAnEmptyNameAndGoesOn)
{
    SYS_NET_DPLAY d;
    // The return value says whether to go on, not whether the player was stored: id 5 is passed
    // over with true, and the repeated id 6 stops the list with false.
    EXPECT_TRUE(d.EnumPlayersCallback(5, ""));
    EXPECT_TRUE(d.EnumPlayersCallback(6, "bran"));
    EXPECT_FALSE(d.EnumPlayersCallback(6, "bran")) << "an id already listed ends the list";
    EXPECT_EQ(d.playerCount(), 1);
    EXPECT_FALSE(d.IsKnownPlayer(5));
}
