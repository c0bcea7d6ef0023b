#pragma once
// The unit world with groups: blocks of soldiers made by creating them one by one and joining
// them, and a tick of units then groups as the session runs them.

#include <vector>

#include "tests/world/units/unit_fixture.h"
#include "world/session/game_session.h"
#include "world/units/group_formation.h"

class GroupWorld : public UnitWorld {
protected:
    // Only present players' groups take turns.
    void SetUp() override
    {
        UnitWorld::SetUp();
        for (uint8_t p = 0; p < kMaxPlayers; ++p) {
            wasPresent[p] = g_session->player(p).present;
            g_session->player(p).present = 1;
        }
    }

    void TearDown() override
    {
        for (uint8_t p = 0; p < kMaxPlayers; ++p) g_session->player(p).present = wasPresent[p];
        UnitWorld::TearDown();
    }

    // n soldiers of the type on the tiles from (x, y) along the row, joined into the first
    // one's group, then set to the facing and columns and settled in place.
    Group& MakeGroup(uint8_t type, uint8_t owner, int x, int y, int n, uint16_t columns, uint8_t facing)
    {
        uint16_t first = kNoUnit;
        for (int i = 0; i < n; ++i) {
            const uint16_t id = units.Create(type, owner, uint8_t(x + i % 10), uint8_t(y + i / 10));
            EXPECT_NE(id, kNoUnit);
            if (i == 0) {
                first = id;
                continue;
            }
            Group* other = groups.GetUsed(units.Get(id)->GroupId());
            groups.Get(units.Get(first)->GroupId())->Join(*other);
        }
        Group& g = *groups.Get(units.Get(first)->GroupId());
        g.SetFacingAndColumns(facing, columns);
        return g;
    }

    // Units, then groups, then the invariant check.
    void Turn(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            units.Tick();
            groups.Tick();
            CheckInvariants();
        }
    }

    // Turns until the group has no order and its formation is settled.
    bool Settle(Group& g, int limit = 2000)
    {
        for (int i = 0; i < limit; ++i) {
            if (g.runningOrder == kNoOrder && g.postedOrder == kNoOrder && g.orderState == 1) return true;
            Turn();
        }
        return false;
    }

    // Where the k-th member should stand.
    static std::pair<int, int> Slot(const Group& g, int k)
    {
        int ox, oy;
        g.FormationOrigin(ox, oy);
        const FormationTable::Row& r = FormationTable::ForFacing(g.facing);
        const int c = k % g.columns, row = k / g.columns;
        return {ox + r.columnX * c + r.rowX * row, oy + r.columnY * c + r.rowY * row};
    }

    // Members not on their slot or not facing the group's way, as "k" entries.
    std::vector<int> OutOfPlace(const Group& g)
    {
        std::vector<int> out;
        for (int k = 0; k < g.memberCount; ++k) {
            const Unit& u = *units.Get(g.members[k]);
            const auto [sx, sy] = Slot(g, k);
            if (u.x != sx || u.y != sy || u.facing != g.facing) out.push_back(k);
        }
        return out;
    }

    uint32_t wasPresent[kMaxPlayers] = {};

    int LeaderFlags(const Group& g)
    {
        int n = 0;
        for (int k = 0; k < g.memberCount; ++k) n += units.Get(g.members[k])->U8At(UnitField::kLeaderFlag);
        return n;
    }
};
