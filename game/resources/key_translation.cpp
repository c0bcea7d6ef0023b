/*
 * Turns a key code and its modifier bits into a character by searching one table in order. Each
 * row carries a mask of the layouts it holds for, so a key that differs between layouts has two
 * rows and a common key has one. The language becomes a single bit that is tested against that
 * mask, and the first row that fits decides the result. The shorter overload takes the language
 * from the setup options.
 */
#include "game/resources/key_translation.h"

#include "game/shell/setup_options.h"

namespace {

struct KeyRow {
    uint8_t key;
    uint8_t plain;
    uint8_t shift;
    uint8_t alt;
    uint32_t layouts;  // bit n: the row holds for LANGUAGE n
};
static_assert(sizeof(KeyRow) == 8);

// kGerman is bit 0 and kOthers the remaining 31 bits, so a pair of rows with these two masks
// covers every layout exactly once.
constexpr uint32_t kGerman = 0x00000001;
constexpr uint32_t kOthers = 0xFFFFFFFE;
constexpr uint32_t kAll = 0xFFFFFFFF;
// Also the answer for a key that has rows, but none for the current layout: key 13 exists only
// under kOthers, so language 0 gets 'E' for it.
constexpr uint8_t kNoRow = 'E';
constexpr uint32_t kShiftBit = 0x40000000;
constexpr uint32_t kAltBit = 0x20000000;

// In search order: a key's German row before its row for the other layouts; the end row
// (mask 0) stops the search and is never matched.
constexpr KeyRow kRows[] = {
    {2, '1', '!', '1', kAll},
    {3, '2', '"', '2', kGerman},     {3, '2', '@', '2', kOthers},
    {4, '3', '3', '3', kGerman},     {4, '3', '#', '3', kOthers},
    {5, '4', '$', '4', kAll},
    {6, '5', '%', '5', kAll},
    {7, '6', '&', '6', kGerman},     {7, '6', '^', '6', kOthers},
    {8, '7', '/', '7', kGerman},     {8, '7', '&', '7', kOthers},
    {9, '8', '(', '[', kGerman},     {9, '8', '*', '[', kOthers},
    {10, '9', ')', ']', kGerman},    {10, '9', '(', ']', kOthers},
    {11, '0', '=', '0', kGerman},    {11, '0', ')', '0', kOthers},
    {12, 223, '?', '\\', kGerman},   {12, '-', '_', '-', kOthers},
    {43, '#', '`', '#', kGerman},    {43, '\\', '\\', '\\', kOthers},
    {53, '-', '_', '-', kGerman},    {53, '/', '?', '/', kOthers},
    {13, '=', '+', '=', kOthers},
    {16, 'q', 'Q', '@', kAll},
    {17, 'w', 'W', 'w', kAll},
    {18, 'e', 'E', 'e', kAll},
    {19, 'r', 'R', 'r', kAll},
    {20, 't', 'T', 't', kAll},
    {21, 'z', 'Z', 'z', kGerman},    {21, 'y', 'Y', 'y', kOthers},
    {22, 'u', 'U', 'u', kAll},
    {23, 'i', 'I', 'i', kAll},
    {24, 'o', 'O', 'o', kAll},
    {25, 'p', 'P', 'p', kAll},
    {30, 'a', 'A', 'a', kAll},
    {31, 's', 'S', 's', kAll},
    {32, 'd', 'D', 'd', kAll},
    {33, 'f', 'F', 'f', kAll},
    {34, 'g', 'G', 'g', kAll},
    {35, 'h', 'H', 'h', kAll},
    {36, 'j', 'J', 'j', kAll},
    {37, 'k', 'K', 'k', kAll},
    {38, 'l', 'L', 'l', kAll},
    {44, 'y', 'Y', 'y', kGerman},    {44, 'z', 'Z', 'z', kOthers},
    {45, 'x', 'X', 'x', kAll},
    {46, 'c', 'C', 'c', kAll},
    {47, 'v', 'V', 'v', kAll},
    {48, 'b', 'B', 'b', kAll},
    {49, 'n', 'N', 'n', kAll},
    {50, 'm', 'M', 'm', kAll},
    {51, ',', ';', ',', kGerman},    {51, ',', '<', ',', kOthers},
    {52, '.', ':', '.', kGerman},    {52, '.', '>', '.', kOthers},
    {39, 246, 214, 246, kGerman},    {39, ';', ':', ';', kOthers},
    {40, 228, 196, 228, kGerman},    {40, '`', '`', '`', kOthers},
    {26, 252, 220, 252, kGerman},    {26, '[', '{', '[', kOthers},
    {27, '+', '*', '+', kGerman},    {27, ']', '}', ']', kOthers},
    {41, '^', '^', '^', kGerman},    {41, '`', '`', '`', kOthers},
    {57, ' ', ' ', ' ', kAll},
    {255, ' ', ' ', ' ', 0},
};
// Adding or removing a row, the end row included, means changing this count as well.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 68);

}  // namespace

uint8_t TranslateKey(uint32_t modifiers, uint8_t key, int32_t language)
{
    // The low five bits: a negative LANGUAGE from the settings file must not shift by a
    // negative count (-1 acts as 31, an English layout).
    const uint32_t layout = 1u << (static_cast<uint32_t>(language) & 31u);
    // Key 21 under language 0 has layout bit 1 and stops at the German row with 'z'. Language 2
    // has bit 4, passes that row by and gets 'y' from the next one. Language 32 wraps to 0 and
    // acts as German.
    for (const KeyRow& row : kRows) {
        if (row.layouts == 0) break;
        if (row.key != key || (row.layouts & layout) == 0) continue;
        // Tested before Alt, so with both bits set the shift column is used. Other modifier bits
        // have no effect.
        if (modifiers & kShiftBit) return row.shift;
        if (modifiers & kAltBit) return row.alt;
        return row.plain;
    }
    return kNoRow;
}

// Reads the setting on each call, so a changed language takes effect with the next key.
uint8_t TranslateKey(uint32_t modifiers, uint8_t key) { return TranslateKey(modifiers, key, g_setupOptions.language); }
