// Datagrams that are short, long, forged or out of line: each is dropped or
// answered as the rules say, and the session goes on as before.

#include <gtest/gtest.h>

#include <functional>

#include "sdk/src/session/datagram_codec.h"
#include "tests/sdk/session/session_harness.h"

namespace {

using namespace session_datagram;

// Sets the type but leaves the rest of the header at zero. Sequence number, keys and session id
// are supplied when the callers pass the result to WireOf or to Send.
std::vector<uint8_t> ChatFrom(uint32_t slot, const std::string& text, bool terminated = true)
{
    Chat chat{};
    chat.header.type = kChat;
    chat.senderSlot = slot;
    chat.targetKind = kTargetAll;
    session_datagram::SetText(chat.text, text);
    // Overwrites the complete field, so the text argument has no effect when terminated is false.
    if (!terminated) std::memset(chat.text, 'x', sizeof chat.text);
    return Pack(chat);
}

struct Keys {
    uint32_t host;
    uint32_t bob;
    uint32_t next;  // what the host expects from bob
};

// Reads the values from the host's own player table, where slot 0 is the host and slot 1 is bob,
// so a forged datagram can match exactly what the host expects at that moment.
Keys KeysOf(JoinedPair& pair)
{
    return Keys{pair.host.game->Players().Get(0)->key, pair.host.game->Players().Get(1)->key,
                pair.host.game->Players().Get(1)->nextExpected};
}

struct Forged {
    std::vector<uint8_t> wire;
    uint16_t fromPort;
};

// A hostile member's own datagram, sent in its proper sequence.
void SendAsBob(JoinedPair& pair, std::vector<uint8_t> plain)
{
    // Goes through bob's entry for the host, so the datagram uses up a number of his real stream.
    // The host must move past that number even when it refuses the content, or bob's later chats
    // would wait behind a gap.
    pair.bob.game->Players().Get(0)->Send(std::move(plain), true, kHarnessSession, pair.clock.Now(), *pair.bob.game);
}

// Runs all rows against one joined pair, so damage done by an earlier row would show up in a later
// one. After each row bob sends a genuine chat, and its arrival proves that his stream to the host
// still works.
TEST(HostileDatagrams, EachIsDroppedOrAnsweredAndTheSessionGoesOn)
{
    JoinedPair pair;
    ASSERT_TRUE(pair.joined);
    const uint16_t bob = pair.bob.port;
    // A row fills one of the two functions and leaves the other empty. The loop tests forge first
    // and otherwise calls member, which would throw if it were empty too.
    struct Row {
        const char* label;
        std::function<Forged(const Keys&)> forge;  // a datagram from outside, or
        std::function<void()> member;              // something bob itself sends
    };
    const std::vector<Row> rows = {
        {"shorter than a header", [&](const Keys&) { return Forged{std::vector<uint8_t>(19, 5), bob}; }, {}},
        {"longer than the buffer",
         [&](const Keys& k) {
             std::vector<uint8_t> wire = WireOf(ChatFrom(1, "long"), k.next, k.host, k.bob, kHarnessSession);
             // Pads an otherwise valid datagram with zeros to 4097 bytes, so its length is the
             // reason for dropping it.
             wire.resize(4097, 0);
             return Forged{wire, bob};
         }, {}},
        {"another session's id",
         [&](const Keys& k) { return Forged{WireOf(ChatFrom(1, "other"), k.next, k.host, k.bob, 77), bob}; }, {}},
        {"unterminated text",
         [&](const Keys& k) { return Forged{WireOf(ChatFrom(1, "", false), k.next, k.host, k.bob, kHarnessSession), bob}; },
         {}},
        {"bad compressed body",
         [&](const Keys& k) {
             std::vector<uint8_t> wire = WireOf(ChatFrom(1, "gz"), k.next, k.host, k.bob, kHarnessSession);
             // Leaves the 20-byte datagram header and the 10 fixed bytes of the gzip header alone,
             // so the damage begins in the compressed data.
             for (size_t i = 30; i < wire.size(); ++i) wire[i] ^= 0x33;
             return Forged{wire, bob};
         }, {}},
        {"sequence far ahead",
         [&](const Keys& k) { return Forged{WireOf(ChatFrom(1, "far"), k.next + 5000, k.host, k.bob, kHarnessSession), bob}; },
         {}},
        {"right keys from another port",
         [&](const Keys& k) { return Forged{WireOf(ChatFrom(1, "spoof"), k.next, k.host, k.bob, kHarnessSession), 6666}; },
         {}},
        {"addressed to no player",
         [&](const Keys& k) { return Forged{WireOf(ChatFrom(1, "nobody"), k.next, k.host + 70, k.bob, kHarnessSession), bob}; },
         {}},
        {"slot 64 in a player property",
         [&](const Keys& k) {
             Property property{};
             property.header.type = kProperty;
             property.senderSlot = 1;
             // Slots end at 63, so 64 is the first number outside the table. Everything else about
             // this datagram is in order, including port, keys and sequence.
             property.target = 64;
             property.propertyId = kPropertyPlayer | 5;
             const int32_t value = 1;
             return Forged{WireOf(PackProperty(property, &value, 4), k.next, k.host, k.bob, kHarnessSession), bob};
         }, {}},
        {"unsequenced user data from a stranger",
         [&](const Keys&) {
             // Claims bob's slot but comes from port 7777, with sequence and keys all zero. The
             // slot written in the body must not be enough for the host to report game data.
             UserData data{};
             data.header.type = kUserData;
             data.senderSlot = 1;
             data.targetKind = kTargetAll;
             data.length = 5;
             std::memcpy(data.data, "forge", 5);
             return Forged{WireOf(Pack(data), 0, 0, 0, kHarnessSession), 7777};
         }, {}},
        {"not-part notice from a stranger", [&](const Keys&) { return Forged{PackNotPartNotice(3), 7777}; }, {}},
        {"chat in another member's name", {}, [&] { SendAsBob(pair, ChatFrom(5, "impostor")); }},
        {"session closed by a member", {}, [&] {
             SessionClosed closed{};
             closed.header.type = kSessionClosed;
             // The slot is truthfully bob's own, so the refusal has to rest on his not being the
             // host.
             closed.senderSlot = 1;
             SendAsBob(pair, Pack(closed));
         }},
        {"a member removing the host", {}, [&] {
             PlayerLeft left{};
             left.header.type = kPlayerLeft;
             left.senderSlot = 1;
             left.slot = 0;
             SendAsBob(pair, Pack(left));
         }},
    };
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        if (row.forge) {
            // The keys are read anew for each row because every accepted chat advances
            // nextExpected. The forged datagram takes the number of bob's next real one; if it
            // were accepted, the chat below would look like a repeat and not arrive.
            const Forged forged = row.forge(KeysOf(pair));
            pair.host.game->Receive(forged.wire.data(), forged.wire.size(), kHarnessLoopback, forged.fromPort);
        } else {
            row.member();
        }
        // The number makes each text unique, so a count of one cannot be met by the chat of an
        // earlier round.
        const std::string alive = "alive " + std::to_string(round++);
        ASSERT_EQ(pair.bob.session->SendGameChat(alive.c_str()), kTavoOk);
        ASSERT_TRUE(pair.RunUntil([&] { return pair.host.sink.Count("OnGameChat 1 " + alive) == 1; }, 400));
        EXPECT_EQ(pair.host.game->State(), CTavoGame::kHosting);
        EXPECT_EQ(pair.host.game->Players().Count(), 2u);
        // An empty queue shows that the datagram 5000 numbers ahead was dropped and not kept for
        // later.
        EXPECT_EQ(pair.host.game->Players().Get(1)->EarlyQueueLength(), 0u);
    }
    // Checked after all rounds, so a callback that came late from any row is still caught.
    const std::vector<std::string> lines = pair.host.sink.Lines();
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("OnSessionClosed"), std::string::npos) << line;
        EXPECT_EQ(line.find("OnPlayerLeft"), std::string::npos) << line;
        EXPECT_EQ(line.find("OnGameData"), std::string::npos) << line;
        EXPECT_EQ(line.find("OnPlayerPropertyChanged"), std::string::npos) << line;
        // Among chats, just the "alive" ones may appear; a delivered "spoof" or "impostor" fails
        // here.
        if (line.rfind("OnGameChat", 0) == 0) {
            EXPECT_NE(line.find("alive"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(pair.bob.sink.Count("OnSessionClosed"), 0u) << "the notices the host sent back do not end bob's session";
}

// Delivers the same notice twice with the same address and varies just the port: the host's port
// has no effect, while bob's own port closes his session.
TEST(HostileDatagrams, ANoticeFromTheOwnSocketClosesTheSession)
{
    JoinedPair pair;
    ASSERT_TRUE(pair.joined);
    const std::vector<uint8_t> notice = PackNotPartNotice(0);
    pair.bob.game->Receive(notice.data(), notice.size(), kHarnessLoopback, pair.host.port);
    // Settling comes before the count, since a zero taken at once could miss a callback still on
    // its way.
    pair.bob.Settle();
    EXPECT_EQ(pair.bob.sink.Count("OnSessionClosed"), 0u) << "another program on this machine is not this socket";
    pair.bob.game->Receive(notice.data(), notice.size(), kHarnessLoopback, pair.bob.port);
    ASSERT_TRUE(pair.bob.sink.WaitFor("OnSessionClosed 1 0x8000000b"));
    EXPECT_FALSE(pair.bob.game->IsOpen());
}

} // namespace
