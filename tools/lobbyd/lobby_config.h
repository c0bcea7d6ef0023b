#pragma once
// lobbyd's lobby.cfg: one setting a line, fields separated by tabs, '#'
// starts a comment.
//   game WORD                  the game id text identify must carry ("HRTW")
//   program-checksum N         identify is refused unless the program checksum is N
//   library-checksum N         the same for the library's checksum
//   file-checksum NAME N       message 40 for NAME answers 1 unless the checksum is N
//   room NAME TEXT FLAGS CAPACITY
//   icon MASK NAME VALUE       one record of the icon table (message 34)
//   rank FILE                  the rank-icon picture of the files folder (message 21)
//   servers LIST               the server list (message 22)
//   motd TEXT                  notice 255 after login
//   announce FILE TEXT         message 19 after login and on each keep-alive, for a file of the files folder
//   operator NAME              may /kick and /ban
//   udp-expected-port N        a probe from this port passes the UDP check (6112)
//   update-host HOST           named in the accepting identify answer
//   welcome TEXT               the accepting identify answer's text
//   echo-interval MS           message 18 to every logged-in client this often (60000)

#include <cstdint>
#include <string>
#include <vector>

struct RoomConfig {
    std::string name;
    std::string text;
    uint32_t flags = 0;
    uint32_t capacity = 100;
};

struct IconConfig {
    uint32_t mask = 0;
    std::string name;
    uint32_t value = 0;
};

struct FileCheck {
    std::string name;
    uint32_t checksum = 0;
};

struct Announce {
    std::string file;
    std::string text;
};

struct LobbyConfig {
    std::string game = "HRTW";
    bool checkProgram = false;
    uint32_t programChecksum = 0;
    bool checkLibrary = false;
    uint32_t libraryChecksum = 0;
    std::vector<FileCheck> fileChecks;
    std::vector<RoomConfig> rooms;
    std::vector<IconConfig> icons;
    std::string rankFile;
    std::string servers;
    std::string motd;
    std::vector<Announce> announces;
    std::vector<std::string> operators;
    uint32_t udpExpectedPort = 6112;
    std::string updateHost = "localhost";
    std::string welcome = "Welcome";
    uint32_t echoIntervalMs = 60000;
};

// False with the line named in `error` for a line it cannot take.
bool ReadLobbyConfig(const std::string& path, LobbyConfig& out, std::string& error);
// What lobbyd serves without a configuration: one open room.
LobbyConfig DefaultLobbyConfig();
