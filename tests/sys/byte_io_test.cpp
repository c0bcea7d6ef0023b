/*
 * Checks that ByteReader and ByteWriter agree on little-endian numbers and terminated strings, and
 * that a read past the end shows in ok().
 */
#include "sys/byte_io.h"

#include <gtest/gtest.h>

TEST(ByteReader, ReadsLittleEndianAndFailsPastTheEnd)
{
    const uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.U32(), 0x12345678u);
    EXPECT_EQ(r.S8(), -1);
    EXPECT_TRUE(r.ok());
    // All 7 bytes are used up by now (2 + 4 + 1), so this read gives 0 and makes ok() false.
    EXPECT_EQ(r.U16(), 0);
    EXPECT_FALSE(r.ok());
}

TEST(ByteReader, CStringNeedsItsTerminator)
{
    const char ended[] = "abc";
    // Length 4 takes in the terminator; length 3 below cuts it off.
    ByteReader a(ended, 4);
    EXPECT_EQ(a.CString(), "abc");
    EXPECT_TRUE(a.ok());
    ByteReader b(ended, 3);
    b.CString();
    EXPECT_FALSE(b.ok());
}

TEST(ByteWriter, RoundTripsThroughReader)
{
    ByteWriter w;
    w.U8(7);
    w.S16(-2);
    w.U32(0xDEADBEEF);
    w.CString("hi");
    ByteReader r(w.bytes().data(), w.size());
    EXPECT_EQ(r.U8(), 7);
    EXPECT_EQ(r.S16(), -2);
    EXPECT_EQ(r.U32(), 0xDEADBEEFu);
    EXPECT_EQ(r.CString(), "hi");
    EXPECT_TRUE(r.AtEnd());
}

TEST(ByteReader, EmptyReadsAcceptNullBuffers)
{
    ByteReader r(nullptr, 0);
    // A null pointer is fine as long as the count is 0.
    EXPECT_TRUE(r.Bytes(nullptr, 0));
    EXPECT_TRUE(r.ok());
    ByteWriter w;
    w.Bytes(nullptr, 0);
    EXPECT_EQ(w.size(), 0u);
}
