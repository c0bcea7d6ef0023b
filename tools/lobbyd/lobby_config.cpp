/*
 * Reads the lobby's settings from a text file into a LobbyConfig. ReadLobbyConfig starts from the
 * defaults, splits each line at its tabs with Fields and lets Apply match the key together with
 * its number of fields and its numbers. The first line that does not fit ends the reading with an
 * error.
 */
#include "tools/lobbyd/lobby_config.h"

#include <fstream>

#include "tools/lobbyd/server_script.h"

namespace {

// Empty fields count, so a room without a text still has its five fields when both tabs are there.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Number parsing is part of each condition, so a bad number falls through to the final false just
// like an unknown key. A repeated single setting overwrites the earlier one, while rooms, icons,
// file checks, announces and operators add up.
bool Apply(const std::vector<std::string>& f, LobbyConfig& c)
{
    const std::string& key = f[0];
    const size_t n = f.size();
    uint32_t a = 0;
    uint32_t b = 0;
    // Four characters, because identify carries the game id as one 32-bit word.
    if (key == "game" && n == 2 && f[1].size() == 4) c.game = f[1];
    else if (key == "program-checksum" && n == 2 && ParseNumber(f[1], a)) c.checkProgram = true, c.programChecksum = a;
    else if (key == "library-checksum" && n == 2 && ParseNumber(f[1], a)) c.checkLibrary = true, c.libraryChecksum = a;
    else if (key == "file-checksum" && n == 3 && ParseNumber(f[2], a)) c.fileChecks.push_back({f[1], a});
    else if (key == "room" && n == 5 && !f[1].empty() && ParseNumber(f[3], a) && ParseNumber(f[4], b))
        c.rooms.push_back({f[1], f[2], a, b});
    else if (key == "icon" && n == 4 && ParseNumber(f[1], a) && ParseNumber(f[3], b)) c.icons.push_back({a, f[2], b});
    else if (key == "rank" && n == 2) c.rankFile = f[1];
    else if (key == "servers" && n == 2) c.servers = f[1];
    else if (key == "motd" && n == 2) c.motd = f[1];
    else if (key == "announce" && n == 3) c.announces.push_back({f[1], f[2]});
    else if (key == "operator" && n == 2) c.operators.push_back(f[1]);
    else if (key == "udp-expected-port" && n == 2 && ParseNumber(f[1], a) && a > 0 && a < 65536) c.udpExpectedPort = a;
    else if (key == "update-host" && n == 2) c.updateHost = f[1];
    else if (key == "welcome" && n == 2) c.welcome = f[1];
    else if (key == "echo-interval" && n == 2 && ParseNumber(f[1], a) && a > 0) c.echoIntervalMs = a;
    else return false;
    return true;
}

} // namespace

LobbyConfig DefaultLobbyConfig()
{
    LobbyConfig c;
    c.rooms.push_back({"Hearthmoor", "", 0, 100});
    return c;
}

bool ReadLobbyConfig(const std::string& path, LobbyConfig& out, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // Starts without any room; the built-in one comes from DefaultLobbyConfig alone.
    out = LobbyConfig{};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only a '#' in the first column makes a comment, so a message text may contain one.
        if (line.empty() || line[0] == '#') continue;
        if (!Apply(Fields(line), out)) {
            error = path + " line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}
