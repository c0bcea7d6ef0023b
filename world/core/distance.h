#pragma once
// The distance of nearest-first choices: trunc(0.707106781186595 x n), n = |dx| + |dy|.
// Computed in integers so that every machine agrees to the last unit.

#include <array>
#include <cstdint>

namespace detail {
constexpr std::array<uint16_t, 1024> MakeNearDistanceTable()
{
    std::array<uint16_t, 1024> table{};
    for (uint64_t n = 0; n < table.size(); ++n)
        table[n] = static_cast<uint16_t>(n * 707106781186595ull / 1000000000000000ull);
    return table;
}
inline constexpr std::array<uint16_t, 1024> kNearDistance = MakeNearDistanceTable();
}  // namespace detail

// n is at most 2 x 255 for byte coordinates; larger values are computed directly.
constexpr uint32_t NearDistance(uint32_t n)
{
    if (n < detail::kNearDistance.size()) return detail::kNearDistance[n];
    return static_cast<uint32_t>(static_cast<unsigned __int128>(n) * 707106781186595ull /
                                 1000000000000000ull);
}

constexpr uint32_t NearDistance(int dx, int dy)
{
    return NearDistance(uint32_t(dx < 0 ? -dx : dx) + uint32_t(dy < 0 ? -dy : dy));
}
