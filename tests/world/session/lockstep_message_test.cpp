/*
 * Hands single built messages straight to one machine's Lockstep and looks at what they changed in
 * its session image, payloads, slot table or chat. Message and Block build the bytes, with a way
 * to claim a wrong size or count, and Deliver adds the sender's id as the transport would. Most of
 * this happens without running the clock, so the exchange stays in its first round with sequence
 * 1. Only the last test plays some ticks, to collect real messages.
 */
#include "tests/world/session/lockstep_net.h"

#include "sys/byte_io.h"

using locknet::Network;

namespace {

// Puts the header in front of the payload. A claimedSize of 0xFFFFFFFF stands for the true payload
// size; any other value goes into the header as it is, while the bytes stay the same.
std::vector<uint8_t> Message(uint32_t type, uint32_t sequence, uint8_t player, const std::vector<uint8_t>& payload,
                             uint32_t claimedSize = 0xFFFFFFFF)
{
    NetMessage h{};
    h.type = type;
    h.sequence = sequence;
    h.player = player;
    h.payloadSize = claimedSize == 0xFFFFFFFF ? static_cast<uint32_t>(payload.size()) : claimedSize;
    std::vector<uint8_t> out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A list is a 16-bit count followed by the commands. As above, 0xFFFF means the true count, so a
// list that claims exactly 65535 commands can't be built with this.
std::vector<uint8_t> Block(std::vector<Command> list, uint16_t claimed = 0xFFFF)
{
    ByteWriter w;
    w.U16(claimed == 0xFFFF ? static_cast<uint16_t>(list.size()) : claimed);
    for (const Command& c : list) w.Bytes(&c, sizeof c);
    return w.Take();
}

struct Forged {
    const char* name;
    bool toHost;       // else to machine 1, a client
    size_t from;       // machine whose id is the sender
    std::vector<uint8_t> message;
};

class LockstepMessages : public ::testing::Test {
protected:
    // Three machines are connected and started, but with a target of 0 and no call to Run they
    // neither step nor receive by themselves. What changes comes from Deliver.
    LockstepMessages() : net(3, {}, 0) {}

    void Deliver(size_t to, size_t from, const std::vector<uint8_t>& m)
    {
        os::LockGuard guard(net[to].lockstep->lock());
        // The sender is named twice: by this transport id and by the player byte in the header.
        // Keeping them apart lets a test make them disagree.
        net[to].lockstep->OnNetMessage(m.data(), m.size(), net[from].dplay->LocalPlayerId());
    }

    Network net;
};

}  // namespace

TEST_F(LockstepMessages, ForgedAndDamagedMessagesChangeNothing)
{
    const Command own{1, 26, {1, 0, 0, 0}};
    LanSlotTable table = net[1].table;
    // The machines start with wares at 0, so a 1 showing up later proves that a table was taken
    // over.
    table.wares = 1;
    std::vector<uint8_t> tableBytes(sizeof table);
    std::memcpy(tableBytes.data(), &table, sizeof table);
    std::vector<uint8_t> shortTable(tableBytes.begin(), tableBytes.end() - 1);
    uint32_t victim = net[2].dplay->LocalPlayerId();
    std::vector<uint8_t> fakeNotice(56, 0);
    for (int i = 0; i < 4; ++i) fakeNotice[i] = 0xFF;
    fakeNotice[4] = 0x05;
    std::memcpy(fakeNotice.data() + 48, &victim, 4);

    const Forged cases[] = {
        {"block for another player's slot", true, 1, Message(kNetBlock, 1, 2, Block({own}))},
        {"block with an old sequence", true, 1, Message(kNetBlock, 0, 1, Block({own}))},
        {"block from the host itself", true, 0, Message(kNetBlock, 1, 0, Block({own}))},
        {"merged block from a client", false, 2, Message(kNetMergedBlock, 1, 2, Block({own}))},
        {"slot table from a client", false, 2, Message(kNetSlotTable, 0, 2, tableBytes)},
        {"slot table one byte short", false, 0, Message(kNetSlotTable, 0, 0, shortTable)},
        {"slot table claiming more than it has", false, 0, Message(kNetSlotTable, 0, 0, shortTable, 403)},
        {"a peer's message dressed as a notice", true, 1, fakeNotice},
        {"chat without text", false, 0, Message(kNetChat, 0, 0, std::vector<uint8_t>(24, 1))},
        {"header cut short", true, 1, std::vector<uint8_t>(20, 0)},
    };
    // One network serves all cases in turn, so state adds up: if a case gets through, the later
    // ones may fail as well, and the first name reported is the one to look at.
    for (const Forged& c : cases) {
        size_t to = c.toHost ? 0 : 1;
        Deliver(to, c.from, c.message);
        const GameSessionHeader& h = net[to].image->header;
        EXPECT_EQ(uint32_t{net[0].image->players[1].blockReceived}, 0u) << c.name;
        EXPECT_EQ(uint32_t{net[0].image->players[2].blockReceived}, 0u) << c.name;
        EXPECT_EQ(uint32_t{h.mergedReceived}, 0u) << c.name;
        EXPECT_EQ(net[to].table.wares, 0) << c.name;
        EXPECT_FALSE(net[to].lockstep->departed(2)) << c.name;
        std::string text;
        EXPECT_FALSE(net[to].lockstep->TakeChatText(text)) << c.name;
    }
}

TEST_F(LockstepMessages, AClientBlockKeepsOnlyItsOwnCommandsWithinItsBytes)
{
    const Command own{1, 26, {1, 0, 0, 0}};
    const Command foreign{2, 26, {2, 0, 0, 0}};
    const Command departure{1, kCommandPlayerLeft, {0, 0, 0, 0}};
    // The count claims more commands than the bytes hold.
    Deliver(0, 1, Message(kNetBlock, 1, 1, Block({own, foreign, departure, own}, 900)));
    EXPECT_EQ(uint32_t{net[0].image->players[1].blockReceived}, 1u);
    const std::vector<uint8_t>& kept = net[0].payloads[Lockstep::kFirstBlock + 1];
    ASSERT_EQ(kept.size(), 2 + 2 * sizeof(Command));
    EXPECT_EQ(kept[0], 2);
    // A second block in the same round is a duplicate.
    Deliver(0, 1, Message(kNetBlock, 1, 1, Block({})));
    EXPECT_EQ(net[0].payloads[Lockstep::kFirstBlock + 1].size(), kept.size());

    // A block whose size runs past the message carries no commands.
    Deliver(0, 2, Message(kNetBlock, 1, 2, Block({foreign}), 500));
    EXPECT_EQ(uint32_t{net[0].image->players[2].blockReceived}, 1u);
    EXPECT_EQ(net[0].payloads[Lockstep::kFirstBlock + 2], Block({}));
}

TEST_F(LockstepMessages, ATableFromTheHostIsNormalisedAndRestartsTheExchange)
{
    LanSlotTable table = net[1].table;
    table.wares = 9;
    table.slots[1].used = 7;
    std::vector<uint8_t> bytes(sizeof table);
    std::memcpy(bytes.data(), &table, sizeof table);
    Deliver(1, 0, Message(kNetSlotTable, 0, 0, bytes));
    EXPECT_EQ(net[1].table.wares, 2);
    EXPECT_EQ(uint32_t{net[1].table.slots[1].used}, 1u);
    // Taking the table sets the exchange back to its first round: sequence 1, a send due, and the
    // state that sends.
    EXPECT_EQ(uint32_t{net[1].image->header.sequence}, 1u);
    EXPECT_EQ(uint32_t{net[1].image->header.sendTurn}, 1u);
    EXPECT_EQ(uint16_t{net[1].image->header.exchangeState}, Lockstep::kSend);
}

TEST_F(LockstepMessages, ChatTextIsTerminatedAndCutAndNamedAfterItsSender)
{
    std::vector<uint8_t> payload(24, 0);
    // The payload opens with six 4-byte recipient flags, so byte 4 is the low byte of the flag for
    // player 1.
    payload[4] = 1;  // to player 1
    payload.insert(payload.end(), 300, 'x');  // no terminator
    std::vector<uint8_t> m = Message(kNetChat, 0, 0 /* claims player 0 */, payload);
    Deliver(1, 2, m);
    std::string text;
    ASSERT_TRUE(net[1].lockstep->TakeChatText(text));
    // The name comes from the transport id of machine 2, not from the 0 in the header. Of the 300
    // characters 199 are kept.
    EXPECT_EQ(text, "player2: " + std::string(199, 'x'));
}

TEST_F(LockstepMessages, SentHeadersCarryNoAddress)
{
    std::vector<std::vector<uint8_t>> sent;
    net[0].tap->onSend = [&](const uint8_t* data, size_t size, bool guaranteed) {
        sent.emplace_back(data, data + size);
        return net[0].tap->inner().SendToAll(data, size, guaranteed);
    };
    // The fixture's target of 0 would let Run return after its first millisecond, before a turn
    // was reached.
    for (auto& m : net.machines) m->target = 30;
    net.Push(net[0], 3, 26, 1);
    ASSERT_TRUE(net.Run());
    ASSERT_FALSE(sent.empty());
    for (const auto& m : sent) {
        ASSERT_GE(m.size(), 56u);
        // The header is packed: type and sequence take 8 bytes, the player 1, the payload size
        // bytes 9 to 12. The four bytes after that must be zero, and their OR is zero only if each
        // of them is.
        EXPECT_EQ(m[13] | m[14] | m[15] | m[16], 0);
        uint32_t size = 0;
        std::memcpy(&size, m.data() + 9, 4);
        EXPECT_EQ(size, m.size() - 56);
    }
}
