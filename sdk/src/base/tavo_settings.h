#pragma once
// The library's settings and their defaults, all under one key: per user the
// installation GUID and the game data port, per machine the lobby server list,
// the update server and the lobby key generator's constants.

#include <cstdint>
#include <string>

constexpr const char* kTavoSettingsKey = "Software\\Orvane\\TAVO";
constexpr uint32_t kDefaultGameDataPort = 6112;
// Built-in server names stay on this machine unless a setting says otherwise.
constexpr const char* kDefaultServerList = "localhost";
constexpr uint32_t kDefaultKeyMultiplier = 214013;
constexpr uint32_t kDefaultKeyIncrement = 2531011;

// "GUID": created and stored when absent; a stored value of the wrong type
// or length gives zeros and is left as it is.
void ReadInstallationGuid(uint8_t guid[16]);
// "GameDataPort": a number from 1 to 65535, else the default.
uint32_t ReadGameDataPort();
// "Server": ';'-separated lobby hosts.
std::string ReadServerList();
// A store that cannot be written keeps the old list; 0 then.
int WriteServerList(const std::string& servers);
// "UpdateServer": false when not set.
bool ReadUpdateServer(std::string& host);

struct KeyGeneratorSettings {
    uint32_t multiplier;
    uint32_t increment;
};
// "KeyMultiplier" and "KeyIncrement": the lobby server reads the same ones.
KeyGeneratorSettings ReadKeyGenerator();

// "FileSizeLimit": the largest file a game-session member accepts, in bytes (64 MB by default).
constexpr uint32_t kDefaultFileSizeLimit = 64u << 20;
uint32_t ReadFileSizeLimit();
// "QueryTarget": where local-network session queries are broadcast (dotted address).
constexpr const char* kDefaultQueryTarget = "255.255.255.255";
std::string ReadQueryTarget();

// "Debug": how much diagnosis the library writes (0 none, the default).
uint32_t ReadDebugLevel();
// "DebugLogFolder": where the debug log lives; empty for the current directory.
std::string ReadDebugLogFolder();
