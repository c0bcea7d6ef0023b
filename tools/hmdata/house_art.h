#pragma once
// Sprite numbers of "data\gfx\res\houses.rx". House pictures moved to 100 + 4 t so that the
// last types stay clear of the site stacks; animations are shared by houses of one size.

#include <cstdint>

class SpriteList;

namespace art {

constexpr uint16_t kHousePictureBase = 100;  // + 4 t: picture, timber frame, stage masks 0 and 1
constexpr uint16_t kTimberStackSprite = 259;  // + logs - 1
constexpr uint16_t kStoneStackSprite = 266;   // + blocks - 1
constexpr uint16_t kWarePileSprite = 400;     // + 5 ware + pieces - 1
constexpr uint16_t kHouseAnimationBase = 1000;
constexpr uint16_t kAnimalSprite = 7000;  // + 10 record + frame

uint16_t HousePictureSprite(int type);
// size 0..2 (small, medium, large).
uint16_t HouseAnimationSprite(int size, int animation, int frame);

}  // namespace art

bool BuildHouseList(SpriteList& list);
