/*
 * Checks how a table of six LAN slots looks up a player, cuts names, pulls out-of-range values
 * back and lies in memory. The tests start from a small table with known players or from bytes
 * filled on purpose, so a field left untouched shows up. Each one builds its own table, so they
 * share no state.
 */
#include "world/session/lan_slot_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

LanSlotTable TableWithTwoPlayers()
{
    LanSlotTable t{};
    for (uint8_t i = 0; i < 6; ++i) {
        t.slots[i].slotIndex = i;
        t.slots[i].playerId = LanSlot::kNoPlayer;
    }
    t.slots[0].used = 1;
    t.slots[0].playerId = 2;
    t.slots[3].used = 1;
    t.slots[3].playerId = 7;
    t.slots[4].playerId = 9;  // not used: a stale id is no player
    return t;
}

}  // namespace

TEST(LanSlotTable, FindPlayerAnswersOnlyUsedSlots)
{
    LanSlotTable t = TableWithTwoPlayers();
    EXPECT_EQ(t.FindPlayer(2), 0);
    EXPECT_EQ(t.FindPlayer(7), 3);
    EXPECT_EQ(t.FindPlayer(9), LanSlotTable::kNoSlot);
    EXPECT_EQ(t.FindPlayer(LanSlot::kNoPlayer), LanSlotTable::kNoSlot);
}

TEST(LanSlotTable, SetNameCopiesAtMostTwentyFourCharacters)
{
    LanSlot s{};
    // Filling with 'x' first makes leftover bytes visible, so the loop below can tell that the
    // tail after the 24 kept letters is zeroed.
    std::memset(s.name, 'x', sizeof s.name);
    s.SetName("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_STREQ(s.name, "abcdefghijklmnopqrstuvwx");
    for (size_t i = 24; i < sizeof s.name; ++i) EXPECT_EQ(s.name[i], 0) << i;
    s.SetName(nullptr);
    EXPECT_STREQ(s.name, "");
}

TEST(LanSlotTable, NormaliseMakesAPeersTableSafe)
{
    LanSlotTable t;
    // Each byte is 171, above the limits checked below, so wares comes down to 2, startPositions
    // to 1 and playerCount to 6.
    std::memset(&t, 0xAB, sizeof t);
    t.Normalise();
    for (uint8_t i = 0; i < 6; ++i) {
        const LanSlot& s = t.slots[i];
        EXPECT_EQ(s.slotIndex, i);
        EXPECT_EQ(uint32_t{s.used}, 1u);
        EXPECT_EQ(uint32_t{s.host}, 1u);
        EXPECT_EQ(uint32_t{s.open}, 1u);
        EXPECT_EQ(uint32_t{s.reserved}, 0u);
        EXPECT_LT(s.startPosition, 6);
        EXPECT_LT(std::strlen(s.name), sizeof s.name);
    }
    EXPECT_EQ(t.wares, 2);
    EXPECT_EQ(t.startPositions, 1);
    EXPECT_EQ(t.playerCount, 6);
}

TEST(LanSlotTable, NormaliseKeepsAValidTable)
{
    LanSlotTable t = TableWithTwoPlayers();
    t.slots[0].SetName("Alda");
    t.slots[3].startPosition = 5;
    t.mission = 51;
    t.wares = 1;
    t.startPositions = 1;
    t.playerCount = 4;
    LanSlotTable before = t;
    t.Normalise();
    EXPECT_EQ(std::memcmp(&before, &t, sizeof t), 0);
}

TEST(LanSlotTable, WireOffsetsMatchTheLobbyRecord)
{
    LanSlotTable t{};
    t.slots[1].playerId = 0x11223344;
    t.mission = 0x01020304;
    t.playerCount = 6;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&t);
    // Slot 1 starts at byte 66 and its id 53 bytes further, lowest byte first. Six slots take 6 *
    // 66 = 396 bytes, so mission follows there.
    EXPECT_EQ(bytes[66 + 53], 0x44);
    EXPECT_EQ(bytes[66 + 56], 0x11);
    EXPECT_EQ(bytes[396], 0x04);
    EXPECT_EQ(bytes[402], 6);
}
