#pragma once
// Tile walker over the eight directions: 0 north, clockwise, odd codes diagonal.
// It never enters the last column or row of the map.

#include <cstdint>

namespace Direction {
constexpr uint8_t kNorth = 0;
constexpr uint8_t kNorthEast = 1;
constexpr uint8_t kEast = 2;
constexpr uint8_t kSouthEast = 3;
constexpr uint8_t kSouth = 4;
constexpr uint8_t kSouthWest = 5;
constexpr uint8_t kWest = 6;
constexpr uint8_t kNorthWest = 7;
constexpr uint8_t Opposite(uint8_t d) { return uint8_t((d + 4) & 7); }
}  // namespace Direction

class MapCursor {
public:
    MapCursor() = default;
    MapCursor(uint32_t width, uint32_t height, uint8_t px, uint8_t py) : x(px), y(py)
    {
        SetBounds(width, height);
    }

    void SetBounds(uint32_t width, uint32_t height)
    {
        maxX = width - 2;
        maxY = height - 2;
    }
    void Set(uint8_t px, uint8_t py)
    {
        x = px;
        y = py;
    }
    int Step(uint8_t direction);
    int StepBack(uint8_t direction) { return Step(Direction::Opposite(direction)); }
    int IsNeighbour(uint8_t px, uint8_t py) const;
    uint8_t DirectionBetween(uint8_t px, uint8_t py) const;
    void Push()
    {
        savedX = x;
        savedY = y;
    }
    void Pop()
    {
        x = savedX;
        y = savedY;
    }

    uint8_t x = 0;
    uint8_t y = 0;
    uint32_t maxX = 0;
    uint32_t maxY = 0;
    uint8_t savedX = 0;
    uint8_t savedY = 0;
};

// The world's shared cursor; routines that borrow it run one after another.
extern MapCursor* g_mapCursor;
