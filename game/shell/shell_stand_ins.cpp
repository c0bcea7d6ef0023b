/*
 * Holds a one-shot flag: arming it makes the next take return true, and that take clears it again.
 */
#include "game/shell/shell_stand_ins.h"

namespace standin {

namespace {

bool g_failNextStart = false;

}  // namespace

void ClearRecords()
{
    g_failNextStart = false;
}

void FailNextSessionStart() { g_failNextStart = true; }

bool TakeSessionStartFailure()
{
    bool fail = g_failNextStart;
    g_failNextStart = false;
    return fail;
}

}  // namespace standin
