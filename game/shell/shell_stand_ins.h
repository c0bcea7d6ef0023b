#pragma once
// STAND-INS. The shell calls these in place of pieces of the game that are not built
// yet: the videos, the menus, the in-game interface (play
// screen and its controls), the mission loader and the picture writer. Each keeps the
// shape of the call the shell makes, does as little as it can, and is replaced when its
// piece lands.

#include <cstdint>
#include <string>
#include <vector>

#include "sys/sys_rect.h"

struct SYS_SURFACE;

namespace standin {

// Videos: every video counts as missing.
int PlayIntroVideos();
int PlayVideo(const char* name);
// The names PlayVideo was asked for, in order.
const std::vector<std::string>& VideosPlayed();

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

// The in-game screen: it keeps what the shell adds to it.
struct Control {
    uint16_t id;
    SYS_RECT rect;
    uint32_t hotKey;
    uint32_t flags;
};

struct PlayScreen {
    SYS_RECT controlPanel;
    std::vector<Control> controls;
    void Activate() { ++activations; }
    // Activations of every play screen so far, for tests.
    static inline int activations = 0;
};
// One while a game runs, made and freed through the world's host.
extern PlayScreen* g_playScreen;

// Screenshots are not written yet.
bool WritePcxFile(const std::string& path, const SYS_SURFACE* surface);

// Forgets what earlier runs in this process recorded (tests).
void ClearRecords();
// For tests of the start-up failure path, which a single-player session start never
// takes: the next game start fails.
void FailNextSessionStart();
bool TakeSessionStartFailure();

}  // namespace standin
