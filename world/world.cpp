#include "world/world.h"

#include "world/command_queue.h"
#include "world/game_random.h"
#include "world/game_session.h"
#include "world/manager_standins.h"
#include "world/world_hash.h"
#include "sys/byte_io.h"

#include <cstddef>

namespace World {

bool Load(const char* mapPath)
{
    if (Exists()) FreeManagers();  // a second load must not leak the first world
    Reset();
    bool loaded = mapPath && standin::TerrainMapLoadFile(mapPath);
    if (!loaded) standin::TerrainMapCreate(kEmptyMapSize, kEmptyMapSize);
    CreateManagers();
    standin::UnitTypesLoad();
    standin::HouseTypesLoad();
    return true;
}

void CreateManagers()
{
    standin::CreatePointerTile();
    standin::CreateUnitPool();
    standin::CreateHousePool();
    standin::CreateRoutePool();
    standin::CreateTransportJobPool();
    standin::CreateStorePool();
    standin::CreatePlanPool();
    standin::CreateMapCursor();
    standin::CreateTerrainEditor();
    g_gameRandom = new GameRandom(GameRandom::kWorldSeed);
    standin::CreatePlayerStats();
    g_commandQueue = new CommandQueue();
    standin::CreateGroupPool();
    standin::CreateProjectilePool();
}

void FreeManagers()
{
    standin::FreeLaterManagers();
    delete g_commandQueue;
    delete g_gameRandom;
    standin::TerrainMapFree();
    Reset();
}

void Reset()
{
    g_commandQueue = nullptr;
    g_gameRandom = nullptr;
}

void Destroy()
{
    FreeManagers();
    Reset();
}

bool Exists() { return g_gameRandom && g_commandQueue; }

void Save(ByteWriter& out)
{
    // Terrain map, units, routes, transport jobs and storehouses come with their managers.
    if (g_gameRandom) g_gameRandom->Save(out);
    if (g_commandQueue) g_commandQueue->Save(out);
    // Plans, groups, projectiles, houses and player statistics likewise.
}

namespace {

struct Span {
    size_t offset;
    size_t size;
};

// Header fields that are the same on every machine of a game and affect its course.
constexpr Span kHashedHeader[] = {
    {offsetof(GameSessionHeader, tick), 4},
    {offsetof(GameSessionHeader, remap), 64 + 8},  // remap rows and map colours
    {offsetof(GameSessionHeader, tacticMission), 4},
    {offsetof(GameSessionHeader, playerCount), 1},
    {offsetof(GameSessionHeader, mode), 1},
    {offsetof(GameSessionHeader, missionNumber), 1},
};

void HashSession(WorldHasher& h, const GameSessionImage& image)
{
    const uint8_t* header = reinterpret_cast<const uint8_t*>(&image.header);
    for (const Span& s : kHashedHeader) h.Bytes(header + s.offset, s.size);
    for (const PlayerBlock& b : image.players) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&b);
        // Leaves out the host's block-received flag and the Ai placeholder.
        h.Bytes(p + offsetof(PlayerBlock, present), 8);
        h.Bytes(p + offsetof(PlayerBlock, startX), sizeof(PlayerBlock) - offsetof(PlayerBlock, startX));
    }
}

void HashCommands(WorldHasher& h, const CommandQueue& q)
{
    // Only the commands still to run: executed ones left in the array affect nothing.
    uint16_t n = q.mainCount();
    h.Bytes(&n, sizeof n);
    for (uint16_t i = 0; i < n; ++i) {
        Command c = q.main(i);
        h.Bytes(&c, sizeof c);
    }
}

}  // namespace

uint64_t Hash()
{
    WorldHasher h;
    if (g_session) HashSession(h, g_session->image);
    if (g_gameRandom) {
        ByteWriter w;
        g_gameRandom->Save(w);
        h.Bytes(w.bytes().data(), w.size());
    }
    if (g_commandQueue) HashCommands(h, *g_commandQueue);
    return h.value();
}

}  // namespace World
