#pragma once
// Searches over the tiles: the spiral that finds work spots and free tiles around a
// place, the house site test, the scans for units inside a mask-shaped area, and the
// fishing search. Only the fishing search changes the world (it takes a fish).

#include <cstdint>

class MapSearch {
public:
    // Search kinds of the spiral, by what they look for.
    enum Kind : uint8_t {
        kFreeTile = 0,
        kObjectToCut = 1,
        kPlantSpot = 2,
        kFieldTileA = 3,
        kFieldTileB = 4,
        kStoneFace = 5,
        kPlanFreeA = 6,
        kPlanFreeB = 7,
        kPlanFreeC = 8,
        kTerrainClass7 = 9,
        kKinds = 10,
    };
    // The most (x, y) pairs any spiral returns: the largest limit + 1.
    static constexpr int kMaxSpiralResults = 21;
    static constexpr int kGridCells = 100;

    // Verdicts of the site grid.
    enum Verdict : uint8_t {
        kGood = 0,
        kBlocked = 1,
        kPlanPointBlocked = 2,
        kPlanPointGood = 3,
        kWrongMineGround = 4,
        kOutsideFootprint = 5,
    };

    // The matching tiles around (x, y), ring by ring, as (x, y) byte pairs into out
    // (room for limit + 1 pairs of the kind; kMaxSpiralResults always do). The start
    // tile is never tested.
    static uint16_t Spiral(uint8_t kind, uint8_t x, uint8_t y, uint8_t player, uint8_t* out);
    static uint8_t Radius(uint8_t kind);
    static uint8_t Limit(uint8_t kind);

    // 1 when a house of the type may stand with its plan point at (x, y); fills the
    // 10 x 10 grid (cell (cx, cy) at 10 cy + cx) when one is given.
    static int CanPlaceHouse(uint8_t x, uint8_t y, uint8_t houseType, uint8_t player, uint8_t* grid);

    // Units of other owners than the player on the tiles of the front mask of the
    // direction (8: centred), at most max.
    static uint16_t UnitsInShape(uint8_t x, uint8_t y, uint8_t direction, uint16_t* out, uint16_t max,
                                 uint8_t player);
    // The first unit of a player 0..5 not allied with the player inside the mask
    // shape; 0xFFFF when none.
    static uint16_t FirstHostileInShape(uint8_t x, uint8_t y, uint8_t shape, uint8_t player);

    // Takes one fish from the largest shoal in the water connected to (x, y).
    static int CatchFish(uint8_t x, uint8_t y);
};
