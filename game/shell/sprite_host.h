#pragma once
// The null host with the simulation's sprite data: the shape masks of "data\gfx\res\gui.rx" and
// the house pictures and stage masks of "data\gfx\res\houses.rx". Headless runs (hmsim, town
// tests, benchmarks) compute with it the same world as the program.

#include "game/resources/sprite_list.h"
#include "world/host.h"

class SpriteHost : public NullHost {
public:
    void LoadInterfaceResources() override;
    void FreeInterface() override;
    ShapeMask Sprite(uint16_t id) override { return guiSprites.Mask(id); }
    ShapeMask HouseSprite(uint16_t id) override { return houseSprites.Mask(id); }

    SpriteList guiSprites;
    SpriteList houseSprites;
};
