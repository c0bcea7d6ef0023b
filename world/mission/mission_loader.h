#pragma once
// Mission scripts: the scrambled file, its grammar of "!KEYWORD arguments" commands, the
// conditional blocks, and the player count read ahead for the lobby. What each keyword does
// lives in mission_commands.cpp.

#include "world/players/ai.h"

#include <cstdint>
#include <string>
#include <vector>

#include "world/core/text_scanner.h"

class SYS_FILE;

class MissionLoader {
public:
    // Every byte of a mission file is exclusive-ored with this value; the writer in hmdata
    // uses the same constant.
    static constexpr uint8_t kScrambleByte = 0xB5;
    static constexpr uint16_t kNoPlayer = 0xFFFF;
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint16_t kStartRange = 200;

    // Scrambling and descrambling are the same operation.
    static void Scramble(std::vector<uint8_t>& bytes);
    // The script of a single-player mission number: "mission", "smission" or "dmission" by
    // its range.
    static std::string SinglePlayerFile(uint32_t mission);
    // The script of a lobby mission; empty from 50 on, where a saved game is resumed.
    static std::string NetworkFile(uint32_t lobbyMission);

    bool LoadFile(const char* path);
    bool Run(SYS_FILE& file, bool skip);
    void Reset() { currentPlayer = 0; }
    // false for an empty or unreadable file; nothing has happened then.
    bool Interpret(SYS_FILE& file);
    // The whole content of a mission file, still scrambled.
    bool InterpretBytes(std::vector<uint8_t> bytes);

    static uint16_t LookupKeyword(const char* word);
    // The first "SET_MAX_PLAYER" of the file, or -1.
    static int16_t ReadMaxPlayers(SYS_FILE& file);
    static int16_t ReadMaxPlayersBytes(std::vector<uint8_t> bytes);

    // Arguments, for the keyword handlers: the next number wherever it stands (0 when none
    // is left), the next word, the next path.
    int32_t Arg();
    bool Word(char* out, size_t capacity) { return scanner_.ReadWord(out, capacity); }
    bool Path(char* out, size_t capacity) { return scanner_.ReadPath(out, capacity); }

    // A soldier group of the current player in formation around (x, y); the group id, or
    // kNone when none was made (mission_group.cpp).
    uint16_t PlaceGroup(int32_t type, int32_t x, int32_t y, int32_t facing, int32_t columns, int32_t count);

    // The current player when it names a player of the table, else null.
    bool CurrentIsPlayer() const { return currentPlayer < 8; }
    // The Ai of the current player, or null.
    Ai* CurrentAi() const;

    // Interpreter state of one run.
    uint16_t currentPlayer = 0;
    uint8_t multiplayer = 0;
    uint16_t depth = 0;
    uint16_t active = 0;
    uint8_t positions[6] = {255, 255, 255, 255, 255, 255};
    uint16_t lastHouse = kNone;
    uint16_t lastGroup = kNone;
    AiAttack attack{};
    // The lobby's wares option and start-position option; single-player games have neither.
    uint8_t waresOption = 0;
    uint8_t startPositionOption = 0;

private:
    void ResetRunState();
    void Execute(uint16_t id);  // mission_commands.cpp
    void Condition(bool holds);
    void AfterScript();

    TextScanner scanner_;
};

extern MissionLoader* g_missionLoader;
