// The town saves "data\save\game100.sav" .. "game102.sav" (with the frontier map they are
// built on), written on request for tests and benchmarks: living towns to run until missions
// place houses. Each is built in a session on a virtual clock with the null host, only through
// the world's own operations, on ground found by a fixed scan, and saved; so the bytes are the
// same on every run.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "tools/hmdata/data_out.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/plan_pool.h"
#include "world/houses/store_pool.h"
#include "world/map/map_search.h"
#include "world/map/terrain_editor.h"
#include "world/map/terrain_map.h"
#include "world/session/game_session.h"
#include "world/units/unit_pool.h"

namespace {

// House types the towns are made of (see world_content).
constexpr uint8_t kWell = 0;
constexpr uint8_t kArmourer = 10;
constexpr uint8_t kStorehouse = 11;
constexpr uint8_t kShieldwright = 19;
constexpr uint8_t kCarrier = 0;
constexpr uint8_t kBuilder = 9;
constexpr uint8_t kCraftsman = 12;
constexpr uint16_t kTextHeldOut = 520;
constexpr uint32_t kTownEndTick = 1000000;

struct TownPlan {
    const char* save;
    const char* map;
    uint8_t players;
    int carriers;
    int builders;
    int spareCraftsmen;  // for the houses the builders put up
    bool fillPool;
};

constexpr TownPlan kTowns[] = {
    {"data\\save\\game100.sav", "data\\maps\\valley.map", 1, 24, 6, 4, false},
    {"data\\save\\game101.sav", "data\\maps\\frontier.map", 8, 36, 10, 6, false},
    {"data\\save\\game102.sav", "data\\maps\\frontier.map", 8, 36, 10, 6, true},
};

struct Area {
    int left, top, right, bottom;  // right and bottom excluded
};

bool RoadGround(int x, int y)
{
    TerrainMap& map = *g_terrainMap;
    if (!map.InMap(x, y)) return false;
    const Tile* t = map.Tile(uint8_t(x), uint8_t(y));
    return (t->passability & Passability::kBuildingNoRoad) != 0 && t->unit == kNoUnit;
}

// The longest run of road ground on a row of the area, first found on ties.
bool FindRoadRow(const Area& a, int& outX, int& outY, int& outLength)
{
    outLength = 0;
    for (int y = a.top + 5; y < a.bottom - 5; ++y) {
        int run = 0;
        for (int x = a.left + 1; x < a.right - 1; ++x) {
            run = RoadGround(x, y) ? run + 1 : 0;
            if (run > outLength) {
                outLength = run;
                outX = x - run + 1;
                outY = y;
            }
        }
    }
    if (outLength > 48) outLength = 48;
    return outLength >= 16;
}

// The first anchor along the road where the house fits, at or after from; -1 when none.
int PlaceAlong(uint8_t player, uint8_t type, int from, int to, int roadY, bool asPlan)
{
    for (int x = from; x < to; ++x) {
        const uint8_t ax = uint8_t(x), ay = uint8_t(roadY - 1);
        if (!MapSearch::CanPlaceHouse(ax, ay, type, player, nullptr)) continue;
        if (asPlan) {
            if (g_planPool->Add(player, ax, ay, PlanKind::kHouse, type) != kNoPlan) return x;
        } else if (g_housePool->PlaceHouse(ax, ay, type, player) != kNoHouse) {
            return x;
        }
    }
    return -1;
}

void SetOrders(uint8_t player, uint8_t type, uint8_t amount)
{
    for (uint32_t i = 0; i <= g_housePool->pool().highestUsed() && i < g_housePool->pool().capacity(); ++i) {
        House* h = g_housePool->GetUsed(uint16_t(i));
        if (!h || h->owner != player || h->type != type) continue;
        for (int slot = 0; slot < 4; ++slot) {
            if (HouseTypes::Get(type)->outputs[slot] != HouseType::kNoWare) h->SetU8At(House::kTypeAreaStart + slot, amount);
        }
    }
}

bool BuildTown(const TownPlan& plan, uint8_t player, const Area& area)
{
    int roadX = 0, roadY = 0, length = 0;
    if (!FindRoadRow(area, roadX, roadY, length)) return false;
    for (int x = roadX; x < roadX + length; ++x) g_terrainEditor->LayRoad(uint8_t(x), uint8_t(roadY), player);
    const int end = roadX + length - 2;
    int at = roadX + 2;
    const uint8_t houses[] = {kStorehouse, kWell, kArmourer, kShieldwright, kWell};
    for (uint8_t type : houses) {
        const int placed = PlaceAlong(player, type, at, end, roadY, false);
        if (placed < 0) {
            if (type == kStorehouse) return false;
            continue;
        }
        at = placed + 1;
    }
    static constexpr struct {
        uint8_t ware;
        uint32_t amount;
    } kStock[] = {{0, 30}, {1, 30}, {2, 40}, {5, 15}, {6, 20}, {9, 15}};
    for (const auto& s : kStock) g_storePool->AddWareToNth(player, s.ware, s.amount, 1);
    SetOrders(player, kArmourer, 20);
    SetOrders(player, kShieldwright, 20);
    // Plans for the builders: two houses further along and the road beyond its end.
    for (uint8_t type : {kWell, kWell}) {
        const int planned = PlaceAlong(player, type, at, end, roadY, true);
        if (planned >= 0) at = planned + 1;
    }
    for (int x = roadX + length; x < roadX + length + 4; ++x) {
        if (g_planPool->CanPlace(player, PlanKind::kRoad, uint8_t(x), uint8_t(roadY), 0)) {
            g_planPool->Add(player, uint8_t(x), uint8_t(roadY), PlanKind::kRoad, 0);
        }
    }
    // The people: a worker for every house, builders, spare hands and carriers.
    const int workers = 4 + plan.spareCraftsmen;
    for (int i = 0; i < workers; ++i) g_unitPool->CreateAtStore(kCraftsman, player);
    for (int i = 0; i < plan.builders; ++i) g_unitPool->CreateAtStore(kBuilder, player);
    for (int i = 0; i < plan.carriers; ++i) g_unitPool->CreateAtStore(kCarrier, player);
    return true;
}

Area AreaOf(uint8_t player, uint8_t players)
{
    const int w = int(g_terrainMap->Width()), h = int(g_terrainMap->Height());
    if (players == 1) return {0, 0, w, h};
    const int col = player % 4, row = player / 4;
    return {col * w / 4, row * h / 2, (col + 1) * w / 4, (row + 1) * h / 2};
}

bool MakeTownSave(const TownPlan& plan)
{
    if (!g_session->Start(kModeSingle, 0) || !g_session->LoadMissionMap(plan.map) || !g_terrainMap) return false;
    g_session->SetPlayerCount(plan.players);
    g_session->SetLocalPlayer(0);
    for (uint8_t p = 0; p < plan.players; ++p) {
        g_session->player(p).present = 1;
        g_terrainMap->RevealAll(p);
    }
    // The town runs until a far tick: a victory goal of the local player, as a mission sets one.
    Goal& goal = g_session->player(0).goals[0];
    goal.type = 2;
    goal.victory = 1;
    goal.lost = 0;
    goal.owner = 0;
    goal.textId = kTextHeldOut;
    goal.SetTick(kTownEndTick);
    for (uint8_t p = 0; p < plan.players; ++p) {
        if (!BuildTown(plan, p, AreaOf(p, plan.players))) return false;
    }
    if (plan.fillPool) {
        // Every player's store gets carriers in turn until the pool is full.
        for (bool added = true; added && g_unitPool->pool().count() < UnitPool::kCapacity;) {
            added = false;
            for (uint8_t p = 0; p < plan.players && g_unitPool->pool().count() < UnitPool::kCapacity; ++p) {
                added = g_unitPool->CreateAtStore(kCarrier, p) != kNoUnit || added;
            }
        }
    }
    return g_session->SaveToFile(plan.save);
}

}  // namespace

// The maps only the towns are built on (maps_data.cpp).
bool WriteTownMaps(const DataOut& out);

bool WriteTowns(const DataOut& out)
{
    if (!WriteTownMaps(out) || !out.MakeFolder("data\\save")) return false;
    char* here = getcwd(nullptr, 0);
    const std::string previous = here ? here : ".";
    free(here);
    if (chdir(out.root().c_str()) != 0) return DataOut::Fail("data\\save", "cannot enter the output folder");
    os::VirtualClock clock(0, os::VirtualClock::Mode::Manual);
    os::ScopedClock scoped(clock);
    NullHost host;
    g_session->SetHost(&host);
    bool ok = true;
    for (const TownPlan& plan : kTowns) {
        if (!MakeTownSave(plan)) {
            ok = DataOut::Fail(plan.save, "the town could not be built");
            break;
        }
    }
    g_session->Shutdown();
    g_session->SetHost(nullptr);
    if (chdir(previous.c_str()) != 0) return DataOut::Fail("data\\save", "cannot return to the working folder");
    return ok;
}
