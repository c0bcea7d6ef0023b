/*
 * Pins the lobby cipher, its key builder and the message buffer to fixed bytes and sizes, so that
 * a change in what goes over the wire shows up at once. The cipher tests set a key, encipher a
 * buffer in place and decipher it back to the start; the message test fills one buffer up to its
 * limit.
 */
#include "sdk/src/lobby/lobby_cipher.h"
#include "sdk/src/lobby/lobby_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Hex(const uint8_t* p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(d[p[i] >> 4]);
        s.push_back(d[p[i] & 15]);
    }
    return s;
}

const KeyGeneratorSettings kDefaults{kDefaultKeyMultiplier, kDefaultKeyIncrement};

TEST(LobbyCipher, BlowfishKnownAnswer)
{
    CLobbyKeySchedule schedule;
    const uint8_t key[8] = {};
    ASSERT_TRUE(schedule.SetKey(key, sizeof key));
    uint8_t block[8] = {};
    schedule.Encipher(block, sizeof block);
    EXPECT_EQ(Hex(block, 8), "4ef997456198dd78");
    schedule.Decipher(block, sizeof block);
    EXPECT_EQ(Hex(block, 8), "0000000000000000");
}

TEST(LobbyCipher, KeyOfAFixedSeedIsPinned)
{
    uint8_t key[kLobbyKeyBytes];
    BuildLobbyKey(0x12345678, kDefaults, key);
    EXPECT_EQ(Hex(key, sizeof key),
              "e93300003f5b00000d4c0000a1600000965b0000953700003118000004470000497d00002d340000");
    uint8_t other[kLobbyKeyBytes];
    // The same seed with other generator settings must give another key.
    BuildLobbyKey(0x12345678, KeyGeneratorSettings{22695477, 1}, other);
    EXPECT_NE(Hex(other, sizeof other), Hex(key, sizeof key));
}

TEST(LobbyCipher, OnlyWholeBlocksAreEnciphered)
{
    CLobbyKeySchedule schedule;
    ASSERT_TRUE(schedule.SetSeed(0x12345678, kDefaults));
    // Payloads of 7, 8 and 13 bytes 1, 2, 3, ...
    struct Case { size_t length; const char* wire; };
    // 7 bytes are less than one block of 8 and stay plain. Of 13 bytes the first 8 are enciphered
    // and the last 5, 09 to 0d, go out unchanged.
    const Case cases[] = {
        {7, "01020304050607"},
        {8, "c6f997f31f62cb2f"},
        {13, "c6f997f31f62cb2f090a0b0c0d"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> payload(c.length);
        for (size_t i = 0; i < c.length; ++i) payload[i] = static_cast<uint8_t>(i + 1);
        schedule.Encipher(payload.data(), payload.size());
        EXPECT_EQ(Hex(payload.data(), payload.size()), c.wire) << c.length;
        schedule.Decipher(payload.data(), payload.size());
        for (size_t i = 0; i < c.length; ++i) EXPECT_EQ(payload[i], i + 1);
    }
}

TEST(LobbyMessage, AppendsRefuseWhatDoesNotFit)
{
    CLobbyMessage m(7);
    // An empty message already counts 4 bytes. The null text adds just its closing zero, making 5,
    // and the number makes it 9.
    EXPECT_EQ(m.Length(), 4);
    EXPECT_EQ(m.AppendText(nullptr), kTavoOk);
    EXPECT_EQ(m.AppendU32(0x04030201), kTavoOk);
    EXPECT_EQ(m.Length(), 9);
    EXPECT_EQ(m.Payload()[0], 0);
    // Numbers are stored low byte first, right behind the zero of the empty text.
    EXPECT_EQ(m.Payload()[1], 1);
    EXPECT_EQ(m.Payload()[4], 4);

    // Leaves exactly 3 bytes: "abc" needs 4 with its closing zero and is refused, while "ab" fits.
    std::vector<uint8_t> big(0xFFFF - 9 - 3, 0xAB);
    EXPECT_EQ(m.AppendBytes(big.data(), big.size()), kTavoOk);
    EXPECT_EQ(m.FreeSpace(), 3u);
    EXPECT_EQ(m.AppendU32(1), kTavoFailed);
    EXPECT_EQ(m.AppendText("abc"), kTavoFailed);
    EXPECT_EQ(m.AppendText("ab"), kTavoOk);
    // The refused appends added nothing, or the length would not come out at exactly the limit.
    EXPECT_EQ(m.Length(), 0xFFFF);
    EXPECT_EQ(m.AppendBytes("x", 1), kTavoFailed);
    m.Clear();
    EXPECT_EQ(m.Length(), 4);
    EXPECT_EQ(m.Payload()[1], 0);
}

} // namespace
