#pragma once
// The runner's host: no screen and no sound, but the shape masks of the interface sprites
// (reveal circles and site tests need them) and the in-game texts, and, when asked, every
// message added to the log printed with its tick.

#include "game/resources/text_library.h"
#include "game/shell/sprite_host.h"

#include <cstdint>

class HeadlessHost final : public SpriteHost {
public:
    bool printMessages = false;
    // Network games: the player's leave, and how notices are answered (printed, then "go on"
    // until more stalls than the limit were shown).
    bool leaveRequest = false;
    uint32_t stallLimit = 3;
    uint32_t stalls = 0;
    bool outOfStep = false;

    bool PlayScreenTick() override { return leaveRequest; }
    bool ShowNotice(uint8_t kind, const char* text) override;

    void LoadInterfaceResources() override;
    void FreeInterface() override;
    const char* Text(uint16_t id) override { return texts_.Get(id); }
    void RefreshMessageButtons() override;
    // The messages of a loaded game were shown in the game that saved it.
    void GameLoaded(uint8_t viewX, uint8_t viewY) override;
    // Where the script centred the view, for --shot; the view has no size here.
    void MoveMinimapView(int32_t x, int32_t y) override
    {
        viewMoved = true;
        viewCentreX = x;
        viewCentreY = y;
    }
    bool viewMoved = false;
    int32_t viewCentreX = 0;
    int32_t viewCentreY = 0;

private:
    TextLibrary texts_;
    uint32_t printedOrder_ = 0;
};
