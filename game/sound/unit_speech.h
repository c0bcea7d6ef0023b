#pragma once
// Where the units' voices live: a citizen type has two files, a soldier type a folder with
// numbered variants of each speech kind ("Data\Sfx\Speech\cavalry\ATTACK1.snd").

#include <cstdint>
#include <string>

namespace speech {

inline constexpr int kCitizenTypes = 14;       // unit types 0..13
inline constexpr int kFirstSoldierType = 14;   // types 14..29 by folder
inline constexpr int kSoldierFolders = 16;
inline constexpr int kKinds = 13;              // SELECT .. BATTLE
inline constexpr int kMaxVariants = 9;         // variants 0..8 are looked for

// The citizen's file stem: the first for kind 0, the second for every other; null past type 13.
const char* CitizenStem(int type, int kind);
// The folder of a soldier type 14..29; null otherwise.
const char* SoldierFolder(int type);
// "SELECT" .. "BATTLE"; null past kind 12.
const char* KindName(int kind);

// "Data\Sfx\Speech\<stem>.snd".
std::string SpeechFilePath(const char* stem);
// "Data\Sfx\Speech\<folder>\<KIND><variant>.snd".
std::string VariantFilePath(const char* folder, int kind, int variant);

// Counts, for each folder and kind, the consecutive variant files from 0 that exist (any
// letter case, at most kMaxVariants), into the table that PlayUnitSpeech reads.
void CountSpeechVariants();
// The counted variants of a folder (0..15) and kind; 0 outside the table.
uint8_t VariantCount(int folder, int kind);

}  // namespace speech
