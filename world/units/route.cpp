/*
 * Walks and builds run-length routes: RouteRuns collects steps traced from goal to start,
 * WriteReversed turns them into walking order, and PopDirection then uses them up one at a time.
 */
#include "world/units/route.h"

namespace {

// A run index that is usable; saved routes are not trusted to stay in range.
bool RunExists(const Route& route, int index)
{
    return index < kRouteMaxRuns && index < route.runCount && route.dir[index] != kRouteEnd;
}

}  // namespace

uint8_t Route::PopDirection()
{
    // Used-up runs stay in the list with length 0 and are passed over here, so the cursor moves on
    // only at the next call.
    int c = cursor;
    while (RunExists(*this, c) && run[c] == 0) ++c;
    if (!RunExists(*this, c)) {
        cursor = static_cast<uint16_t>(c < kRouteMaxRuns ? c : kRouteMaxRuns);
        return kRouteEnd;
    }
    cursor = static_cast<uint16_t>(c);
    --run[c];
    return dir[c];
}

uint8_t Route::PeekDirection(uint8_t n) const
{
    int c = cursor;
    if (n == 0) return RunExists(*this, c) ? dir[c] : kRouteEnd;
    int left = RunExists(*this, c) ? run[c] : 0;
    for (int i = 0; i < n; ++i) {
        while (left == 0) {
            ++c;
            if (!RunExists(*this, c)) return kRouteEnd;
            left = run[c];
        }
        --left;
    }
    return dir[c];
}

int RouteRuns::Add(uint8_t direction)
{
    if (count_ > 0 && dir_[count_ - 1] == direction && run_[count_ - 1] < kRouteMaxRunLength) {
        ++run_[count_ - 1];
        return 1;
    }
    if (count_ == kRouteMaxRuns) return 0;
    dir_[count_] = direction;
    run_[count_] = 1;
    ++count_;
    return 1;
}

void RouteRuns::WriteReversed(Route& route) const
{
    // A run count of 0 would mark the record free.
    if (count_ == 0) return;
    // Reversing the way swaps the order and turns each direction by half a circle: trace runs 2
    // x3, 0 x1 become 4 x1, 6 x3.
    for (int i = 0; i < count_; ++i) {
        const int from = count_ - 1 - i;
        route.dir[i] = static_cast<uint8_t>((dir_[from] + 4) & 7);
        route.run[i] = run_[from];
    }
    route.runCount = static_cast<uint16_t>(count_);
}
