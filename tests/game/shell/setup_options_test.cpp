// Reading and writing "setup.cfg".
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "game/shell/setup_options.h"
#include "tests/support/temp_dir.h"

namespace {

// Starts from a default record, so a field that the text does not set, or sets to a refused value,
// shows its default in the result.
SetupOptions Parse(const std::string& text)
{
    SetupOptions o;
    ParseSetupText(text.c_str(), text.size(), o);
    return o;
}

TEST(SetupOptions, DefaultsAndKeywordTable)
{
    SetupOptions o;
    EXPECT_EQ(o.palette, 1);
    EXPECT_EQ(o.musicType, 2);
    EXPECT_EQ(o.soundVolume, 65520);
    EXPECT_EQ(o.midiVolume, 49140);
    EXPECT_EQ(o.cdVolume, 26208);
    EXPECT_STREQ(o.playerName, "NoName");
    EXPECT_STREQ(o.ovPlayerName, "Unknown");
    EXPECT_EQ(o.mouseSpeed, 15);
    EXPECT_EQ(o.resolution, 1);
    EXPECT_EQ(o.mciPlayer, nullptr);
    const char* names[] = {"SOUND_VOLUME", "MIDI_VOLUME", "CD_VOLUME", "MUSIC_TYPE", "SCREEN_MODE",
                           "PLAYER_NAME", "OV_PLAYER_NAME", "PALETTE", "MOUSE_SPEED", "AUTOSAVE",
                           "SCROLLING", "RESOLUTION", "LANGUAGE", "VIDEO"};
    // The bound comes from the table, so names needs an entry for each keyword, in the same order.
    // An id is the position plus one, from 1 for SOUND_VOLUME to 13 for LANGUAGE; VIDEO, at
    // position 13, has id 0 instead of 14.
    for (size_t i = 0; i < kSetupKeywordCount; ++i) {
        EXPECT_STREQ(kSetupKeywords[i].keyword, names[i]);
        EXPECT_EQ(kSetupKeywords[i].id, i == 13 ? 0 : i + 1);
    }
}

TEST(SetupOptions, ReadsTheFieldsATextNames)
{
    using Check = std::function<void(const SetupOptions&)>;
    // One text and the check of the record parsed from it. Several numbers are picked to show how
    // a value is narrowed: mouse speed 65538 is 65536 + 2 and comes out as 2, while palette 262 is
    // 256 + 6 and is refused just like 6.
    struct Case {
        const char* name;
        std::string text;
        Check check;
    } cases[] = {
        {"only resolution", "!RESOLUTION 3\r\n",
         [](const SetupOptions& o) {
             // An untouched record gives the expected defaults, so this case need not repeat their
             // values.
             SetupOptions d;
             EXPECT_EQ(o.resolution, 3);
             EXPECT_EQ(o.palette, d.palette);
             EXPECT_EQ(o.soundVolume, d.soundVolume);
             EXPECT_STREQ(o.playerName, d.playerName);
             EXPECT_EQ(o.videoFlag, d.videoFlag);
         }},
        {"resolution out of range", "!RESOLUTION 4\r\n!RESOLUTION -1",
         [](const SetupOptions& o) { EXPECT_EQ(o.resolution, 1); }},
        {"palette range", "!PALETTE 5\r\n", [](const SetupOptions& o) { EXPECT_EQ(o.palette, 5); }},
        {"palette out of range", "!PALETTE 6\r\n!PALETTE 262",
         [](const SetupOptions& o) { EXPECT_EQ(o.palette, 1); }},
        {"music type low byte", "!MUSIC_TYPE 258", [](const SetupOptions& o) { EXPECT_EQ(o.musicType, 2); }},
        {"music off", "!MUSIC_TYPE 0", [](const SetupOptions& o) { EXPECT_EQ(o.musicType, 0); }},
        {"mouse speed low 16 bits", "!MOUSE_SPEED 65538",
         [](const SetupOptions& o) { EXPECT_EQ(o.mouseSpeed, 2); }},
        {"volumes clamped", "!SOUND_VOLUME 70000 !MIDI_VOLUME -5 !CD_VOLUME 300",
         [](const SetupOptions& o) {
             // Volumes are clamped to 0..65535 instead of being refused or wrapped: 70000 becomes
             // 65535 and -5 becomes 0. The three settings share a line, so a keyword is found at
             // its mark and need not start a line.
             EXPECT_EQ(o.soundVolume, 65535);
             EXPECT_EQ(o.midiVolume, 0);
             EXPECT_EQ(o.cdVolume, 300);
         }},
        {"negative numbers", "!LANGUAGE -7 !AUTOSAVE 1 !SCROLLING 2",
         [](const SetupOptions& o) {
             EXPECT_EQ(o.language, -7);
             EXPECT_EQ(o.autosave, 1);
             EXPECT_EQ(o.scrolling, 2);
         }},
        {"video flag 2 is off", "!VIDEO 10 20 2",
         [](const SetupOptions& o) {
             // VIDEO takes three numbers: x, y and a flag. A flag of 2 is stored as 0, while the
             // next case shows 1 kept.
             EXPECT_EQ(o.videoX, 10);
             EXPECT_EQ(o.videoY, 20);
             EXPECT_EQ(o.videoFlag, 0);
         }},
        {"video flag 1", "!VIDEO -4 8 1", [](const SetupOptions& o) {
             EXPECT_EQ(o.videoX, -4);
             EXPECT_EQ(o.videoFlag, 1);
         }},
        {"player name keeps spaces, cut to 24",
         "!PLAYER_NAME  Sir Aldric of the Long Marsh Road\r\n!RESOLUTION 0",
         [](const SetupOptions& o) {
             // Both leading spaces are skipped, then 24 characters are kept, inner spaces
             // included. The rest of the long name is passed over, so the RESOLUTION on the next
             // line is still read.
             EXPECT_STREQ(o.playerName, "Sir Aldric of the Long M");
             EXPECT_EQ(o.resolution, 0);
         }},
        {"account name: first word in quotes", "!OV_PLAYER_NAME \"eve.smith\\x two\"",
         [](const SetupOptions& o) { EXPECT_STREQ(o.ovPlayerName, "eve.smith\\x"); }},
        {"long account name cut to its field", "!OV_PLAYER_NAME \"" + std::string(300, 'q') + "\"",
         [](const SetupOptions& o) {
             // One byte of the field stays for the terminating zero, so the 300 letters are cut to
             // the size less one.
             EXPECT_EQ(std::strlen(o.ovPlayerName), SetupOptions::kOvPlayerNameSize - 1);
         }},
        {"lower-case keyword ignored", "!resolution 3", [](const SetupOptions& o) { EXPECT_EQ(o.resolution, 1); }},
        {"unknown keyword and text between", "junk !FOO 9 more junk\n!RESOLUTION 2 trailing",
         [](const SetupOptions& o) { EXPECT_EQ(o.resolution, 2); }},
        {"screen mode ignored", "!SCREEN_MODE 3", [](const SetupOptions& o) { EXPECT_EQ(o.resolution, 1); }},
        {"keyword without value takes the next number", "!PALETTE\r\n!RESOLUTION 3",
         [](const SetupOptions& o) {
             // The search for a number does not stop at the line end. It runs over "!RESOLUTION"
             // to the 3, which goes to the palette, and the resolution keeps its default because
             // its keyword has been used up.
             EXPECT_EQ(o.palette, 3);
             EXPECT_EQ(o.resolution, 1);
         }},
        {"no number at the end", "!CD_VOLUME", [](const SetupOptions& o) { EXPECT_EQ(o.cdVolume, 26208); }},
        {"nothing after the mark", "!", [](const SetupOptions& o) { EXPECT_EQ(o.resolution, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(Parse(c.text));
    }
}

TEST(SetupOptions, WrittenFileHasTheExactForm)
{
    TempDir dir;
    SetupOptions o;
    o.resolution = 3;
    // The parser refuses a palette of 6, but the writer does no range check and puts out 250 as it
    // stands.
    o.palette = 250;
    o.language = -1;
    o.videoX = 12;
    o.videoFlag = 1;
    std::strcpy(o.playerName, "Ann Marsh");
    std::string path = dir.File("setup.cfg");
    WriteSetupCfgTo(path.c_str(), o);
    // The comparison is byte for byte: the lines have their own order, unlike the keyword table,
    // numbers are followed by a space before the line end, only the account name is quoted, and
    // SCREEN_MODE is not written.
    EXPECT_EQ(ReadFileBytes(path),
              "!MOUSE_SPEED 15 \r\n"
              "!SOUND_VOLUME 65520 \r\n"
              "!MIDI_VOLUME 49140 \r\n"
              "!CD_VOLUME 26208 \r\n"
              "!MUSIC_TYPE 2 \r\n"
              "!PALETTE 250 \r\n"
              "!AUTOSAVE 0 \r\n"
              "!SCROLLING 0 \r\n"
              "!RESOLUTION 3 \r\n"
              "!LANGUAGE -1 \r\n"
              "!VIDEO 12 0 1 \r\n"
              "!PLAYER_NAME Ann Marsh\r\n"
              "!OV_PLAYER_NAME \"Unknown\"\r\n");

    // Empty names are left out; a shorter record replaces a longer file whole.
    o.playerName[0] = 0;
    // With both names empty, neither name line may appear, so the search for "NAME" below covers
    // the two keywords at once.
    o.ovPlayerName[0] = 0;
    WriteSetupCfgTo(path.c_str(), o);
    std::string short_form = ReadFileBytes(path);
    EXPECT_EQ(short_form.find("NAME"), std::string::npos);
    // The VIDEO line is now the last one. If the file were overwritten without being cut, the tail
    // of the longer first version would follow it.
    EXPECT_TRUE(short_form.ends_with("!LANGUAGE -1 \r\n!VIDEO 12 0 1 \r\n")) << short_form;
}

TEST(SetupOptions, WrittenFileReadsBackAndMissingFileKeepsDefaults)
{
    TempDir dir;
    std::string path = dir.File("setup.cfg");
    SetupOptions o;
    // Nothing has been written yet, so this reads a missing file: the record must keep its
    // defaults.
    ReadSetupCfgFrom(path.c_str(), o);
    EXPECT_EQ(o.resolution, 1);
    EXPECT_FALSE(std::filesystem::exists(path));  // the empty file is gone again

    // Each value set here differs from its default, so a field lost in writing or reading shows up
    // below. "Two Words" also checks that a name with a space survives the round trip.
    o.resolution = 2;
    o.musicType = 0;
    o.mouseSpeed = 9;
    o.soundVolume = 1000;
    o.videoY = 33;
    std::strcpy(o.playerName, "Two Words");
    std::strcpy(o.ovPlayerName, "acct_1");
    WriteSetupCfgTo(path.c_str(), o);
    // A new record, so the values can only come from the file.
    SetupOptions back;
    ReadSetupCfgFrom(path.c_str(), back);
    EXPECT_EQ(back.resolution, 2);
    EXPECT_EQ(back.musicType, 0);
    EXPECT_EQ(back.mouseSpeed, 9);
    EXPECT_EQ(back.soundVolume, 1000);
    EXPECT_EQ(back.videoY, 33);
    EXPECT_STREQ(back.playerName, "Two Words");
    EXPECT_STREQ(back.ovPlayerName, "acct_1");
}

}  // namespace
