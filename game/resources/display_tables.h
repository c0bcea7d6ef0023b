#pragma once
// The colour data of a running game: the palette of the chosen brightness with its
// cycling ranges, the four terrain atlases, the shade table and the player remaps.

#include <cstdint>

#include "sys/sys_palette.h"

// The session's colour settings the tables follow (set by the mission or a save).
struct SessionColours {
    const uint8_t (*ramps)[8] = nullptr;  // 8 rows; a first byte of 255 keeps the built-in ramp
    const uint8_t* mapColours = nullptr;  // 8 entries; 255 none
};

class DisplayTables {
public:
    static constexpr int kPlayers = 8;
    static constexpr int kShadeRows = 33;
    static constexpr int kShadeBytes = kShadeRows * 256;
    static constexpr int kAtlases = 4;
    static constexpr int kAtlasSide = 256;
    static constexpr int kAtlasBytes = kAtlasSide * kAtlasSide;
    static constexpr int kColourRows = 5;
    static constexpr uint8_t kPlayerColourBase = 229;
    static constexpr uint8_t kRampFirst = 24;
    static constexpr int kRampLength = 8;
    static constexpr int kDerivedOffsets[2] = {4, 7};
    static constexpr int kShadeRowOfColourRow[kColourRows] = {4, 20, 7, 18, 30};

    DisplayTables() = default;
    ~DisplayTables() { Free(); }
    DisplayTables(const DisplayTables&) = delete;
    DisplayTables& operator=(const DisplayTables&) = delete;

    void Init(uint8_t brightness, const SessionColours& session);
    void Free();
    void LoadPalette(uint8_t brightness);
    void BuildPlayerRemaps();
    void SetPlayerColours();
    void LoadAtlases();
    void LoadShadeTable();

    bool Ready() const { return shade_ != nullptr; }
    // Start at 64 KB boundaries: row r of the shade table is shade + 256 r.
    const uint8_t* Shade() const { return shade_; }
    uint8_t* MutableShade() { return shade_; }
    const uint8_t* Atlas(int i) const { return atlases_[i & 3]; }
    uint8_t* MutableAtlas(int i) { return atlases_[i & 3]; }
    const uint8_t* PlayerRow(int p) const { return playerRows_[p & 7]; }
    // Derived table k (0 offset 4, 1 offset 7) of the player.
    const uint8_t* Derived(int p, int k) const { return derived_[p & 7][k & 1]; }
    const uint8_t* ColourRow(int n) const { return colourRows_[n]; }
    SYS_PALETTE& Palette() { return palette_; }
    const SYS_PALETTE& Palette() const { return palette_; }
    uint8_t Brightness() const { return brightness_; }
    SessionColours& Session() { return session_; }

private:
    uint8_t* shade_ = nullptr;
    uint8_t* atlases_[kAtlases] = {};
    uint8_t playerRows_[kPlayers][256] = {};
    uint8_t derived_[kPlayers][2][256] = {};
    const uint8_t* colourRows_[kColourRows] = {};
    SYS_PALETTE palette_;
    uint8_t brightness_ = 0;
    SessionColours session_;
};

// While a game runs.
extern DisplayTables* g_displayTables;
