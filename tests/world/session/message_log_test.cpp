/*
 * Exercises the message log as a fixed set of records: filling it, freeing and reusing a record,
 * and carrying it through a save and a load. The index that Add hands back is what Text, Get and
 * Remove take, while a separate order number ranks messages by age, so a reused low index can hold
 * the newest text. The save tests write to a ByteWriter and read those bytes into a second log.
 */
#include "world/session/message_log.h"

#include "sys/byte_io.h"

#include <gtest/gtest.h>

#include <string>

TEST(MessageLog, FillsAtFiftyAndReusesFreedRecordWithNewestOrder)
{
    MessageLog log;
    ASSERT_TRUE(log.Init(MessageLog::kSessionCapacity));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(log.Add(("m" + std::to_string(i)).c_str(), 1), i);
    }
    EXPECT_EQ(log.Add("overflow", 1), MessageLog::kNone);
    log.Remove(17);
    EXPECT_EQ(log.Text(17), nullptr);
    uint16_t again = log.AddAt("again", 3, 12, 34);
    EXPECT_EQ(again, 17);
    const LogMessage* m = log.Get(again);
    EXPECT_EQ(+m->order, 50u) << "a newer order than all others, the refused add took none";
    EXPECT_EQ(+m->kind, 3);
    EXPECT_EQ(+m->x, 12);
    EXPECT_EQ(+m->y, 34);
    EXPECT_STREQ(log.Text(again), "again");
    EXPECT_EQ(log.Add(nullptr, 0), MessageLog::kNone);
    EXPECT_EQ(log.Get(50), nullptr);
}

TEST(MessageLog, PlainAddHasNoMapPosition)
{
    MessageLog log;
    log.Init(4);
    uint16_t i = log.Add("x", 2);
    EXPECT_EQ(+log.Get(i)->x, 255);
    EXPECT_EQ(+log.Get(i)->y, 255);
}

TEST(MessageLog, SaveWritesTextsOfUsedRecordsAndLoadRestoresThem)
{
    MessageLog log;
    log.Init(MessageLog::kSessionCapacity);
    for (int i = 0; i < 8; ++i) log.Add(("text " + std::to_string(i)).c_str(), static_cast<uint8_t>(i));
    for (int i : {1, 2, 4, 5, 6}) log.Remove(static_cast<uint16_t>(i));
    ByteWriter w;
    log.Save(w);
    // The texts start at 4 + 20 + 50 * 11 = 574, because all 50 records of 11 bytes are written,
    // used or not.
    size_t textStart = 4 + 20 + 50 * 11;
    std::string texts(w.bytes().begin() + textStart, w.bytes().end());
    // The explicit length keeps the embedded zeros: three texts of 6 characters plus a terminator
    // make 21 bytes.
    EXPECT_EQ(texts, std::string("text 0\0text 3\0text 7\0", 21));

    MessageLog loaded;
    loaded.Init(MessageLog::kSessionCapacity);
    // This takes record 0, so "text 0" there later proves that loading replaces the old content.
    loaded.Add("old", 0);
    ByteReader in(w.bytes().data(), w.size());
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_STREQ(loaded.Text(0), "text 0");
    EXPECT_STREQ(loaded.Text(3), "text 3");
    EXPECT_STREQ(loaded.Text(7), "text 7");
    EXPECT_EQ(loaded.Text(1), nullptr);
    EXPECT_EQ(+loaded.Get(7)->kind, 7);
    // The eight adds took orders 0 to 7, and the five removals gave none back.
    EXPECT_EQ(loaded.nextOrder(), 8u);
    EXPECT_EQ(loaded.Add("next", 0), 1);
}

TEST(MessageLog, LongTextIsCutWithoutShiftingTheNext)
{
    MessageLog log;
    log.Init(3);
    std::string longText(1500, 'q');
    log.Add(longText.c_str(), 0);
    log.Add("second", 0);
    ByteWriter w;
    log.Save(w);
    MessageLog loaded;
    loaded.Init(3);
    ByteReader in(w.bytes().data(), w.size());
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_EQ(std::string(loaded.Text(0)), std::string(1000, 'q'));
    EXPECT_STREQ(loaded.Text(1), "second");
}

TEST(MessageLog, DamagedSavesAreRefusedAndKeepTheLog)
{
    MessageLog log;
    log.Init(3);
    log.Add("a", 0);
    log.Add("b", 0);
    ByteWriter w;
    log.Save(w);
    std::vector<uint8_t> bytes = w.bytes();

    MessageLog target;
    target.Init(3);
    target.Add("kept", 0);

    // The last byte is the zero that ends "b".
    ByteReader missingTerminator(bytes.data(), bytes.size() - 1);
    EXPECT_FALSE(target.Load(missingTerminator));
    std::vector<uint8_t> wrongSize = bytes;
    // The field lies at byte 20, and 12 differs from the 11 bytes a record takes.
    wrongSize[4 + 16] = 12;  // record size field
    ByteReader badHeader(wrongSize.data(), wrongSize.size());
    EXPECT_FALSE(target.Load(badHeader));
    EXPECT_STREQ(target.Text(0), "kept");
}
