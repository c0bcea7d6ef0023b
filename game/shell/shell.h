#pragma once
// The program's outer control: the main window, the start of the process-wide systems,
// one message loop whose idle time runs either a menu frame or a game step, the hand-over
// between menus and games, and the orderly shut-down.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/display_backend.h"
#include "platform/display/main_window.h"
#include "sys/sys_display.h"
#include "sys/sys_input.h"
#include "sys/sys_rect.h"

class FrontEnd;
class SoundSystem;
class TextLibrary;
struct SYS_SURFACE;
namespace audio {
struct Stream;
}

// AppState: what the window procedure routes activation and destruction by.
enum : uint8_t {
    kAppInMenus = 0,
    kAppInGame = 1,
    kAppBetweenSessions = 2,
};
// Read by tests from another thread while the loop runs.
extern std::atomic<uint8_t> g_appState;

// What the menus show and offer after a game: taken by EndGame before the session forgets it.
struct LastGameSummary {
    uint32_t mission = 0;
    bool network = false;
    uint16_t results[8] = {};
    uint32_t tick = 0;
};

// The shell's process-wide objects; each pointer has the one owner named beside it.
struct Application {
    std::unique_ptr<platform::MainWindow> window;  // CreateMainWindow
    uint16_t edgeZoneX = 0;                        // set by StartGame
    uint16_t edgeZoneY = 0;
    FrontEnd* frontEnd = nullptr;                  // RunMenus; the FrontEnd sets and clears it
    audio::Stream* music = nullptr;                // the music code
    TextLibrary* menuTexts = nullptr;              // WinMain; freed by ShutdownSystems
    SYS_DISPLAY* display = nullptr;                // InitSystems; ShutdownSystems
    SYS_INPUT* input = nullptr;                    // InitSystems; ShutdownSystems
    SoundSystem* soundSystem = nullptr;            // InitSystems; ShutdownSystems
    uint8_t paused = 0;                            // set by the play screen
    std::atomic<uint8_t> musicEndSuppressed{0};  // read by the music's end notice on the mixer thread
    void* onlineService = nullptr;                 // the online client's service interface
    LastGameSummary lastGame;                      // EndGame
    bool quitPosted = false;                       // the quit message waits in the loop
    int quitCode = 0;                              // its exit code
};
extern Application g_app;

// Exit codes of the program.
inline constexpr int kExitQuit = 0;
inline constexpr int kExitNoWindowOrGame = 1;
inline constexpr int kExitNoSystems = -1;

// The whole program; returns its exit code.
int WinMain();

int CreateMainWindow();
// 1 when the audio library started and both the display and the input system exist.
int InitSystems();
// Frees the systems; a second call does nothing.
void ShutdownSystems();
// Modes: 0 new mission (argument: its number), 1 saved game (slot), 2 network game.
int StartGame(uint8_t mode, uint32_t argument);
// 0 go on, 1 mission lost or left, 2 mission won.
uint8_t GameFrameStep();
void EndGame();
void DrawGameFrame(SYS_SURFACE* surface);
void DrawPauseFrame(SYS_SURFACE* surface);
void SetConfiguredMode();
void SetVideoMode640();
void SetVideoMode800();

// The window procedure's messages.
enum class WindowMessage {
    kActivateApp,  // the application comes to the front (active) or leaves it
    kActivate,     // the window becomes active or inactive
    kDestroy,
};
void MainWndProc(WindowMessage message, bool active);
// Runs the destroy path and lets the window go.
void DestroyMainWindow();

// The mission script a new game of that number runs.
std::string MissionFileName(uint32_t number);
// The video after a game result (1 lost or left, 2 won).
const char* ResultVideoName(uint8_t result, uint32_t mission, bool network);

// The strips along the screen edges that scroll the map when the pointer rests on them.
struct EdgeZone {
    uint16_t id;
    SYS_RECT rect;
};
inline constexpr int kEdgeZoneThickness = 18;
std::vector<EdgeZone> EdgeZones(int32_t width, int32_t height, int32_t thickness);
