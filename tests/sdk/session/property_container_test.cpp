/*
 * Tests the property container without a network: a subclass overrides the send hook and records
 * what would go out. Values are set as int, text or blob, with a flag that asks for sending, and
 * are then read back through the getters. The cases cover what is kept, what is sent, which
 * lengths are refused, how a value's region is reused, and how the lock behaves between threads.
 */
#include "sdk/src/session/property_container.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class RecordingContainer : public CTavoPropertyContainer {
public:
    void SendChange(const CTavoPropertyItem& item) override
    {
        // Copies item.length bytes and not the whole region, which can be larger than the value
        // after a shorter set. The copy also keeps the record intact when a later set overwrites
        // that region.
        const auto* bytes = static_cast<const uint8_t*>(item.region.data());
        sent.push_back({item.id, std::vector<uint8_t>(bytes, bytes + item.length)});
    }

    struct Sent {
        uint32_t id;
        std::vector<uint8_t> value;
    };
    std::vector<Sent> sent;
};

std::vector<uint8_t> Pattern(size_t length)
{
    std::vector<uint8_t> bytes(length);
    // The bytes run 3, 10, 17 and so on, wrapping at 256: n = 36 gives 255 and n = 37 gives 6.
    // Neighbours differ, so a value shifted by one byte doesn't compare equal.
    for (size_t n = 0; n < length; ++n) bytes[n] = static_cast<uint8_t>(n * 7 + 3);
    return bytes;
}

TEST(PropertyContainer, AbsentIdReadsAsNothing)
{
    RecordingContainer c;
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(c.GetInt(5), 0);
    EXPECT_EQ(c.GetPointer(5), nullptr);
    EXPECT_EQ(c.GetLength(5), 0u);
    // Copy reports 0 bytes and leaves the buffer alone, which the 9 still in it shows.
    EXPECT_EQ(c.Copy(5, buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(c.Find(5), nullptr);
    EXPECT_EQ(c.ItemCount(), 0u);
}

TEST(PropertyContainer, IntTextAndBlobRoundTrip)
{
    RecordingContainer c;
    EXPECT_EQ(c.SetInt(1, -123456, false), PropertySetResult::Stored);
    EXPECT_EQ(c.SetText(2, "Hearth", false), PropertySetResult::Stored);
    const auto blob = Pattern(300);
    EXPECT_EQ(c.SetBlob(3, blob.data(), 300, false), PropertySetResult::Stored);

    EXPECT_EQ(c.GetInt(1), -123456);
    EXPECT_EQ(c.GetLength(1), 4u);
    EXPECT_EQ(c.GetLength(2), 7u) << "a text keeps its terminator";
    EXPECT_STREQ(static_cast<const char*>(c.GetPointer(2)), "Hearth");
    std::vector<uint8_t> copy(300);
    EXPECT_EQ(c.Copy(3, copy.data(), 300), 300u);
    EXPECT_EQ(copy, blob);
    EXPECT_TRUE(c.sent.empty());
    EXPECT_EQ(c.ItemCount(), 3u);
}

TEST(PropertyContainer, EmptyValuesAreStoredWithoutBytes)
{
    RecordingContainer c;
    // A null pointer is accepted along with length 0. The id exists afterwards, unlike an absent
    // one, and the empty value is still sent.
    EXPECT_EQ(c.SetBlob(1, nullptr, 0, true), PropertySetResult::Stored);
    ASSERT_NE(c.Find(1), nullptr);
    EXPECT_EQ(c.GetLength(1), 0u);
    EXPECT_EQ(c.GetPointer(1), nullptr);
    EXPECT_EQ(c.GetInt(1), 0);
    ASSERT_EQ(c.sent.size(), 1u);
    EXPECT_TRUE(c.sent[0].value.empty());

    EXPECT_EQ(c.SetText(2, "", false), PropertySetResult::Stored);
    // An empty text differs from an empty blob: its terminator counts, so the length is 1 and the
    // pointer is not null.
    EXPECT_EQ(c.GetLength(2), 1u);
    EXPECT_STREQ(static_cast<const char*>(c.GetPointer(2)), "");
}

TEST(PropertyContainer, ShorterValueKeepsTheRegion)
{
    RecordingContainer c;
    const auto blob = Pattern(10);
    c.SetBlob(7, blob.data(), 10, false);
    const void* before = c.GetPointer(7);
    // The 4 byte int goes into the 10 byte region already there, so the pointer stays the same.
    // Length and region size are separate from here on: 4 and 10.
    c.SetInt(7, 0x01020304, false);
    EXPECT_EQ(c.GetPointer(7), before);
    EXPECT_EQ(c.RegionSize(7), 10u);
    EXPECT_EQ(c.GetLength(7), 4u);
    EXPECT_EQ(c.GetInt(7), 0x01020304);
    EXPECT_EQ(c.ItemCount(), 1u);

    c.SetBlob(7, nullptr, 0, false);
    EXPECT_EQ(c.GetLength(7), 0u);
    EXPECT_EQ(c.RegionSize(7), 10u);
}

TEST(PropertyContainer, LongerValueGetsARegionOfItsLength)
{
    RecordingContainer c;
    c.SetInt(7, 1, false);
    const auto blob = Pattern(5000);
    EXPECT_EQ(c.SetBlob(7, blob.data(), 5000, false), PropertySetResult::Stored);
    EXPECT_EQ(c.RegionSize(7), 5000u);
    EXPECT_EQ(std::memcmp(c.GetPointer(7), blob.data(), 5000), 0);
}

TEST(PropertyContainer, ShortValueReadsAsAnInt)
{
    RecordingContainer c;
    const uint8_t two[] = {0x34, 0x12};
    c.SetBlob(1, two, 2, false);
    // The low byte comes first: 0x34 + (0x12 << 8) = 0x1234, with the two upper bytes taken as
    // zero.
    EXPECT_EQ(c.GetInt(1), 0x1234) << "missing bytes read as zero, nothing past the value is read";
}

TEST(PropertyContainer, LargestValueIsStoredOneMoreIsRefusedKeepingTheOld)
{
    RecordingContainer c;
    c.SetText(4, "old", false);
    const auto largest = Pattern(CTavoPropertyContainer::kLongestValue);
    EXPECT_EQ(c.SetBlob(9, largest.data(), CTavoPropertyContainer::kLongestValue, false), PropertySetResult::Stored);
    EXPECT_EQ(c.GetLength(9), CTavoPropertyContainer::kLongestValue);
    EXPECT_EQ(std::memcmp(c.GetPointer(9), largest.data(), largest.size()), 0);

    const auto tooLong = Pattern(CTavoPropertyContainer::kLongestValue + 1);
    EXPECT_EQ(c.SetBlob(4, tooLong.data(), CTavoPropertyContainer::kLongestValue + 1, true), PropertySetResult::Refused);
    EXPECT_STREQ(static_cast<const char*>(c.GetPointer(4)), "old");
    const std::string longText(CTavoPropertyContainer::kLongestValue, 'x');
    EXPECT_EQ(c.SetText(4, longText.c_str(), true), PropertySetResult::Refused) << "the terminator makes it too long";
    EXPECT_STREQ(static_cast<const char*>(c.GetPointer(4)), "old");
    // Both refused sets asked for sending, so this shows that a refused value is not announced
    // either.
    EXPECT_TRUE(c.sent.empty());
}

TEST(PropertyContainer, OnlyValuesThatFitADatagramAreSent)
{
    struct Case {
        uint32_t length;
        PropertySetResult result;
        bool sent;
    };
    // Each case asks for sending. The two in the middle sit on either side of the limit: the
    // longest value that is sent, and one byte more, which is stored but reported as NotSent.
    const Case cases[] = {
        {1, PropertySetResult::Stored, true},
        {CTavoPropertyContainer::kLongestSentValue, PropertySetResult::Stored, true},
        {CTavoPropertyContainer::kLongestSentValue + 1, PropertySetResult::NotSent, false},
        {2000, PropertySetResult::NotSent, false},
    };
    for (const Case& test : cases) {
        RecordingContainer c;
        const auto blob = Pattern(test.length);
        EXPECT_EQ(c.SetBlob(3, blob.data(), test.length, true), test.result) << test.length;
        EXPECT_EQ(c.GetLength(3), test.length) << "stored either way";
        ASSERT_EQ(c.sent.size(), test.sent ? 1u : 0u) << test.length;
        if (test.sent) {
            EXPECT_EQ(c.sent[0].value, blob) << "never cut";
        }
    }
}

TEST(PropertyContainer, CopyIntoTooSmallBufferWritesNothing)
{
    RecordingContainer c;
    c.SetText(1, "sixteen letters!", false);
    char buffer[8] = "unused";
    // The result is the length needed, 16 letters and the terminator, so a caller can tell from 17
    // > 8 that nothing was copied.
    EXPECT_EQ(c.Copy(1, buffer, sizeof buffer), 17u);
    EXPECT_STREQ(buffer, "unused");
}

TEST(PropertyContainerDeathTest, ValueIsReadOnlyBetweenSets)
{
    RecordingContainer c;
    c.SetInt(1, 5, false);
    // The volatile keeps the compiler from dropping a write whose result is not used. The write
    // must hit protected memory and end the process; EXPECT_DEATH runs it in a child process, so
    // the test itself goes on.
    auto* value = static_cast<volatile uint8_t*>(const_cast<void*>(c.GetPointer(1)));
    EXPECT_DEATH({ value[0] = 1; }, "");
}

TEST(PropertyContainer, LockIsRecursiveAndExcludesOtherThreads)
{
    RecordingContainer c;
    c.Lock();
    c.Lock();
    c.SetInt(1, 1, false);
    std::atomic<bool> stored{false};
    std::thread other([&] {
        c.SetInt(1, 2, false);
        stored = true;
    });
    // Gives the other thread time to reach its set and block there. The first Unlock then releases
    // one of two levels, so the value must still be 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.Unlock();
    EXPECT_EQ(c.GetInt(1), 1) << "still held once";
    c.Unlock();
    // The thread can finish only after the second Unlock; joining earlier would wait forever. The
    // join also makes the reads below see its store.
    other.join();
    EXPECT_TRUE(stored);
    EXPECT_EQ(c.GetInt(1), 2);
}

} // namespace
