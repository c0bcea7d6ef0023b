// The single-player missions of the generated data set, written as the game's scrambled
// scripts, and the "hmdata mission pack|unpack" tool that turns a plain script into a
// mission file and back.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sys/byte_io.h"
#include "tools/hmdata/data_out.h"
#include "world/mission/mission_loader.h"
#include "world/map/terrain_map.h"

namespace {

struct MissionPlan {
    int number;
    const char* map;  // one of the generated maps
    int players;
    bool waresBlocks;   // extra wares guarded by the lobby's wares option
    bool computers;     // computer players 2 and 5
};

constexpr MissionPlan kMissions[] = {
    {1, "data\\maps\\valley.map", 2, false, false},
    {2, "data\\maps\\riverlands.map", 2, true, false},
    {3, "data\\maps\\highlands.map", 6, true, true},
};

class Script {
public:
    void Comment(const std::string& text) { text_ += "; " + text + "\r\n"; }
    void Command(const std::string& keyword, std::initializer_list<int> args = {})
    {
        text_ += "!" + keyword;
        for (int a : args) text_ += " " + std::to_string(a);
        text_ += "\r\n";
    }
    void Raw(const std::string& line) { text_ += line + "\r\n"; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The walkable tile nearest to (cx, cy) whose square of radius r is walkable too.
bool FindOpenGround(TerrainMap& map, int cx, int cy, int r, int& outX, int& outY)
{
    const int w = int(map.Width()), h = int(map.Height());
    for (int ring = 0; ring < w + h; ++ring) {
        for (int y = cy - ring; y <= cy + ring; ++y) {
            for (int x = cx - ring; x <= cx + ring; ++x) {
                if (std::abs(x - cx) != ring && std::abs(y - cy) != ring) continue;
                bool open = x - r >= 1 && y - r >= 1 && x + r < w - 2 && y + r < h - 2;
                for (int j = y - r; open && j <= y + r; ++j)
                    for (int i = x - r; open && i <= x + r; ++i)
                        open = map.Tile(uint8_t(i), uint8_t(j))->IsWalkable();
                if (open) {
                    outX = x;
                    outY = y;
                    return true;
                }
            }
        }
    }
    return false;
}

void Town(Script& s, int x, int y, bool waresBlocks)
{
    s.Command("SET_STOCK", {x, y});
    for (int ware : {0, 1, 2, 8, 9, 10}) s.Command("ADD_WARE", {ware, 20 + ware});
    if (waresBlocks) {
        s.Comment("more wares for richer games, the most only with many wares");
        s.Raw("!IF MEDIUM_WARES");
        s.Command("ADD_WARE", {5, 15});
        s.Raw("  !IF MANY_WARES");
        s.Command("ADD_WARE", {6, 15});
        s.Raw("  !ENDIF");
        s.Raw("!ENDIF");
    }
    s.Command("SET_HOUSE", {14, x + 4, y});
    s.Command("SET_HOUSE", {9, x - 4, y});
    for (int i = -3; i <= 5; ++i) s.Command("SET_STREET", {x + i, y + 2});
    for (int i = 0; i < 4; ++i) s.Command("SET_UNIT", {0, x - 2 + i, y + 3});
    for (int i = 0; i < 2; ++i) s.Command("SET_UNIT", {9, x - 2 + i, y + 4});
    s.Command("SET_GROUP", {14, x + 1, y + 5, 4, 3, 6});
    s.Command("SEND_GROUP", {x + 1, y + 6, 4});
    s.Command("RELEASE_HOUSE", {11});
    s.Command("BLOCK_HOUSE", {26});
}

std::string MissionText(const MissionPlan& plan, TerrainMap& map)
{
    Script s;
    s.Comment("generated mission " + std::to_string(plan.number));
    s.Command("SET_MAX_PLAYER", {plan.players});
    s.Command("SET_HUMAN_PLAYER", {0});
    s.Command("ENABLE_PLAYER", {0});
    s.Raw(std::string("!SET_MAP ") + plan.map);
    const int w = int(map.Width()), h = int(map.Height());
    int x = w / 3, y = h / 2;
    FindOpenGround(map, w / 3, h / 2, 6, x, y);
    s.Command("SET_CURR_PLAYER", {0});
    s.Command("SET_MAP_COLOR", {40});
    s.Command("CLEAR_UP", {x, y, 12});
    Town(s, x, y, plan.waresBlocks);
    s.Command("ADD_GOAL", {2, 1, 520, 36000});
    s.Command("ADD_LOST_GOAL", {3, 0, 521, 0});
    s.Command("CENTER_SCREEN", {x, y});
    // Wild animals (script types 24 and up) roam the map.
    for (int i = 0; i < 6; ++i) {
        int ax = x, ay = y;
        if (FindOpenGround(map, (w * (i + 1)) / 7, (h * (6 - i)) / 7, 1, ax, ay)) s.Command("SET_UNIT", {24 + i % 3, ax, ay});
    }
    if (plan.computers) {
        for (int p : {2, 5}) {
            int cx = x, cy = y;
            FindOpenGround(map, p == 2 ? (2 * w) / 3 : w / 2, p == 2 ? h / 4 : (3 * h) / 4, 4, cx, cy);
            s.Command("SET_CURR_PLAYER", {p});
            s.Command("SET_AI_PLAYER");
            s.Command("SET_MAP_COLOR", {60 + p});
            s.Command("SET_AI_START_POSITION", {cx, cy});
            s.Raw("!SET_AI_CHARACTER CONSTRUCTORS " + std::to_string(4 + p));
            s.Raw("!SET_AI_CHARACTER TROUP_PARAM 1 8 4");
            s.Command("SET_AI_DEFENSE", {cx + 2, cy + 2, 4, 0, 20, 1});
            s.Raw("!SET_AI_ATTACK TARGET 3");
            s.Raw("!SET_AI_ATTACK POSITION " + std::to_string(x) + " " + std::to_string(y));
            s.Raw("!SET_AI_ATTACK TOTAL_AMOUNT 12");
            s.Command("COPY_AI_ATTACK", {0});
            if (p == 5) s.Command("SET_AI_NO_BUILD");
            s.Command("SET_STOCK", {cx, cy});
            s.Command("SET_GROUP", {15, cx, cy + 4, 4, 3, 6});
            s.Command("SET_ALLIANCE", {0, 0});
        }
    }
    return s.text();
}

std::vector<uint8_t> Scrambled(const std::string& text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    MissionLoader::Scramble(bytes);
    return bytes;
}

bool ReadMap(const DataOut& out, const char* gamePath, TerrainMap& map)
{
    std::ifstream in(out.PathOf(gamePath), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ByteReader reader(bytes.data(), bytes.size());
    return !bytes.empty() && map.Read(reader);
}

}  // namespace

bool WriteMissions(const DataOut& out)
{
    for (const MissionPlan& plan : kMissions) {
        TerrainMap map;
        if (!ReadMap(out, plan.map, map)) return DataOut::Fail(plan.map, "the map of a mission is missing");
        const std::string name = MissionLoader::SinglePlayerFile(uint32_t(plan.number));
        if (!out.WriteBytes(name, Scrambled(MissionText(plan, map)))) return false;
    }
    return true;
}

// hmdata mission pack IN.txt OUT.dat | hmdata mission unpack IN.dat OUT.txt
int RunMissionTool(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[2], "pack") != 0 && std::strcmp(argv[2], "unpack") != 0)) {
        std::fprintf(stderr, "usage: hmdata mission pack IN.txt OUT.dat\n"
                             "       hmdata mission unpack IN.dat OUT.txt\n");
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "hmdata: cannot read %s\n", argv[3]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Scrambling is its own inverse; the two words say which way the user means.
    MissionLoader::Scramble(bytes);
    std::ofstream outFile(argv[4], std::ios::binary | std::ios::trunc);
    outFile.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    outFile.close();
    if (!outFile) {
        std::fprintf(stderr, "hmdata: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
