#pragma once
// Which picture each frame of a unit's animations shows. Frames share pictures: a walk
// cycle has a rest pose and two strides per facing, blows and work two poses, so the
// sprite list stays small while every frame the definitions name has its picture.

#include <cstdint>

#include "tools/hmdata/graphics_design.h"

class SpriteList;

namespace art {

constexpr uint16_t kUnitSpriteBase = 10300;
constexpr uint16_t kUnitSpritesPerType = 100;
constexpr uint16_t kCarrySpriteBase = 7300;  // + ware
constexpr uint16_t kThoughtSpriteBase = 6250;
constexpr int kThoughts = 7;
constexpr uint8_t kStandingFrame[8] = {3, 2, 2, 1, 6, 7, 6, 6};

// Picture layout inside a type's block.
namespace unit_picture {
constexpr int kWalk = 0;      // facing x 3 + pose (0 rest, 1 and 2 strides)
constexpr int kAttack = 24;   // facing x 2 + pose
constexpr int kWork = 40;     // facing x 2 + pose
constexpr int kDying = 56;    // 3 stages
constexpr int kFlag = 59;     // 3 flutters
constexpr int kMissile = 62;  // by direction
constexpr int kUsed = 70;
}  // namespace unit_picture

bool ShootsMissiles(int type);

// The material ramp a ware is drawn in (loads, piles, signs, icons).
uint8_t WareColour(int ware);
// The unit standing, facing south, for the interface's unit icons.
Canvas UnitIcon(int type);
// Stores the canvas cut to its drawn pixels so that canvas point (footX, footY) lands on the
// object's position when drawn by an animation offset by (animX, animY).
bool StoreCut(SpriteList& list, uint32_t number, const Canvas& canvas, int footX, int footY, int animX, int animY);

// Every picture of "units.rx" and "trees.rx" at the number it is drawn at (see
// sprite_sharing.h for the numbers written).
bool BuildUnitList(SpriteList& list);
bool BuildTreeList(SpriteList& list);

// The sprite number of frame `frame` of `count` in animation (action, facing) of the type.
uint16_t UnitFrameSprite(int type, int action, int facing, int frame, int count);

}  // namespace art
