/*
 * Builds, frees, saves, restores and hashes the set of global manager pointers that make up the
 * simulated world. Load makes a fresh world from a map and the definition files, while LoadState
 * goes through ReadState, which fills a SavedState off to the side, and InstallState, which then
 * swaps it in for the running managers. Save and ReadState must keep the same manager order,
 * because the stream is read back purely by position. Hash walks the same state and blanks or
 * skips the parts that may differ between machines, so equal worlds give equal values.
 */
#include "world/world.h"

#include "world/session/command_queue.h"
#include "world/core/game_random.h"
#include "world/session/game_session.h"
#include "world/units/group_pool.h"
#include "world/houses/house_pool.h"
#include "world/houses/plan_pool.h"
#include "world/houses/store_pool.h"
#include "world/houses/transport_job_pool.h"
#include "world/players/ware_tally.h"
#include "world/units/projectile_pool.h"
#include "world/units/route_pool.h"
#include "world/units/unit_pool.h"
#include "world/world_hash.h"
#include "world/houses/house_types.h"
#include "world/map/map_cursor.h"
#include "world/players/player_stats.h"
#include "world/map/pointer_tile.h"
#include "world/map/terrain_editor.h"
#include "world/map/terrain_map.h"
#include "world/units/unit_types.h"
#include "sys/byte_io.h"
#include "sys/sys_file.h"

#include <cstddef>
#include <vector>

namespace World {

namespace {

// The file object lives until the reader returns, so the callback must not keep a reference to it.
// Whatever the callback returns is passed on as an int.
template <typename ReadFn>
int ReadDefinitions(const char* path, ReadFn read)
{
    SYS_FILE file(path);
    return read(file);
}

}  // namespace

// The result reports the unit definitions, not the map: a missing or unreadable map still gives
// true if UnitTypes::Load returns nonzero. The managers exist afterwards in both cases, so a
// caller that gets false still has a world to free.
bool Load(const char* mapPath)
{
    if (Exists()) FreeManagers();  // a second load must not leak the first world
    Reset();
    g_terrainMap = new TerrainMap();
    // A map that cannot be read leaves the empty world.
    if (!mapPath || !g_terrainMap->LoadFile(mapPath)) {
        // Clears what a failed LoadFile may have left in the map before the empty one is created
        // in the same object.
        g_terrainMap->Free();
        g_terrainMap->Create(kEmptyMapSize, kEmptyMapSize, 0);
    }
    // Has to follow the map setup, because the map cursor is built from the map's width and
    // height.
    CreateManagers();
    const int units = ReadDefinitions("data\\defines\\unit.dat", [](SYS_FILE& f) { return UnitTypes::Load(f); });
    ReadDefinitions("data\\defines\\houses.dat", [](SYS_FILE& f) { return HouseTypes::Read(f); });
    SineTable::Build();
    return units != 0;
}

// Overwrites the global pointers without deleting what they held, so call it only after Reset or
// FreeManagers, and with g_terrainMap already set.
void CreateManagers()
{
    g_pointerTile = new PointerTile(1, 1);
    g_pointerTile->SetPosition(10, 10);
    g_unitPool = new UnitPool();
    g_unitPool->Init();
    g_housePool = new HousePool();
    g_housePool->Init();
    g_routePool = new RoutePool();
    g_routePool->Init();
    g_transportJobPool = new TransportJobPool();
    g_transportJobPool->Init();
    g_storePool = new StorePool();
    g_storePool->Init();
    g_planPool = new PlanPool();
    g_planPool->Init();
    g_mapCursor = new MapCursor(g_terrainMap->Width(), g_terrainMap->Height(), 0, 0);
    g_terrainEditor = new TerrainEditor();
    // The seed is a constant, so worlds built this way start from the same generator seed.
    g_gameRandom = new GameRandom(GameRandom::kWorldSeed);
    g_playerStats = new PlayerStats(kMaxPlayers);
    g_commandQueue = new CommandQueue();
    g_groupPool = new GroupPool();
    g_groupPool->Init();
    g_wareTally = new WareTally();
    g_projectilePool = new ProjectilePool();
}

// Also works on a partly built world, since deleting a null pointer does nothing. The closing
// Reset keeps a second call from deleting the same objects again.
void FreeManagers()
{
    delete g_projectilePool;
    delete g_wareTally;
    delete g_groupPool;
    delete g_planPool;
    delete g_storePool;
    delete g_transportJobPool;
    delete g_playerStats;
    delete g_routePool;
    delete g_housePool;
    delete g_unitPool;
    delete g_commandQueue;
    delete g_gameRandom;
    delete g_terrainEditor;
    delete g_mapCursor;
    delete g_pointerTile;
    delete g_terrainMap;
    Reset();
}

// Forgets the managers without freeing them. Called on a live world it would leak, which is why
// FreeManagers deletes first.
void Reset()
{
    g_commandQueue = nullptr;
    g_gameRandom = nullptr;
    g_mapCursor = nullptr;
    g_terrainEditor = nullptr;
    g_pointerTile = nullptr;
    g_terrainMap = nullptr;
    g_unitPool = nullptr;
    g_routePool = nullptr;
    g_groupPool = nullptr;
    g_housePool = nullptr;
    g_transportJobPool = nullptr;
    g_storePool = nullptr;
    g_planPool = nullptr;
    g_playerStats = nullptr;
    g_wareTally = nullptr;
    g_projectilePool = nullptr;
}

void Destroy()
{
    FreeManagers();
    Reset();
}

// Two managers stand for the whole set: CreateManagers and InstallState set both, and Reset clears
// both. While Load is still reading the map this is false, even though g_terrainMap is already
// set.
bool Exists() { return g_gameRandom && g_commandQueue; }

// A null manager is skipped without leaving a marker in the stream. ReadState expects all twelve
// in this order, so the output can be read back only if they all existed.
void Save(ByteWriter& out)
{
    if (g_terrainMap) g_terrainMap->Save(out);
    if (g_gameRandom) g_gameRandom->Save(out);
    if (g_unitPool) g_unitPool->Save(out);
    if (g_routePool) g_routePool->Save(out);
    if (g_transportJobPool) g_transportJobPool->Save(out);
    if (g_storePool) g_storePool->Save(out);
    if (g_commandQueue) g_commandQueue->Save(out);
    if (g_planPool) g_planPool->Save(out);
    if (g_groupPool) g_groupPool->Save(out);
    if (g_projectilePool) g_projectilePool->Save(out);
    if (g_housePool) g_housePool->Save(out);
    if (g_playerStats) g_playerStats->Save(out);
}

// Constructor and destructor are defined here because unique_ptr needs the complete manager types
// to delete them, and the header only declares those types.
SavedState::SavedState() = default;
SavedState::~SavedState() = default;

namespace {

// Init runs before Load, so the saved data is read into a prepared pool. If either fails the pool
// is freed and the caller gets null.
template <typename Pool>
std::unique_ptr<Pool> ReadPool(ByteReader& in)
{
    auto pool = std::make_unique<Pool>();
    if (!pool->Init() || !pool->Load(in)) return nullptr;
    return pool;
}

// The per-player counters and turn cursors index the pool and the player tables.
bool GroupCountersFit(const GroupPool& groups)
{
    for (int p = 0; p < GroupPool::kPlayers; ++p) {
        // A count may equal the capacity, while a cursor is an index and must stay below it. With
        // a capacity of 100, a count of 100 passes but a cursor of 100 is rejected.
        if (groups.groupCount[p] > groups.pool().capacity()) return false;
        // 0xFFFF is what deleting the group at the cursor leaves.
        if (groups.tickCursor[p] >= groups.pool().capacity() && groups.tickCursor[p] != kNoGroup) return false;
    }
    return true;
}

// Every member of a used group is a used soldier of its owner that names the group back.
bool GroupMembersMatch(GroupPool& groups, UnitPool& units)
{
    for (uint32_t i = 0; i < groups.pool().capacity(); ++i) {
        const Group* g = groups.GetUsed(uint16_t(i));
        if (!g) continue;
        for (int k = 0; k < g->memberCount; ++k) {
            const Unit* u = units.GetUsed(g->members[k]);
            // The group number check also catches a soldier listed in two groups: it can name only
            // one of them back, so the other group fails.
            if (!u || !u->IsSoldier() || u->owner != g->owner || u->GroupId() != i) return false;
        }
    }
    return true;
}

}  // namespace

// The order is that of Save. On failure, out keeps the managers read so far, and its owner frees
// them.
bool ReadState(ByteReader& in, SavedState& out)
{
    out.map = std::make_unique<TerrainMap>();
    if (!out.map->Read(in)) return false;
    out.random = std::make_unique<GameRandom>();
    if (!out.random->Load(in)) return false;
    if (!(out.units = ReadPool<UnitPool>(in))) return false;
    if (!(out.routes = ReadPool<RoutePool>(in))) return false;
    if (!(out.jobs = ReadPool<TransportJobPool>(in))) return false;
    if (!(out.stores = ReadPool<StorePool>(in))) return false;
    out.commands = std::make_unique<CommandQueue>();
    if (!out.commands->Load(in)) return false;
    if (!(out.plans = ReadPool<PlanPool>(in))) return false;
    // The null test comes first because the two checks dereference the pool. The members can be
    // checked here because the units were read earlier in the stream.
    if (!(out.groups = ReadPool<GroupPool>(in)) || !GroupCountersFit(*out.groups) ||
        !GroupMembersMatch(*out.groups, *out.units))
        return false;
    out.projectiles = std::make_unique<ProjectilePool>();
    // Targets are checked against the map just read, not the one in the running world.
    if (!out.projectiles->Load(in) || !out.projectiles->TargetsInside(*out.map)) return false;
    if (!(out.houses = ReadPool<HousePool>(in))) return false;
    out.stats = std::make_unique<PlayerStats>(kMaxPlayers);
    return out.stats->Load(in) && in.ok();
}

// Expects a state for which ReadState returned true. Ownership moves to the globals through
// release, so the state is left empty and its destructor frees nothing.
void InstallState(SavedState& state)
{
    // From here on there is no way back to the old world, so all checking must be finished before
    // this call.
    FreeManagers();
    g_terrainMap = state.map.release();
    g_gameRandom = state.random.release();
    g_unitPool = state.units.release();
    g_routePool = state.routes.release();
    g_transportJobPool = state.jobs.release();
    g_storePool = state.stores.release();
    g_planPool = state.plans.release();
    g_housePool = state.houses.release();
    g_commandQueue = state.commands.release();
    g_groupPool = state.groups.release();
    g_playerStats = state.stats.release();
    // The editor, ware tally, pointer tile and map cursor are not part of the saved form, so they
    // start fresh.
    g_terrainEditor = new TerrainEditor();
    g_wareTally = new WareTally();
    g_projectilePool = state.projectiles.release();
    g_pointerTile = new PointerTile(1, 1);
    g_pointerTile->SetPosition(10, 10);
    g_mapCursor = new MapCursor(g_terrainMap->Width(), g_terrainMap->Height(), 0, 0);
}

bool LoadState(ByteReader& in)
{
    // If reading fails, this local frees the managers already read when it goes out of scope.
    SavedState state;
    if (!ReadState(in, state)) return false;
    InstallState(state);
    return true;
}

namespace {

// A byte range inside the session header, counted from its start.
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

// Feeds raw bytes in table order, 4 + 72 + 4 + 1 + 1 + 1 = 83 from the header and then two ranges
// per player block. Reordering the table changes the hash.
void HashSession(WorldHasher& h, const GameSessionImage& image)
{
    const uint8_t* header = reinterpret_cast<const uint8_t*>(&image.header);
    for (const Span& s : kHashedHeader) h.Bytes(header + s.offset, s.size);
    for (const PlayerBlock& b : image.players) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&b);
        // Leaves out the host's block-received flag and the Ai placeholder.
        h.Bytes(p + offsetof(PlayerBlock, present), 8);
        // Runs to the end of the block, so a field added after startX joins the hash by itself.
        h.Bytes(p + offsetof(PlayerBlock, startX), sizeof(PlayerBlock) - offsetof(PlayerBlock, startX));
    }
}

void HashCommands(WorldHasher& h, const CommandQueue& q)
{
    // Only the commands still to run: executed ones left in the array affect nothing.
    uint16_t n = q.mainCount();
    // The count goes in ahead of the commands, so an empty queue still adds its zero to the hash.
    h.Bytes(&n, sizeof n);
    for (uint16_t i = 0; i < n; ++i) {
        Command c = q.main(i);
        h.Bytes(&c, sizeof c);
    }
}

// The map as saved, without the redraw marks, the local player's plan drawing and the
// search marks, which differ between machines: the interface's own searches (placement
// checks under the pointer) leave marks, and every search clears them before it reads.
void HashMap(WorldHasher& h, const TerrainMap& map)
{
    ByteWriter w;
    map.Save(w);
    std::vector<uint8_t> bytes = w.Take();
    const size_t tiles = size_t(map.Width()) * map.Height();
    for (size_t i = 0; i < tiles; ++i) {
        // Tile records start 8 bytes into the saved map, so tile 3 begins at 8 + 3 * sizeof(Tile).
        // The marks are cleared in this copy and the live map stays untouched.
        uint8_t* t = bytes.data() + 8 + i * sizeof(Tile);
        t[offsetof(Tile, redraw)] = 0;
        t[offsetof(Tile, plannedHouse)] = 0;
        t[offsetof(Tile, searchMark)] = 0;
        t[offsetof(Tile, searchMark) + 1] = 0;
    }
    h.Bytes(bytes.data(), bytes.size());
}

// Hashes the saved form, so whatever a manager adds to its Save also enters the hash. Data that
// differs between machines needs its own function, as the map and units have.
template <typename Manager>
void HashSaved(WorldHasher& h, const Manager& m)
{
    ByteWriter w;
    m.Save(w);
    h.Bytes(w.bytes().data(), w.size());
}

// The renderer's scratch word in each unit differs between machines.
void HashUnits(WorldHasher& h, const UnitPool& units)
{
    ByteWriter w;
    units.Save(w);
    std::vector<uint8_t> bytes = w.bytes();
    const size_t records = ObjectPool::kSavedHeaderSize;
    // Steps record by record past the pool header and stops when less than a whole Unit remains,
    // so the two writes stay inside the buffer.
    for (size_t at = records; at + sizeof(Unit) <= bytes.size(); at += sizeof(Unit)) {
        bytes[at + offsetof(Unit, drawScratch)] = 0;
        bytes[at + offsetof(Unit, drawScratch) + 1] = 0;
    }
    h.Bytes(bytes.data(), bytes.size());
}

// Only missiles in flight, so a world that never shot hashes as it did before missiles flew.
void HashProjectiles(WorldHasher& h, const ProjectilePool& pool)
{
    for (uint32_t i = 0; i < pool.pool().capacity(); ++i) {
        const Projectile* p = pool.Get(uint16_t(i));
        if (!p->IsUsed()) continue;
        // The slot number is hashed too, so the same missile in slot 2 and in slot 5 gives
        // different results.
        h.Bytes(&i, sizeof i);
        h.Bytes(p, sizeof *p);
    }
}

}  // namespace

// Changes nothing in the world. FNV-1a depends on byte order, so the sequence of calls is part of
// the result. Missing managers add no bytes, and with no session and no managers the hasher's
// starting value comes back.
uint64_t Hash()
{
    WorldHasher h;
    if (g_session) HashSession(h, g_session->image);
    if (g_terrainMap) HashMap(h, *g_terrainMap);
    if (g_gameRandom) {
        ByteWriter w;
        g_gameRandom->Save(w);
        h.Bytes(w.bytes().data(), w.size());
    }
    if (g_unitPool) HashUnits(h, *g_unitPool);
    if (g_routePool) HashSaved(h, *g_routePool);
    if (g_transportJobPool) HashSaved(h, *g_transportJobPool);
    if (g_storePool) HashSaved(h, *g_storePool);
    if (g_commandQueue) HashCommands(h, *g_commandQueue);
    if (g_planPool) HashSaved(h, *g_planPool);
    if (g_groupPool) HashSaved(h, *g_groupPool);
    if (g_projectilePool) HashProjectiles(h, *g_projectilePool);
    if (g_housePool) HashSaved(h, *g_housePool);
    if (g_playerStats) HashSaved(h, *g_playerStats);
    if (g_session) {
        for (const auto& ai : g_session->ai) {
            // Empty ai slots are skipped and add nothing to the hash.
            if (ai) HashSaved(h, *ai);
        }
    }
    return h.value();
}

}  // namespace World
