#pragma once
// A small world for unit tests: a walkable map, unit types with known values,
// the unit, route and group pools, and a check of the invariants that every
// tick must keep.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/world/world_invariants.h"
#include "world/units/group_pool.h"
#include "world/map/map_cursor.h"
#include "world/units/route_pool.h"
#include "world/map/terrain_map.h"
#include "world/players/player_stats.h"
#include "world/houses/transport_job_pool.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

class UnitWorld : public ::testing::Test {
protected:
    static constexpr uint32_t kSize = 40;

    void SetUp() override
    {
        UnitTypes::StaticInit();
        for (uint8_t t = 0; t < UnitTypes::kTypes; ++t) {
            UnitType* type = UnitTypes::Edit(t);
            type->hitPoints = uint16_t(10 + t);
            type->speed = 32;
            type->stormSpeed = 16;
        }
        UnitTypes::Edit(30)->animalKind = 2;
        UnitTypes::Edit(31)->animalKind = 1;
        UnitTypes::Edit(32)->animalKind = 3;
        map = std::make_unique<TerrainMap>();
        ASSERT_EQ(map->Create(kSize, kSize, 10), 1);
        for (uint32_t y = 0; y + 1 < kSize; ++y) {
            for (uint32_t x = 0; x + 1 < kSize; ++x) map->Tile(uint8_t(x), uint8_t(y))->passability = 0xF1;
        }
        g_terrainMap = map.get();
        cursor = std::make_unique<MapCursor>(kSize, kSize, 0, 0);
        g_mapCursor = cursor.get();
        ASSERT_TRUE(units.Init());
        ASSERT_TRUE(routes.Init());
        ASSERT_TRUE(groups.Init(groupCapacity));
        g_unitPool = &units;
        g_routePool = &routes;
        g_groupPool = &groups;
        g_playerStats = &stats;
    }

    void TearDown() override
    {
        g_unitPool = nullptr;
        g_playerStats = nullptr;
        g_routePool = nullptr;
        g_groupPool = nullptr;
        g_terrainMap = nullptr;
        g_mapCursor = nullptr;
        g_transportJobPool = nullptr;  // a test may have lent one of its own
        UnitTypes::StaticInit();
    }

    // One unit tick followed by the invariant check.
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            units.Tick();
            CheckInvariants();
        }
    }

    // Every unit on the map stands on its tile (or shares a tile that another unit
    // held first), every tile names a unit that stands there, every soldier is
    // listed by the used group it names (or names none), every group lists only its own soldiers,
    // and every used route belongs to one walker.
    void CheckInvariants()
    {
        ASSERT_EQ(invariants::Check(), "");
        const ObjectPool& pool = units.pool();
        uint32_t walkerRoutes = 0;
        for (uint32_t i = 0; i < pool.capacity(); ++i) {
            const uint16_t id = uint16_t(i);
            Unit* u = units.GetUsed(id);
            if (!u) continue;
            ASSERT_LE(i, pool.highestUsed());
            if (u->action == kActionWalk && u->IsPerson() && u->WalkRoute() != kNoRoute) {
                ASSERT_NE(routes.Get(u->WalkRoute()), nullptr);
                ASSERT_TRUE(routes.Get(u->WalkRoute())->IsUsed()) << "unit " << id;
                ++walkerRoutes;
            }
            if (u->IsPerson() && (u->action == kActionInQueue || u->action == kActionInside)) continue;
            const uint16_t onTile = map->Tile(u->x, u->y)->unit;
            if (onTile != id) {
                Unit* first = units.GetUsed(onTile);
                ASSERT_NE(first, nullptr) << "unit " << id << " is missing from its tile";
                ASSERT_TRUE(first->x == u->x && first->y == u->y);
            }
            // A soldier may be left without a group (its group's leader check failed).
            if (u->IsSoldier() && u->GroupId() != kNoGroup) {
                Group* g = groups.GetUsed(u->GroupId());
                ASSERT_NE(g, nullptr) << "soldier " << id << " names a free group";
                ASSERT_TRUE(g->HasMember(id));
            }
        }
        ASSERT_EQ(walkerRoutes, routes.pool().count()) << "a route has no walker";
        for (uint32_t i = 0; i < map->Width() * map->Height(); ++i) {
            const uint16_t onTile = map->TileAt(i)->unit;
            if (onTile == kNoUnit) continue;
            Unit* u = units.GetUsed(onTile);
            ASSERT_NE(u, nullptr) << "tile " << i << " names a free slot";
            ASSERT_EQ(uint32_t(u->y) * map->Width() + u->x, i);
        }
        for (uint32_t g = 0; g < groups.pool().capacity(); ++g) {
            Group* group = groups.GetUsed(uint16_t(g));
            if (!group) continue;
            int listed = 0;
            for (int m = 0; m < kGroupMaxMembers; ++m) {
                if (group->members[m] == kNoUnit) continue;
                ASSERT_EQ(m, listed) << "members are packed at the front";
                ++listed;
                Unit* u = units.GetUsed(group->members[m]);
                ASSERT_NE(u, nullptr);
                ASSERT_TRUE(u->IsSoldier());
                ASSERT_EQ(+u->owner, +group->owner);
                ASSERT_EQ(u->GroupId(), g);
            }
            ASSERT_EQ(listed, +group->memberCount);
        }
    }

    uint32_t groupCapacity = GroupPool::kCapacity;
    std::unique_ptr<TerrainMap> map;
    std::unique_ptr<MapCursor> cursor;
    UnitPool units;
    RoutePool routes;
    GroupPool groups;
    PlayerStats stats{kMaxPlayers};
};
