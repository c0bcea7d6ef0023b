/*
 * Checks that a sound definition keeps its header, its twelve link slots and its name consistent
 * while it is reset, linked, copied and stored. Each test builds its own records and shares
 * nothing with the others. The storage tests go through a file in a temporary directory: a record
 * is written and its bytes are checked against the fixed layout, then a fresh record reads them
 * back. Changing a field's size or order breaks those byte offsets, and with them files already
 * stored.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sys/sound/sys_sound_def.h"
#include "sys/sys_file.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SoundDef, ResetGivesFullVolumeNoSampleAndFreeLinks)
{
    SYS_SOUND_DEF def;
    def.head.frequency = 5;
    def.head.loop = 1;
    def.AddLink(3);
    // The fields were changed first, so the defaults checked below come from Reset and not from
    // construction.
    def.Reset();
    EXPECT_EQ(def.head.volume, 100);
    EXPECT_EQ(def.head.sample, kNoSample);
    EXPECT_EQ(def.head.frequency, 0u);
    EXPECT_EQ(def.head.loop, 0u);
    EXPECT_EQ(def.name, nullptr);
    EXPECT_EQ(def.AnyLink(), 0);
    for (uint16_t link : def.links) EXPECT_EQ(link, SYS_SOUND_DEF::kFreeLink);
}

TEST(SoundDef, LinksFillFreeSlotsOnceEach)
{
    SYS_SOUND_DEF def;
    EXPECT_EQ(def.AddLink(7), 1);
    EXPECT_EQ(def.AddLink(7), 0);
    // 7 sits in slot 0 and the ids 100 to 110 take slots 1 to 11, which fills all twelve. 105
    // therefore sits in slot 6, the one freed and used again below.
    for (uint16_t id = 100; id < 111; ++id) EXPECT_EQ(def.AddLink(id), 1) << id;
    EXPECT_EQ(def.AddLink(200), 0);  // the thirteenth distinct id
    EXPECT_EQ(def.HasLink(105), 1);
    def.RemoveLink(105);
    EXPECT_EQ(def.HasLink(105), 0);
    EXPECT_EQ(def.AddLink(200), 1);  // into the freed slot
    EXPECT_EQ(def.links[6], 200);
    EXPECT_EQ(def.AnyLink(), 1);
}

TEST(SoundDef, AttenuationInHundredthsOfADecibel)
{
    struct Case {
        int32_t volume;
        int32_t level;
        int32_t stored;
    };
    // The levels follow -0.4 * (100 - volume) squared: 75 gives 0.4 * 625 = 250. The call also
    // writes the volume back, held between 1 and 100, yet a volume of 0 still yields the full
    // -4000.
    const Case cases[] = {{100, 0, 100},   {90, -40, 90},   {75, -250, 75}, {50, -1000, 50},
                          {0, -4000, 1},   {150, 0, 150},   {-5, -4000, 1}};
    for (const Case& c : cases) {
        SYS_SOUND_DEF def;
        def.head.volume = c.volume;
        EXPECT_EQ(def.Attenuation(), c.level) << c.volume;
        EXPECT_EQ(def.head.volume, c.stored) << c.volume;
    }
}

TEST(SoundDef, NamesAreCopiesAndEmptyTextKeepsTheOld)
{
    SYS_SOUND_DEF a;
    char text[] = "anvil";
    a.SetName(text);
    text[0] = 'X';
    EXPECT_STREQ(a.name, "anvil");
    a.SetName("");
    a.SetName(nullptr);
    EXPECT_STREQ(a.name, "anvil");

    SYS_SOUND_DEF b;
    b.SetName("keep");
    SYS_SOUND_DEF nameless;
    nameless.head.volume = 42;
    // A source without a name copies its header but leaves the target's name alone.
    nameless.CopyTo(b);
    EXPECT_STREQ(b.name, "keep");
    EXPECT_EQ(b.head.volume, 42);
    b.CopyFrom(a);
    EXPECT_STREQ(b.name, "anvil");
    // Equal text at different addresses: each record holds its own copy.
    EXPECT_NE(b.name, a.name);
}

TEST(SoundDef, WritesTheStoredFormAndReadsItBack)
{
    TempDir dir;
    const std::string path = dir.File("def.bin");
    SYS_SOUND_DEF def;
    def.InitSample(9, SoundSampleInfo{22050});
    def.head.varyVolume = 1;
    def.head.volumeRange = 12;
    def.AddLink(4);
    {
        SYS_FILE file(path.c_str());
        file.Recreate();
        ASSERT_EQ(def.Write(file), 1);
    }
    const std::string bytes = ReadFileBytes(path);
    // No name was set, so it is stored as a single space and reads back as " ", not as null.
    ASSERT_EQ(bytes.size(), 52u);  // 26 + 24 + " " and its zero
    EXPECT_EQ(bytes.substr(50), std::string(" \0", 2));
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x22);  // 22050 = 0x5622
    EXPECT_EQ(static_cast<uint8_t>(bytes[24]), 9);
    EXPECT_EQ(static_cast<uint8_t>(bytes[26]), 4);

    SYS_SOUND_DEF back;
    SYS_FILE file(path.c_str());
    ASSERT_EQ(back.Reload(file), 1);
    EXPECT_STREQ(back.name, " ");
    EXPECT_EQ(back.head.frequency, 22050u);
    EXPECT_EQ(back.head.sample, 9);
    EXPECT_EQ(back.head.volumeRange, 12);
    EXPECT_EQ(back.HasLink(4), 1);
}

TEST(SoundDef, TruncatedReadFails)
{
    TempDir dir;
    const std::string path = dir.File("short.bin");
    // 10 bytes end inside the 26-byte header, while 50 hold the header and all links and stop
    // where the name would begin.
    for (size_t size : {size_t{10}, size_t{50}}) {
        WriteFileBytes(path, std::string(size, 'a'));  // no name terminator either
        SYS_FILE file(path.c_str());
        SYS_SOUND_DEF def;
        EXPECT_EQ(def.Read(file), 0) << size;
        // Even with a complete header in the file, a failed read leaves the default volume and
        // none of the 'a' bytes.
        EXPECT_EQ(def.head.volume, 100) << size;
    }
}

}  // namespace
