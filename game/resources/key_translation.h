#pragma once
// Characters from key codes, for the places where the player types: the game reads the
// keyboard only as key codes. Layout 0 (LANGUAGE 0) is a German keyboard (Y and Z
// exchanged, umlauts, sharp s, AltGr signs); every other LANGUAGE gives the English rows.
// Characters are code page 1252 bytes.

#include <cstdint>

// With the layout of g_setupOptions.language. Shift wins over Alt; Ctrl is not looked at;
// a key without a row gives 'E'.
uint8_t TranslateKey(uint32_t modifiers, uint8_t key);
uint8_t TranslateKey(uint32_t modifiers, uint8_t key, int32_t language);
