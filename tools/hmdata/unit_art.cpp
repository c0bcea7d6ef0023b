/*
 * Turns a unit's type, action, facing and frame into a sprite number: the type picks a block of
 * 100 numbers, the rest a picture inside it. UnitFrameSprite leaves the walk cycle to WalkPose and
 * the missile choice to ShootsMissiles.
 */
#include "tools/hmdata/unit_art.h"

namespace art {

bool ShootsMissiles(int type)
{
    return type == 13 || type == 17 || type == 18 || type == 25 || type == 28 || type == 29;
}

namespace {

int WalkPose(int facing, int frame)
{
    // Facing 0 rests at frames 3 and 7; frames 4 to 6 give one stride, 0 to 2 the other.
    const int d = (frame - kStandingFrame[facing & 7]) & 7;
    return d == 0 || d == 4 ? 0 : d < 4 ? 1 : 2;
}

}  // namespace

uint16_t UnitFrameSprite(int type, int action, int facing, int frame, int count)
{
    namespace p = unit_picture;
    const int base = kUnitSpriteBase + kUnitSpritesPerType * type;
    const int f = facing & 7;
    const bool soldier = type >= 14 && type <= 29;
    int picture;
    switch (action) {
    case 1: picture = p::kAttack + 2 * f + (2 * frame >= count ? 1 : 0); break;
    case 2: picture = ShootsMissiles(type) ? p::kMissile + f : p::kWalk + 3 * f + WalkPose(f, frame); break;
    // A count of 0 must not reach the division.
    case 3: picture = p::kDying + (count > 0 ? 3 * frame / count : 0); break;
    case 6: picture = p::kWork + 2 * f + (frame / 2) % 2; break;
    case 8: picture = soldier ? p::kFlag + frame % 3 : p::kWalk + 3 * f + WalkPose(f, frame); break;
    case 4: picture = p::kWalk + 3 * f; break;
    default: picture = p::kWalk + 3 * f + WalkPose(f, frame); break;
    }
    return uint16_t(base + picture);
}

}  // namespace art
