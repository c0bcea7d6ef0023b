#pragma once
// STAND-INS. The shell calls these in place of pieces of the game that are not built
// yet: the menus, the in-game interface (play screen and its controls) and the
// mission loader. Each keeps the shape of the call the shell makes, does as little as it
// can, and is replaced when its piece lands.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_rect.h"

namespace standin {

// Menus: the first menu phase (last result 6) starts new mission 1, every later
// phase quits, since there are no menus to go back to.
class FrontEnd {
public:
    explicit FrontEnd(int lastResult);
    ~FrontEnd();
    // 0 once the menus close.
    int Frame();
    void OnActivate(int active) { activations += active; }

    uint8_t resultMode = 3;
    uint32_t resultArgument = 0;
    int lastResult;
    int activations = 0;
};
// The last result each menu phase opened with.
const std::vector<int>& MenuPhases();

// The in-game screen: a bare GUI screen over the mode's screen, its root transparent and
// not drawn yet. The shell's zones are its controls; the events that reach it are kept.
struct PlayScreenEvent {
    uint16_t id;
    uint32_t code;
    uint32_t modifiers;
    bool operator==(const PlayScreenEvent&) const = default;
};

class PlayScreen : public SYS_GUI_SCREEN {
public:
    static constexpr size_t kEventsKept = 64;
    // Keeps the event and handles it.
    int HandleCommand(uint16_t id, uint32_t code, uint32_t modifiers) override;
    void Activate() override
    {
        SYS_GUI_SCREEN::Activate();
        ++activations;
    }

    SYS_RECT controlPanel;
    // Activations of every play screen so far, for tests.
    static inline int activations = 0;
};
// The last events of the play screens so far, oldest first.
const std::deque<PlayScreenEvent>& PlayScreenEvents();
// One while a game runs, made and freed through the world's host.
extern PlayScreen* g_playScreen;

// Forgets what earlier runs in this process recorded (tests).
void ClearRecords();
// For tests of the start-up failure path, which a single-player session start never
// takes: the next game start fails.
void FailNextSessionStart();
bool TakeSessionStartFailure();

}  // namespace standin
