#pragma once
// The world's host in the program: what a running game asks of the interface around it.
// The play screen, its command cursor and the in-game texts and fonts live from the
// views' creation to the interface's release.

class MapViewArea;
class MinimapControl;

#include <functional>
#include <memory>
#include <string>

#include "game/resources/sprite_list.h"
#include "game/resources/text_library.h"
#include "sys/sys_font.h"
#include "game/view/minimap.h"
#include "game/view/terrain_view.h"
#include "game/view/world_renderer.h"
#include "world/host.h"

class GameHost final : public NullHost {
public:
    void LoadInterfaceResources() override;
    void CreateInterfaceViews() override;
    void FreeInterface() override;
    void PollInput() override;
    void CyclePalette() override;
    void PresentFrame() override;
    bool PlayScreenTick() override;
    void MusicFadeOut() override;
    void EndGame() override;
    bool AutosaveEnabled() override;
    void ReapFinishedSounds() override;
    void PlaySound(uint8_t sound) override;
    void PlaySoundAt(uint8_t sound, uint8_t x, uint8_t y) override;
    bool PlaySpeechFile(const char* name) override;
    void PlayUnitSpeech(uint8_t type, uint8_t kind, uint8_t x, uint8_t y) override;
    // Shape masks are images of the interface sprite list, the same file on every machine.
    ShapeMask Sprite(uint16_t id) override { return guiSprites.Mask(id); }
    ShapeMask HouseSprite(uint16_t id) override { return houseSprites.Mask(id); }
    void TerrainViewRedrawAll() override;
    MapView MinimapView() override;
    void MoveMinimapView(int32_t x, int32_t y) override;
    void ApplyPlayerColours() override;
    void MapReplaced() override;
    void GameLoaded(uint8_t viewX, uint8_t viewY) override;
    const char* Text(uint16_t id) override;
    void RefreshMessageButtons() override;
    void RefreshPlayerLabels() override;
    void ShowDemolishPage(uint16_t house) override;
    // The notice box over the game, until Space is released (F1 leaves a stalled exchange).
    bool ShowNotice(uint8_t kind, const char* text) override;
    // Focus changes are handled at once; a closed window is remembered for the shell, which
    // ends the game once the session has left its step.
    bool PumpEvents() override;
    // The game frame with the notice box over it.
    void DrawWaitBox(SYS_SURFACE* surface);

    // The display takes the display tables' palette.
    void UploadPalette();
    // What the renderer is told each frame.
    FrameState Frame() const;

    int framesPresented = 0;
    // Set by tests of the start-up failure path, which a single-player start never takes: the
    // next game start is refused, as a network start without its session is.
    bool refuseNextStart = false;
    // Size of the map the running game last loaded.
    uint32_t mapWidth = 0;
    uint32_t mapHeight = 0;
    // "data\gfx\res\gui.rx" while a game runs.
    SpriteList guiSprites;
    // "data\gfx\res\houses.rx": the pictures construction copies into a site.
    SpriteList houseSprites;
    // The views of a running game.
    std::unique_ptr<Minimap> minimap;
    std::unique_ptr<TerrainView> terrainView;
    std::unique_ptr<WorldRenderer> worldRenderer;
    // "data\misc\text.lib" and the six in-game fonts while a game runs.
    TextLibrary gameTexts;
    static constexpr int kFonts = 6;
    SYS_FONT fonts[kFonts];
    // The play screen's two invisible controls, owned by its root (StartGame adds them).
    MapViewArea* mapViewArea = nullptr;
    MinimapControl* minimapControl = nullptr;
    // The window was closed while the game waited for the network.
    bool windowCloseRequested = false;
    // The text of the notice box while it shows.
    std::string noticeText;
    // Tests run this on the main thread before every play-screen pass.
    std::function<void()> beforePlayScreenTick;

private:
    void CreatePlayScreen();
};

extern GameHost g_gameHost;
