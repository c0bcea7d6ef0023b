#pragma once
// A walking unit's way: run-length list of directions from its tile to a goal.
// Saved raw with the world.

#include <cstddef>
#include <cstdint>

constexpr uint16_t kNoRoute = 0xFFFF;
constexpr uint8_t kRouteEnd = 0xFF;
constexpr int kRouteMaxRuns = 120;
constexpr int kRouteMaxRunLength = 255;

// Which tiles a route search may enter.
enum RouteMode : uint8_t {
    kRouteRoadsOnly = 0,
    kRouteAnyGround = 1,
    kRouteRoadsNoUnits = 2,
    kRouteGroundNoUnits = 3,
};

#pragma pack(push, 1)
struct Route {
    uint8_t dir[120];
    uint8_t run[120];
    uint16_t runCount;
    uint16_t cursor;

    bool IsUsed() const { return runCount != 0; }
    // Uses up one step and returns its direction; kRouteEnd past the last run.
    uint8_t PopDirection();
    // The direction that the n-th following PopDirection would return (n = 0: the
    // run at the cursor), without using anything up.
    uint8_t PeekDirection(uint8_t n) const;
    // Fills this route with a way from (fromX, fromY) to (toX, toY); 1 when found.
    int Find(uint8_t fromX, uint8_t fromY, uint8_t toX, uint8_t toY, uint8_t mode,
             uint32_t checkGoal, uint32_t limit);
};
#pragma pack(pop)

static_assert(sizeof(Route) == 244);
static_assert(offsetof(Route, run) == 120);
static_assert(offsetof(Route, runCount) == 240);
static_assert(offsetof(Route, cursor) == 242);

// Collects the directions of a trace (walked from the goal back to the start)
// into runs, and writes them into a route in walking order.
class RouteRuns {
public:
    // 0 when the step would need a run beyond the route's capacity.
    int Add(uint8_t direction);
    int count() const { return count_; }
    void WriteReversed(Route& route) const;

private:
    uint8_t dir_[kRouteMaxRuns] = {};
    uint8_t run_[kRouteMaxRuns] = {};
    int count_ = 0;
};
