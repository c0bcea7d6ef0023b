/*
 * Checks how TranslateKey turns a key number and modifier bits into a character of the layout a
 * language selects. A table of cases covers letters, signs, modifiers, unusual languages and
 * unknown keys, and a second test shows that a call without a language takes it from the global
 * settings. The last test ties the translation to the generated fonts, which must be able to draw
 * what the edit box keys produce.
 */
#include "game/resources/key_translation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/shell/setup_options.h"
#include "sys/sys_font.h"

namespace {

// Each modifier has a bit of its own, so the cases can join them with |.
constexpr uint32_t kAlt = 0x20000000;
constexpr uint32_t kShift = 0x40000000;
constexpr uint32_t kCtrl = 0x80000000;

// The keys of the edit box's character zones, in their order.
const std::vector<uint8_t> kEditBoxKeys = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 43, 53, 13, 16, 17,
                                           18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 36, 37,
                                           38, 44, 45, 46, 47, 48, 49, 50, 51, 52, 39, 40, 26, 27, 41, 57};

TEST(KeyTranslation, CharactersByLayoutModifiersAndKey)
{
    // Keys 21 and 44 trade letters between languages 0 and 1. Shift wins over Alt (key 16 gives
    // 'Q', not '@'), and Ctrl changes nothing by itself. For key 21, language 32 answers like 0,
    // while 33 and -1 answer like 1. An 'E' comes back for a key without a row, whatever the
    // modifiers. Characters above 127 are given as numbers, since a literal would depend on the
    // source encoding.
    struct Case {
        int32_t language;
        uint32_t modifiers;
        uint8_t key;
        uint8_t character;
    } cases[] = {
        {0, 0, 21, 'z'},           {0, 0, 44, 'y'},          {1, 0, 21, 'y'},         {1, 0, 44, 'z'},
        {0, kShift, 21, 'Z'},      {1, kShift, 44, 'Z'},
        {0, kAlt, 16, '@'},        {0, kShift | kAlt, 16, 'Q'}, {0, 0, 16, 'q'},
        {0, 0, 13, 'E'},           {1, 0, 13, '='},          {1, kShift, 13, '+'},
        {0, 0, 39, 246},           {0, kShift, 39, 214},     {0, 0, 40, 228},         {0, kShift, 40, 196},
        {0, 0, 26, 252},           {0, kShift, 26, 220},     {0, 0, 12, 223},         {0, kShift, 12, '?'},
        {0, kAlt, 12, '\\'},       {1, 0, 39, ';'},          {1, kShift, 26, '{'},    {1, 0, 12, '-'},
        {0, kShift, 3, '"'},       {1, kShift, 3, '@'},      {0, kAlt, 9, '['},       {1, 0, 43, '\\'},
        {33, 0, 21, 'y'},          {32, 0, 21, 'z'},         {-1, 0, 21, 'y'},        {-1, 0, 13, '='},
        {0, kCtrl, 21, 'z'},       {0, kCtrl | kShift, 21, 'Z'}, {1, kCtrl | kAlt, 16, '@'},
        {0, 0, 57, ' '},           {0, 0, 1, 'E'},           {1, 0, 255, 'E'},        {1, kShift, 200, 'E'},
    };
    for (const Case& c : cases) {
        // std::dec is needed because std::hex would stay in force for the key, and int{} prints
        // the byte as a number instead of a character.
        EXPECT_EQ(TranslateKey(c.modifiers, c.key, c.language), c.character)
            << "language " << c.language << ", modifiers " << std::hex << c.modifiers << std::dec << ", key "
            << int{c.key};
    }
}

TEST(KeyTranslation, TheLayoutComesFromTheSettings)
{
    // The setting is global, so it is restored at the end. The checks are EXPECT, which carries on
    // after a failure and still reaches the restore.
    const int32_t saved = g_setupOptions.language;
    g_setupOptions.language = 0;
    EXPECT_EQ(TranslateKey(0, 21), 'z');
    g_setupOptions.language = 1;
    EXPECT_EQ(TranslateKey(0, 21), 'y');
    g_setupOptions.language = saved;
}

TEST(KeyTranslation, EveryEditBoxKeyGivesACharacterOfTheGeneratedFonts)
{
    ASSERT_EQ(kEditBoxKeys.size(), 48u);
    std::vector<SYS_FONT> fonts(16);
    std::vector<std::string> names;
    size_t loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(HM_TEST_DATA_DIR) / "data/gfx/fonts")) {
        // Stops the test before a seventeenth font would be written past the vector.
        ASSERT_LT(loaded, fonts.size());
        fonts[loaded].Load(entry.path().c_str());
        names.push_back(entry.path().filename().string());
        ++loaded;
    }
    // With no font loaded, the drawing loop below would run zero times and pass without checking
    // anything.
    ASSERT_GT(loaded, 0u);

    for (int32_t language : {0, 1}) {
        for (uint8_t key : kEditBoxKeys) {
            // Key 13 has no row in language 0. Without modifiers a letter key gives a small
            // letter, so 'E' can be taken as the sign of a missing row.
            const bool has_row = !(language == 0 && key == 13);
            EXPECT_EQ(TranslateKey(0, key, language) != 'E', has_row) << "language " << language << ", key " << int{key};
            for (uint32_t modifiers : {0u, kShift, kAlt}) {
                const uint8_t c = TranslateKey(modifiers, key, language);
                for (size_t i = 0; i < loaded; ++i) {
                    // A space needs no glyph, just a width to advance by. The 'E' of a missing row
                    // has to be drawable too.
                    const bool drawable = c == ' ' ? fonts[i].SpaceWidth() > 0 : fonts[i].Glyph(c) != nullptr;
                    EXPECT_TRUE(drawable) << names[i] << ": character " << int{c} << " of key " << int{key};
                }
            }
        }
    }
}

}  // namespace
