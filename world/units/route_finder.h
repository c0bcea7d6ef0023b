#pragma once
// The breadth-first wave that finds routes over the map's tiles.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/units/route.h"
#include "world/map/search_marks.h"
#include "world/map/tile.h"

// The tiles a search walks on: row-major, width x height (each at most 256).
struct RouteGrid {
    Tile* tiles;
    uint32_t width;
    uint32_t height;
    SearchMarks* marks;
};

class RouteFinder {
public:
    // Search marks: 0 unvisited, the start, tested and refused; other values are
    // levels, counted down from the limit.
    static constexpr uint16_t kMarkStart = 0xFFFE;
    static constexpr uint16_t kMarkRefused = 0xFFFF;
    // Larger limits would give levels that read as the two marks above.
    static constexpr uint32_t kMaxLimit = 0xFFFD;

    int Find(const RouteGrid& grid, Route& route, uint8_t fromX, uint8_t fromY, uint8_t toX,
             uint8_t toY, uint8_t mode, uint32_t checkGoal, uint32_t limit);

    // Searches run so far, for measurements; never saved.
    uint64_t searches() const { return searches_; }

private:
    template <int Mode>
    bool Wave(const RouteGrid& grid, uint16_t goal, uint16_t level);
    int TraceBack(const RouteGrid& grid, Route& route, uint32_t goalX, uint32_t goalY);

    // Every tile enters a frontier at most once, so a frontier as large as the map
    // can never overflow, whatever the map looks like.
    std::vector<uint16_t> current_;
    std::vector<uint16_t> next_;
    size_t currentCount_ = 0;
    uint64_t searches_ = 0;
};

// Whether a tile may be entered in a search mode (the goal is exempt).
inline bool RouteModeAllows(const Tile& tile, uint8_t mode)
{
    if (!tile.IsWalkable()) return false;
    switch (mode) {
    case kRouteRoadsOnly: return tile.HasRoad();
    case kRouteAnyGround: return true;
    case kRouteRoadsNoUnits: return tile.HasRoad() && tile.unit == 0xFFFF;
    case kRouteGroundNoUnits: return tile.unit == 0xFFFF;
    default: return false;
    }
}
