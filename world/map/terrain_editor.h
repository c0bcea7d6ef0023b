#pragma once
// Every change of the ground while a game runs: building-site ground, cleared
// footprints and rubble, roads with their tiling, fields and wine fields with their
// fences, the fog lifted around units and houses, stone cutting, mining and the
// growth of trees and crops. Chance values come from the game random generator in
// a fixed order, which keeps networked games in step. The editor keeps no state.

#include <cstdint>

class TerrainEditor {
public:
    static constexpr int kMaxRevealRadius = 16;

    void MarkSite(uint8_t houseType, uint8_t player, uint8_t x, uint8_t y, int lay);
    void ClearHouseTiles(uint8_t x, uint8_t y, uint8_t houseType);
    void LeaveRubble(uint8_t x, uint8_t y, uint8_t houseType);
    uint8_t AverageSiteHeight(uint8_t x, uint8_t y, uint8_t houseType);

    void PlaceRoadPiece(uint8_t x, uint8_t y, uint8_t player);
    void LayRoad(uint8_t x, uint8_t y, uint8_t player);

    void RevealAroundHouse(uint16_t house, uint8_t player);
    void RevealAroundUnit(uint16_t unit);
    // The radius is held to 1..16.
    void RevealCircle(uint8_t x, uint8_t y, int radius, uint8_t player);

    // Kind 1 field, 2 wine field, 3 building-site ground.
    void LayOverlay(uint8_t player, uint8_t kind, uint8_t x, uint8_t y);
    void RemoveOverlay(uint8_t x, uint8_t y);

    int CutStone(uint8_t x, uint8_t y);
    void RetileStoneEdge(uint8_t x, uint8_t y);
    // Ore kind 0..2 from the best tile of the rectangle.
    int MineResource(uint8_t kind, int32_t x, int32_t y, int32_t width, int32_t height);
    void GrowRow(uint32_t n);
    int RandomObject(uint8_t x, uint8_t y);
};

// The world's editor.
extern TerrainEditor* g_terrainEditor;
