/*
 * Turns a scrambled mission file into commands and runs them in file order. The bytes are
 * descrambled into a zero-terminated text, the run state is reset, and the scanner then hops from
 * one "!" to the next, looking up each word and executing it unless an enclosing block is
 * disabled. Handlers pull their own arguments from the same scanner, so its position is shared
 * state. Reading the player count uses a scanner of its own and leaves the run state alone.
 */
#include "world/mission/mission_loader.h"

#include "world/session/lan_slot_table.h"

#include "world/session/game_session.h"
#include "world/mission/mission_keywords.h"
#include "sys/sys_file.h"

#include <cstdio>
#include <cstring>

namespace {

MissionLoader s_loader;

bool ReadWhole(SYS_FILE& file, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    return file.IsOpen() && file.ReadRest(bytes) && !bytes.empty();
}

// The descrambled text with the zero the scanner stops at.
std::vector<char> TextOf(std::vector<uint8_t>& bytes)
{
    // This changes the caller's bytes in place, so a second call on the same vector would scramble
    // them again.
    MissionLoader::Scramble(bytes);
    std::vector<char> text(bytes.begin(), bytes.end());
    text.push_back(0);
    return text;
}

}  // namespace

MissionLoader* g_missionLoader = &s_loader;

void MissionLoader::Scramble(std::vector<uint8_t>& bytes)
{
    // For example, "!" is 0x21 and is stored as 0x94; the same operation on 0x94 gives 0x21 back.
    for (uint8_t& b : bytes) b ^= kScrambleByte;
}

std::string MissionLoader::SinglePlayerFile(uint32_t mission)
{
    char name[64];
    // Mission 49 gives mission49, 50 gives smission1, 99 gives smission50 and 100 gives dmission0.
    if (mission < 50)
        std::snprintf(name, sizeof name, "data\\mission\\mission%u.dat", mission);
    else if (mission < 100)
        std::snprintf(name, sizeof name, "data\\mission\\smission%u.dat", mission - 49);
    else
        std::snprintf(name, sizeof name, "data\\mission\\dmission%u.dat", mission - 100);
    return name;
}

std::string MissionLoader::NetworkFile(uint32_t lobbyMission)
{
    if (lobbyMission >= 50) return {};
    char name[64];
    std::snprintf(name, sizeof name, "data\\mission\\mmission%u.dat", lobbyMission);
    return name;
}

bool MissionLoader::LoadFile(const char* path)
{
    SYS_FILE file(path);
    bool ran = Run(file, false);
    file.Close();
    return ran;
}

bool MissionLoader::Run(SYS_FILE& file, bool skip)
{
    // ResetRunState does not touch currentPlayer, so it is set to 0 here, before the script and
    // again after it. With skip set the file is not read and the result is true.
    Reset();
    bool ran = skip ? true : Interpret(file);
    Reset();
    return ran;
}

uint16_t MissionLoader::LookupKeyword(const char* word) { return mission::LookupKeyword(word); }

bool MissionLoader::Interpret(SYS_FILE& file)
{
    std::vector<uint8_t> bytes;
    if (!ReadWhole(file, bytes)) return false;
    return InterpretBytes(std::move(bytes));
}

void MissionLoader::ResetRunState()
{
    multiplayer = 0;
    depth = active = 0;
    std::memset(positions, 255, sizeof positions);
    lastHouse = lastGroup = kNone;
    attack = AiAttack{};
    attack.range = kStartRange;
    // A network game takes the lobby's options; single-player games keep what the caller set.
    if (g_session->network()) {
        waresOption = g_lanSlotTable.wares;
        startPositionOption = g_lanSlotTable.startPositions;
    }
}

bool MissionLoader::InterpretBytes(std::vector<uint8_t> bytes)
{
    if (bytes.empty()) return false;
    std::vector<char> text = TextOf(bytes);
    ResetRunState();
    // The length leaves out the closing zero.
    scanner_.Init(text.data(), text.size() - 1);
    char word[TextScanner::kWordMax];
    while (scanner_.SeekChar('!')) {
        scanner_.Next();
        if (!scanner_.ReadWord(word, sizeof word)) break;
        const uint16_t id = LookupKeyword(word);
        // Taken before depth changes. A false condition at depth 1 lowers active to 0, so commands
        // are skipped; a nested "IF" raises only depth to 2, and its "ENDIF" brings it back to 1,
        // still disabled.
        const bool live = active >= depth;
        if (id == mission::kIf) {
            // A block inside a disabled one neither tests its condition nor enables anything.
            ++depth;
            if (live) {
                ++active;
                if (scanner_.ReadWord(word, sizeof word)) Execute(LookupKeyword(word));
            }
        } else if (id == mission::kEndif) {
            // A stray "ENDIF" would wrap the depth and disable the rest of the script.
            if (depth == 0) continue;
            if (live) --active;
            --depth;
        } else if (live) {
            Execute(id);
        }
    }
    AfterScript();
    // The text is local to this call, so the scanner must let go of it before returning.
    scanner_.Init(nullptr, 0);
    return true;
}

void MissionLoader::Condition(bool holds)
{
    // Outside a block there is nothing to disable.
    if (!holds && active > 0) --active;
}

void MissionLoader::AfterScript()
{
    // Every machine of a network game would push these commands into its own block.
    for (uint8_t p = 0; p < kMaxPlayers && !g_session->network(); ++p) {
        const PlayerBlock& b = g_session->player(p);
        Ai* ai = g_session->ai[p].get();
        if (!b.present || !b.computer || !ai) continue;
        for (int i = 0; i < 3; ++i) ai->army.Tick(ai->header.params);
    }
    g_session->host().ApplyPlayerColours();
}

int32_t MissionLoader::Arg()
{
    int32_t v = 0;
    return scanner_.ReadInt(v) ? v : 0;
}

Ai* MissionLoader::CurrentAi() const
{
    return CurrentIsPlayer() ? g_session->ai[currentPlayer].get() : nullptr;
}

int16_t MissionLoader::ReadMaxPlayers(SYS_FILE& file)
{
    std::vector<uint8_t> bytes;
    if (!ReadWhole(file, bytes)) return -1;
    return ReadMaxPlayersBytes(std::move(bytes));
}

int16_t MissionLoader::ReadMaxPlayersBytes(std::vector<uint8_t> bytes)
{
    if (bytes.empty()) return -1;
    std::vector<char> text = TextOf(bytes);
    TextScanner scanner;
    scanner.Init(text.data(), text.size() - 1);
    char word[TextScanner::kWordMax];
    while (scanner.SeekChar('!')) {
        scanner.Next();
        if (!scanner.ReadWord(word, sizeof word)) break;
        if (LookupKeyword(word) != mission::kSetMaxPlayer) continue;
        int32_t count = 0;
        if (!scanner.ReadInt(count) || count < 0) return -1;
        // The first usable count decides: 0 is returned as it is, and larger values are cut to
        // kMaxPlayers before narrowing.
        return int16_t(count > kMaxPlayers ? kMaxPlayers : count);
    }
    return -1;
}
