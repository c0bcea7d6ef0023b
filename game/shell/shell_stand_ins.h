#pragma once
// STAND-INS. The shell calls these in place of pieces of the game that are not built
// yet. Each keeps the shape of the call the shell makes, does as little as it
// can, and is replaced when its piece lands.

namespace standin {

// Forgets what earlier runs in this process recorded (tests).
void ClearRecords();
// For tests of the start-up failure path, which a single-player session start never
// takes: the next game start fails.
void FailNextSessionStart();
bool TakeSessionStartFailure();

}  // namespace standin
