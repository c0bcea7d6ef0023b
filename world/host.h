#pragma once
// Everything the world asks of the program around it: the in-game interface objects, sounds,
// texts, message buttons, view notices and shape-mask sprites. The game implements it; tests
// and tools use the null host or a recording host. The world calls outward only through here.

#include <cstdint>
#include <cstdio>

// A sprite image used as a shape mask (visibility, targeting): identical on every machine.
struct ShapeMask {
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    const uint8_t* pixels = nullptr;  // width x height, 0 = outside the shape
};

// The minimap's view of the map, in tiles.
struct MapView {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class WorldHost {
public:
    virtual ~WorldHost() = default;

    // Interface objects of a running game. Load comes before the world exists (display
    // tables, texts, sprites and cursors), Create after it (minimap, terrain view, renderer,
    // fonts, play screen, command cursor; then the palette is shown and input polled once).
    // Free releases everything both made; a later Load must find nothing left.
    virtual void LoadInterfaceResources() = 0;
    virtual void CreateInterfaceViews() = 0;
    virtual void FreeInterface() = 0;

    // One pass of the game loop.
    virtual void PollInput() = 0;
    virtual void CyclePalette() = 0;
    virtual void PresentFrame() = 0;
    // The play screen handles its input; true when the player asks to leave the game.
    virtual bool PlayScreenTick() = 0;
    virtual void MusicFadeOut() = 0;
    // The shell ends the game (it calls GameSession::Shutdown in its own time).
    virtual void EndGame() = 0;
    virtual bool AutosaveEnabled() = 0;

    // Sounds. A speech file reports whether it started.
    virtual void ReapFinishedSounds() = 0;
    virtual void PlaySound(uint8_t sound) = 0;
    virtual void PlaySoundAt(uint8_t sound, uint8_t x, uint8_t y) = 0;
    virtual bool PlaySpeechFile(const char* name) = 0;

    // In-game texts by id; null when there is none.
    virtual const char* Text(uint16_t id) = 0;
    virtual void RefreshMessageButtons() = 0;
    virtual void RefreshPlayerLabels() = 0;

    // Views.
    virtual void TerrainViewRedrawAll() = 0;
    virtual MapView MinimapView() = 0;
    virtual void MoveMinimapView(int32_t x, int32_t y) = 0;

    // Shape-mask sprites of "data\gfx\res\gui.rx"; a missing one is an empty shape.
    virtual ShapeMask Sprite(uint16_t id) = 0;
    // House pictures and stage masks of "data\gfx\res\houses.rx" that construction copies
    // into a site's image; simulation data like the shape masks, a missing one is empty.
    virtual ShapeMask HouseSprite(uint16_t /*id*/) { return {}; }
    // A unit's speech event (death, battle, ...) at its tile.
    virtual void PlayUnitSpeech(uint8_t /*type*/, uint8_t /*kind*/, uint8_t /*x*/, uint8_t /*y*/) {}

    // After a mission script: the display tables take the player colours, rebuild the player
    // remaps, and the display takes the palette.
    virtual void ApplyPlayerColours() {}
    // The world was replaced by a map file: minimap rebuilt for it, the terrain view redraws
    // everything, the minimap is rendered and its control rebuilt.
    virtual void MapReplaced() {}
    // A save game was loaded: message buttons refreshed, the play screen told, the minimap
    // rebuilt with its view at (viewX, viewY), the terrain view redrawn, the control panel set
    // to the local player, the command cursor made anew, palette and remaps reloaded.
    virtual void GameLoaded(uint8_t /*viewX*/, uint8_t /*viewY*/) {}
    // The remove tool was used on an own house: the control panel asks whether to tear it down.
    virtual void ShowDemolishPage(uint16_t /*house*/) {}
    // A network notice (kind 0 a player left, 1 out of step, 2 the exchange stalls), shown
    // until the player answers: true go on, false leave (F1 in kind 2, or the window closed).
    virtual bool ShowNotice(uint8_t /*kind*/, const char* /*text*/) { return true; }
    // Handles pending window events while the game waits; false once the window was closed.
    virtual bool PumpEvents() { return true; }
    // A failure the player should hear of but that does not stop the game (a failed save).
    virtual void ReportError(const char* text) { std::fprintf(stderr, "hearthmoor: %s\n", text); }
};

// Does nothing and answers "nothing there": the world runs headless with it.
class NullHost : public WorldHost {
public:
    void LoadInterfaceResources() override {}
    void CreateInterfaceViews() override {}
    void FreeInterface() override {}
    void PollInput() override {}
    void CyclePalette() override {}
    void PresentFrame() override {}
    bool PlayScreenTick() override { return false; }
    void MusicFadeOut() override {}
    void EndGame() override {}
    bool AutosaveEnabled() override { return false; }
    void ReapFinishedSounds() override {}
    void PlaySound(uint8_t) override {}
    void PlaySoundAt(uint8_t, uint8_t, uint8_t) override {}
    bool PlaySpeechFile(const char*) override { return false; }
    const char* Text(uint16_t) override { return nullptr; }
    void RefreshMessageButtons() override {}
    void RefreshPlayerLabels() override {}
    void TerrainViewRedrawAll() override {}
    MapView MinimapView() override { return {}; }
    void MoveMinimapView(int32_t, int32_t) override {}
    ShapeMask Sprite(uint16_t) override { return {}; }
};
