#pragma once
// The world's host in the program: what a running game asks of the interface around it.
// What the interface cannot do yet (no views or texts) answers as the null host does.

#include "game/resources/sprite_list.h"
#include "world/host.h"

class GameHost final : public NullHost {
public:
    void LoadInterfaceResources() override;
    void CreateInterfaceViews() override;
    void FreeInterface() override;
    void PollInput() override;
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
    void MapReplaced() override;

    int framesPresented = 0;
    // Size of the map the running game last loaded, for the views that follow it.
    uint32_t mapWidth = 0;
    uint32_t mapHeight = 0;
    // "data\gfx\res\gui.rx" while a game runs.
    SpriteList guiSprites;
    // "data\gfx\res\houses.rx": the pictures construction copies into a site.
    SpriteList houseSprites;
};

extern GameHost g_gameHost;
