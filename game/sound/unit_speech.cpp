/*
 * Turns a unit type and speech kind into the path of a voice file, and keeps a table of how many
 * numbered variants each soldier folder holds for each kind. A citizen type leads straight to one
 * of two fixed stems, a soldier type to a folder whose files are named by kind and number.
 * CountSpeechVariants fills the table by probing the disk with the same path builder; until it has
 * run, VariantCount returns 0.
 */
#include "game/sound/unit_speech.h"

#include <cstdio>
#include <filesystem>

#include "platform/os/path.h"

namespace speech {

namespace {

const char* const kCitizenStems[kCitizenTypes][2] = {
    {"militia\\select3", "militia\\death1"},        {"axeman\\select0", "axeman\\death0"},
    {"bowman\\select2", "bowman\\death1"},          {"swordman\\select0", "swordman\\death2"},
    {"militia\\select1", "militia\\death2"},        {"crossbowman\\select1", "crossbowman\\death0"},
    {"lanceman\\select1", "lanceman\\death1"},      {"cavalry\\select0", "cavalry\\death2"},
    {"cavalry\\select0", "cavalry\\death2"},        {"thornmen\\select1", "thornmen\\death1"},
    {"pikeman\\select1", "pikeman\\death1"},        {"thornmen\\select3", "thornmen\\death4"},
    {"pikeman\\select3", "pikeman\\death2"},        {"bowman\\select3", "bowman\\death0"},
};

// Indexed by the type less 14, and folders may repeat: types 17 and 24 both lead to "bowman".
const char* const kFolders[kSoldierFolders] = {
    "militia", "axeman",    "swordman", "bowman",  "crossbow", "lanceman", "pikeman", "cavalry",
    "thornmen", "barbarian", "bowman",  "lanceman", "barbarian", "cavalry", "nix",    "nix",
};

const char* const kKindNames[kKinds] = {
    "SELECT", "SEND", "ATTACK", "HALT", "LEFT", "RIGHT", "EAT", "HALVE", "JOIN", "FORMAT", "DEATH", "STORM", "BATTLE",
};

uint8_t g_variantCounts[kSoldierFolders][kKinds] = {};

bool FileExists(const std::string& game_path)
{
    std::error_code ec;
    // The overload with an error code reports a failed query as false instead of throwing.
    return std::filesystem::is_regular_file(os::ResolvePath(game_path), ec);
}

}  // namespace

const char* CitizenStem(int type, int kind)
{
    if (type < 0 || type >= kCitizenTypes) return nullptr;
    return kCitizenStems[type][kind == 0 ? 0 : 1];
}

const char* SoldierFolder(int type)
{
    int folder = type - kFirstSoldierType;
    return folder >= 0 && folder < kSoldierFolders ? kFolders[folder] : nullptr;
}

const char* KindName(int kind) { return kind >= 0 && kind < kKinds ? kKindNames[kind] : nullptr; }

std::string SpeechFilePath(const char* stem) { return std::string("Data\\Sfx\\Speech\\") + stem + ".snd"; }

std::string VariantFilePath(const char* folder, int kind, int variant)
{
    char path[128];
    // The kind must be 0..12, since KindName returns null outside that range.
    std::snprintf(path, sizeof path, "Data\\Sfx\\Speech\\%s\\%s%d.snd", folder, KindName(kind), variant);
    return path;
}

void CountSpeechVariants()
{
    for (int folder = 0; folder < kSoldierFolders; ++folder) {
        for (int kind = 0; kind < kKinds; ++kind) {
            // Counting stops at the first gap: with files 0, 1 and 3 present the count is 2, so
            // each number below the count had a file.
            uint8_t count = 0;
            while (count < kMaxVariants && FileExists(VariantFilePath(kFolders[folder], kind, count))) ++count;
            g_variantCounts[folder][kind] = count;
        }
    }
}

uint8_t VariantCount(int folder, int kind)
{
    if (folder < 0 || folder >= kSoldierFolders || kind < 0 || kind >= kKinds) return 0;
    return g_variantCounts[folder][kind];
}

}  // namespace speech
