#include "game/shell/shell_stand_ins.h"

#include "game/shell/shell.h"

namespace standin {

namespace {

std::vector<int> g_menuPhases;
bool g_failNextStart = false;
std::deque<PlayScreenEvent> g_playScreenEvents;

}  // namespace

PlayScreen* g_playScreen = nullptr;

FrontEnd::FrontEnd(int last) : lastResult(last)
{
    g_appState = kAppInMenus;
    g_menuPhases.push_back(last);
}

FrontEnd::~FrontEnd() { g_appState = kAppBetweenSessions; }

int FrontEnd::Frame()
{
    if (lastResult == 6) {
        resultMode = 0;
        resultArgument = 1;
    } else {
        resultMode = 3;
    }
    return 0;
}

const std::vector<int>& MenuPhases() { return g_menuPhases; }

int PlayScreen::HandleCommand(uint16_t id, uint32_t code, uint32_t modifiers)
{
    if (g_playScreenEvents.size() == kEventsKept) g_playScreenEvents.pop_front();
    g_playScreenEvents.push_back({id, code, modifiers});
    return 1;
}

const std::deque<PlayScreenEvent>& PlayScreenEvents() { return g_playScreenEvents; }

void ClearRecords()
{
    g_menuPhases.clear();
    g_failNextStart = false;
    PlayScreen::activations = 0;
    g_playScreenEvents.clear();
}

void FailNextSessionStart() { g_failNextStart = true; }

bool TakeSessionStartFailure()
{
    bool fail = g_failNextStart;
    g_failNextStart = false;
    return fail;
}

}  // namespace standin
