/*
 * Changes the state of one unit in small steps: walking progress, turning, the timed thought and
 * the return to idle. TurnTowards stores the wanted direction and lets TurnStep turn by one eighth
 * of a circle, so it has to be called again until it returns 1. SetIdle ends whatever the unit was
 * doing and uses ResetAction and ClearCarry for the fields tied to action and type.
 */
#include "world/unit.h"

void Unit::AdvanceStep()
{
    ++frame;
    // Stops at 0 instead of wrapping: 7 left at speed 10 gives 0.
    stepLeft = stepSpeed > stepLeft ? 0 : static_cast<uint16_t>(stepLeft - stepSpeed);
}

int Unit::TurnStep()
{
    const int w = wantedFacing;
    const int f = facing;
    // A wanted facing that is no direction (a damaged save) would turn for ever.
    if (w == f || w > 7) {
        wantedFacing = kNoFacing;
        return 1;
    }
    const int gap = w > f ? w - f : f - w;
    // A gap of 7 is also a single step, across the wrap between 7 and 0.
    if (gap == 1 || gap == 7) {
        facing = static_cast<uint8_t>(w);
        wantedFacing = kNoFacing;
        return 1;
    }
    bool forward;
    // Takes the shorter way round: from 1 to 6 is 5 steps forward but 3 back, so facing becomes 0.
    if (w > f) {
        forward = !(f - w + 8 < w - f);  // |f - w + 8| < |f - w| turns back
    } else {
        forward = w - f + 8 < f - w;
    }
    facing = static_cast<uint8_t>((f + (forward ? 1 : 7)) & 7);
    return 0;
}

int Unit::TurnTowards(uint8_t direction)
{
    if (facing == direction) return 1;
    wantedFacing = direction;
    return TurnStep();
}

void Unit::SetFacing(uint8_t direction, uint8_t wait)
{
    SetU8At(UnitField::kWalkState, 1);
    SetU8At(UnitField::kWalkWait, wait);
    facing = direction;
}

void Unit::SetTimedState(uint8_t newThought, uint16_t ticks)
{
    thought = newThought;
    thoughtTimer = ticks;
}

void Unit::TickThought()
{
    // The thought is cleared one call after the timer reaches 0: set for 2 ticks, it goes on the
    // third call.
    if (thoughtTimer == 0) {
        thought = kNoThought;
    } else {
        --thoughtTimer;
    }
}

void Unit::ResetAction()
{
    switch (action) {
    case kActionIdle:
        SetU16At(UnitField::kIdleCounter, 0);
        break;
    case kActionWalk:
        SetU8At(UnitField::kWalkDestX, 0);
        SetU8At(UnitField::kWalkDestY, 0);
        SetU16At(UnitField::kWalkRoute, 0xFFFF);
        SetU8At(UnitField::kWalkState, 0);
        break;
    case kActionInQueue:
        SetU16At(UnitField::kQueueNext, 0xFFFF);
        SetU16At(UnitField::kQueueHouse, 0xFFFF);
        break;
    case kActionInside:
        SetU16At(UnitField::kInsideHouse, 0xFFFF);
        SetU16At(UnitField::kInsideNext, 0xFFFF);
        SetU16At(UnitField::kInsideZero, 0);
        break;
    default:
        break;
    }
}

void Unit::ClearCarry()
{
    if (type == 0) {
        SetU8At(UnitField::kCarriedWare, 255);
        SetU16At(UnitField::kCarrierJob, 0xFFFF);
    } else if (type == 9) {
        SetU16At(UnitField::kWorkTarget, 0xFFFF);
    }
}

void Unit::SetIdle()
{
    home = 0xFFFF;
    action = kActionIdle;
    phase = 0;
    if (thought != kThoughtHungryWalking) thought = kNoThought;
    // The action is already idle here, so this resets the idle counter alone.
    ResetAction();
    ClearCarry();
}
