// hmdata OUTDIR [--towns]: writes the generated data set, the same bytes on every run.
// --towns adds the town saves that tests and benchmarks load; the game's own set goes
// without them.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/hmdata/data_out.h"

// The generators in the order they run, one line each.
#define HM_DATA_GENERATORS(X) \
    X(WriteFolders)           \
    X(WriteTexts)             \
    X(WriteFonts)             \
    X(WriteDefines)           \
    X(WriteMaps)              \
    X(WriteTerrainGraphics)   \
    X(WriteSprites)           \
    X(WriteUnitSprites)       \
    X(WriteMenus)             \
    X(WriteMissions)          \
    X(WriteSounds)            \
    X(WriteVideos)            \
    X(WriteLobby)             \
    X(WriteMidi)              \
    /* end of the list */

#define HM_DECLARE_GENERATOR(name) bool name(const DataOut&);
HM_DATA_GENERATORS(HM_DECLARE_GENERATOR)
bool WriteTowns(const DataOut&);

namespace {

struct Generator {
    const char* name;
    DataGenerator run;
};

#define HM_GENERATOR_ENTRY(name) {#name, name},
const Generator kGenerators[] = {HM_DATA_GENERATORS(HM_GENERATOR_ENTRY)};

}  // namespace

int RunMissionTool(int argc, char** argv);

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "mission") return RunMissionTool(argc, argv);
    const bool towns = argc == 3 && std::string(argv[2]) == "--towns";
    if (argc != 2 && !towns) {
        std::fprintf(stderr, "usage: hmdata OUTDIR [--towns]\n       hmdata mission pack|unpack IN OUT\n");
        return 2;
    }
    const DataOut out{std::filesystem::path(argv[1])};
    for (const Generator& generator : kGenerators) {
        if (!generator.run(out)) {
            std::fprintf(stderr, "hmdata: %s failed\n", generator.name);
            return 1;
        }
    }
    if (towns && !WriteTowns(out)) {
        std::fprintf(stderr, "hmdata: WriteTowns failed\n");
        return 1;
    }
    return 0;
}
