/*
 * Runs the program from start-up to exit: it opens the window and the systems, then alternates
 * between the menus and a game until the player quits. The menus yield a mode and an argument,
 * StartGame builds the session and its screen from them, and RunGame steps it until a result comes
 * back for the next menus. Window events are polled between steps; closing the window shuts
 * everything down at once and posts a quit message, which the running loop picks up to leave.
 * g_app holds the shared systems, and g_appState tells the event handler whether a game has to be
 * ended first.
 */
#include "game/shell/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "game/menus/front_end.h"
#include "game/online/tavo_library.h"
#include "game/play/command_cursor.h"
#include "game/play/control_panel.h"
#include "game/play/map_view_area.h"
#include "game/play/minimap_control.h"
#include "game/play/play_screen.h"
#include "game/resources/display_tables.h"
#include "game/resources/gui_resources.h"
#include "game/resources/picture_formats.h"
#include "game/shell/dplay_net_transport.h"
#include "game/shell/game_host.h"
#include "game/shell/screen_mode.h"
#include "game/shell/setup_options.h"
#include "game/shell/trace.h"
#include "game/resources/text_library.h"
#include "game/sound/music.h"
#include "game/sound/sound_system.h"
#include "game/sound/videos.h"
#include "platform/audio/audio.h"
#include "platform/display/window_events.h"
#include "platform/dplay/lan_provider.h"
#include "platform/input/key_codes.h"
#include "platform/os/clock.h"
#include "platform/os/message.h"
#include "sys/gui/sys_gui_zone.h"
#include "sys/sys_keyboard.h"
#include "sys/sys_mouse.h"
#include "sys/sys_palette.h"
#include "sys/sys_surface.h"
#include "world/map/terrain_map.h"
#include "world/mission/mission_loader.h"
#include "world/session/game_session.h"
#include "world/session/lan_slot_table.h"
#include "world/session/lockstep.h"
#include "world/world.h"

// Decides what a regained focus wakes, the menus or the play screen, and whether destroying the
// window must end a game first. WinMain sets it before StartGame and again after the result video.
std::atomic<uint8_t> g_appState{kAppBetweenSessions};
Application g_app;

namespace {

constexpr char kWindowTitle[] = "Hearthmoor QDR";
constexpr int kMusicChannels = 13;
constexpr int kMixRate = 21050;
constexpr uint8_t kFillerColour = 3;
constexpr uint16_t kPauseText = 308;
constexpr int kAntiquaFont = 2;
// Presenting a frame waits for the display's vsync (or the display's own frame limit).
// Headless nothing waits, so an idle step yields the processor for a moment.
constexpr uint32_t kHeadlessIdleMs = 5;
// The ENet port a hosted local-network session listens on, unless HEARTHMOOR_LAN_PORT says.
constexpr uint16_t kLanMeshPort = 6121;
constexpr uint32_t kTraceEveryTurns = 100;

// The local-network session that the menus handed over, until StartGame gives it to the game.
std::unique_ptr<SYS_NET_DPLAY> g_handedTransport;

// Records the request without leaving any loop; DispatchWaitingMessages hands it to whichever loop
// is running.
void PostQuitMessage(int code)
{
    g_app.quitPosted = true;
    g_app.quitCode = code;
}

void ClearSurface(SYS_SURFACE* surface)
{
    // Cleared row by row because pitch, the distance between rows, may be larger than the visible
    // width. One byte per pixel fits the 8-bit modes set below.
    for (int y = 0; y < surface->height; ++y)
        std::memset(surface->bits + static_cast<size_t>(y) * surface->pitch, 0, surface->width);
}

void SetBlackMode(uint32_t pause_before, int width, int height)
{
    // The pause stands before the display test, so callers wait the same time when there is no
    // display.
    os::Sleep(pause_before);
    if (!g_app.display) return;
    SYS_PALETTE black;
    g_app.display->SetMode(width, height, 8);
    g_app.display->SetPalette(black);
    g_app.display->DrawFrame(ClearSurface);
}

void Dispatch(platform::WindowEvent event)
{
    switch (event) {
    case platform::WindowEvent::kQuit:
    case platform::WindowEvent::kClose: DestroyMainWindow(); break;
    case platform::WindowEvent::kFocusGained:
        // The application message goes first, so the display is restored before the mouse and
        // keyboard are activated.
        MainWndProc(WindowMessage::kActivateApp, true);
        MainWndProc(WindowMessage::kActivate, true);
        break;
    case platform::WindowEvent::kFocusLost:
        MainWndProc(WindowMessage::kActivateApp, false);
        MainWndProc(WindowMessage::kActivate, false);
        break;
    }
}

// Dispatches what waits; true once the quit message has come, with its code.
bool DispatchWaitingMessages(int& exit_code)
{
    // The loop stops at the first quit request and leaves later events in the queue, since by then
    // the window's systems have been shut down.
    platform::WindowEvent event;
    while (!g_app.quitPosted && platform::PollWindowEvent(event)) Dispatch(event);
    if (!g_app.quitPosted) return false;
    // Clearing the flag makes the request count once. exit_code is written on this path alone, so
    // callers may read it only after a true result.
    g_app.quitPosted = false;
    exit_code = g_app.quitCode;
    return true;
}

void PaceIdleStep()
{
    if (g_app.window && g_app.window->headless()) os::Sleep(kHeadlessIdleMs);
}

// Runs the menus until they close; false when the quit message ended the program.
bool RunMenus(int lastResult, int& exit_code, uint8_t& mode, uint32_t& argument)
{
    SetVideoMode800();
    auto* front_end = new FrontEnd(lastResult);
    MusicFadeIn();
    bool ended_by_quit = false;
    for (;;) {
        // Messages are handled before the frame, so after a quit no further menu frame runs on
        // systems that are already gone.
        if (DispatchWaitingMessages(exit_code)) {
            ended_by_quit = true;
            break;
        }
        CheckMusicTrackEnd();
        // Only StopAll frees slots in the menus otherwise, so a few briefings would silence them.
        if (g_app.soundSystem) g_app.soundSystem->ReapFinished();
        if (front_end->Frame() == 0) break;
        PaceIdleStep();
    }
    // The choice and the network transport live in the front end and must be taken out before it
    // is deleted. The transport waits in g_handedTransport until StartGame moves it on.
    mode = front_end->resultMode;
    argument = front_end->resultArgument;
    if (mode == kMenuNetworkGame) g_handedTransport = front_end->TakeLanTransport();
    delete front_end;
    return !ended_by_quit;
}

// Runs game steps until a result; false when the quit message ended the program.
// Every hundredth turn of a network game: where it stands, for a driver comparing machines.
void TraceTurns(uint32_t before)
{
    if (!g_session->network() || !TraceEnabled()) return;
    const uint32_t tick = g_session->tick();
    const uint32_t every = kTraceEveryTurns * Lockstep::kTurnTicks;
    // Comparing quotients catches a step that jumps over the exact multiple. If the interval were
    // 400 ticks, a step from 399 to 402 would go from quotient 0 to 1 and be traced, while one
    // from 402 to 405 would not. A tick that stands still gives equal quotients and no repeated
    // line.
    if (tick / every == before / every || tick == 0) return;
    Trace("turn=%u tick=%u hash=%016llx", tick / Lockstep::kTurnTicks, tick,
          static_cast<unsigned long long>(World::Hash()));
}

// A step result of 0 means the game goes on; any other value ends the loop and becomes the game's
// result.
bool RunGame(int& exit_code, uint8_t& result)
{
    for (;;) {
        if (DispatchWaitingMessages(exit_code)) return false;
        // Read before the step, because TraceTurns needs the tick on both sides of it.
        const uint32_t before = g_session->tick();
        result = GameFrameStep();
        TraceTurns(before);
        // A window closed while the game waited for the network ends it here, outside its step.
        if (g_gameHost.windowCloseRequested) {
            // The request is tested before the result, so a close wins over a result from the same
            // step. The posted event is dispatched at the top of the next pass, where the window
            // is destroyed and the quit message ends the loop.
            g_gameHost.windowCloseRequested = false;
            platform::PostWindowEvent(platform::WindowEvent::kClose);
            continue;
        }
        if (result != 0) return true;
        CheckMusicTrackEnd();
        PaceIdleStep();
    }
}

// HEARTHMOOR_CLOCK_SCALE=N runs the process's clock N times as fast (tests of long waits).
void InstallClockScale()
{
    const char* text = std::getenv("HEARTHMOOR_CLOCK_SCALE");
    if (text == nullptr) return;
    char* end = nullptr;
    const unsigned long factor = std::strtoul(text, &end, 10);
    // The whole text must be a decimal number from 2 to 1000: an empty text, \"10x\" and \"1\" all
    // leave the normal clock in place.
    if (end == text || *end != 0 || factor < 2 || factor > 1000) return;
    // Static because the clock is installed by address and has to outlive this function.
    static os::ScaledClock scaled(static_cast<uint32_t>(factor));
    os::SetCurrentClock(&scaled);
}

void PlayResultVideo(uint8_t result)
{
    // The summary is used because the session header is reset when the session shuts down; EndGame
    // fills it beforehand.
    const LastGameSummary& last = g_app.lastGame;
    PlayVideo(ResultVideoName(result, last.mission, last.network));
}

SYS_MOUSE* Mouse() { return g_app.input ? g_app.input->Mouse() : nullptr; }

void AddZone(uint16_t id, const SYS_RECT& rect, uint8_t hot_key, uint16_t flags)
{
    if (!g_playScreen) return;
    auto* zone = new SYS_GUI_ZONE();
    zone->Init(rect, id, hot_key);
    // The caller's flags are added to those the zone already has after Init, not put in their
    // place.
    zone->flags = static_cast<uint16_t>(zone->flags | flags);
    g_playScreen->AddControl(zone);
}

// The callbacks capture nothing and look up the sound system and display tables when called, so
// they do nothing once those pointers are null. The cursor and mouse pointers, by contrast, are
// fixed at the moment the links are built.
ControlPanelLinks ControlPanelLinksOfShell()
{
    ControlPanelLinks links;
    links.cursor = g_commandCursor;
    links.mouse = Mouse();
    links.playSpeech = [](uint8_t type, uint8_t kind) {
        if (g_app.soundSystem) g_app.soundSystem->PlayUnitSpeech(type, kind, -1, -1);
    };
    links.loadPalette = [](uint8_t brightness) {
        if (!g_displayTables) return;
        g_displayTables->LoadPalette(brightness);
        g_gameHost.UploadPalette();
    };
    links.saveSettings = [] { WriteSetupCfg(); };
    links.applyVolumes = [] { ApplyVolumes(); };
    links.stopMusic = [] { StopMusic(); };
    links.startMusic = [] { StartMusic(); };
    links.musicFadeIn = [] { MusicFadeIn(); };
    links.nextTrack = [] { NextMusicTrack(); };
    return links;
}

// Needs a started session, since the panel, the command cursor and the map view are all given its
// local player. The controls are linked to each other, so the order matters: the panel exists
// before the cursor's links name it, and the map view is linked last.
void AddPlayScreenControls(const ScreenMode& mode, const PanelOrigin& origin)
{
    if (!g_playScreen) return;
    const SYS_RECT area = SYS_RECT::FromSize(origin.x, origin.y, mode.mapViewX, ControlPanel::kHeight);
    auto* panel = new ControlPanel(area, g_session->localPlayer());
    panel->SetLinks(ControlPanelLinksOfShell());
    g_controlPanel = panel;
    g_playScreen->AddPanel(panel);
    g_playScreen->links.panel = panel;
    if (g_commandCursor) {
        CommandCursorLinks links;
        links.mouse = Mouse();
        links.minimap = g_gameHost.minimap.get();
        links.panel = panel;
        links.playSound = [](uint16_t sound) {
            if (g_app.soundSystem) g_app.soundSystem->Play(sound);
        };
        links.playSpeech = [](uint8_t type, uint8_t kind, uint8_t x, uint8_t y) {
            if (g_app.soundSystem) g_app.soundSystem->PlayUnitSpeech(type, kind, x, y);
        };
        links.localPlayer = g_session->localPlayer();
        g_commandCursor->SetLinks(links);
    }
    g_gameHost.minimapControl = new MinimapControl(MinimapControl::kControlId);
    g_playScreen->AddControl(g_gameHost.minimapControl);
    // In the 1024 by 768 mode the view starts at 224, 4 and holds 20 by 19 tiles. At 40 pixels a
    // tile that is 800 by 760, ending at the right screen edge and at row 764.
    const SYS_RECT view = SYS_RECT::FromSize(mode.mapViewX, mode.mapViewY, mode.tilesWide * MapViewArea::kTilePixels,
                                             mode.tilesHigh * MapViewArea::kTilePixels);
    const SpriteList* unitSprites = g_gameHost.worldRenderer ? &g_gameHost.worldRenderer->units() : nullptr;
    auto* mapView = new MapViewArea(MapViewArea::kControlId, view, g_gameHost.minimap.get(), unitSprites);
    mapView->SetLocalPlayer(g_session->localPlayer());
    g_gameHost.mapViewArea = mapView;
    g_playScreen->AddControl(mapView);
    g_playScreen->links.mapView = mapView;
    // The cursor received its links before the map view was created, so this one is filled in
    // afterwards.
    if (g_commandCursor) g_commandCursor->links.mapView = mapView;
    // Space centres the view on the last attack.
    AddZone(6, SYS_RECT(), platform::kKeySpace, 0);
    for (const EdgeZone& zone : EdgeZones(mode.width, mode.height, kEdgeZoneThickness))
        AddZone(zone.id, zone.rect, 0, SYS_CTRL_NOTIFY_HOVER);
}

void RenderMinimap()
{
    if (g_gameHost.minimap) g_gameHost.minimap->RenderAll();
}

// Mode 0 loads the mission numbered by the argument, mode 1 the saved game it names, and mode 2
// the mission chosen in the LAN slot table. The 0xFFFF limit precedes the 16-bit cast, where 65536
// would otherwise turn into game 0.
void RunMissionOrLoad(uint8_t mode, uint32_t argument)
{
    if (mode == 0) {
        g_missionLoader->LoadFile(MissionFileName(argument).c_str());
        RenderMinimap();
    } else if (mode == 1 && argument <= 0xFFFF) {
        g_session->Load(static_cast<uint16_t>(argument));
    } else if (mode == 2 && g_lanSlotTable.mission < LanSlotTable::kFirstSavedMission) {
        // From 50 on the table names a saved network game, which the session's start resumed.
        g_missionLoader->LoadFile(MissionLoader::NetworkFile(g_lanSlotTable.mission).c_str());
        RenderMinimap();
    }
}

void FillBar(SYS_SURFACE* surface, int32_t x, int32_t y, int32_t w, int32_t h)
{
    SYS_RECT bar = SYS_RECT::FromSize(x, y, w, h);
    surface->FillRect(bar, kFillerColour);
}

void DrawFillerBars(SYS_SURFACE* surface)
{
    // The bars cover the rows that whole tiles leave free. Row 1 has 19 tiles, 760 pixels from 4
    // to 764, leaving 4 above and 4 below; row 3 has 25 tiles, 1000 pixels from 12 to 1012,
    // leaving 12 and 12. In rows 0 and 2 the tiles fill the full height, 600 and 960.
    const ScreenMode& m = ScreenModeOf(g_setupOptions.resolution);
    int32_t strip = m.width - m.mapViewX;
    if (g_setupOptions.resolution == 1) {
        FillBar(surface, m.mapViewX, 0, strip, 4);
        FillBar(surface, m.mapViewX, 764, strip, 4);
    } else if (g_setupOptions.resolution == 3) {
        FillBar(surface, m.mapViewX, 0, strip, 12);
        FillBar(surface, m.mapViewX, 1012, strip, 12);
    }
}


// Steps 4 to 6 of a frame: minimap, interface, terrain and what stands on it; true
// when anything was drawn.
bool DrawViews(SYS_SURFACE* surface)
{
    GameSessionHeader& h = g_session->image.header;
    bool drew = false;
    GameHost& host = g_gameHost;
    const FrameState frame = host.Frame();
    if (host.minimap) host.minimap->SetLocalPlayer(frame.localPlayer);
    if (h.minimapRedraw) {
        if (host.minimap) host.minimap->Draw(surface);
        h.minimapRedraw = 0;
        drew = true;
    }
    // The interface flag is not cleared here because the terrain view's Update still receives it
    // by address below. Without a terrain view or minimap, the last branch clears it instead.
    if (h.interfaceRedraw && g_playScreen) {
        g_playScreen->Draw(*surface);
        drew = true;
    }
    if (host.terrainView && host.minimap) {
        host.terrainView->SetLocalPlayer(frame.localPlayer);
        const int32_t vx = host.minimap->viewX(), vy = host.minimap->viewY();
        if (host.terrainView->Update(surface, vx, vy, &h.interfaceRedraw)) {
            // World objects go over the terrain and the overlay over both, so this order decides
            // what stays visible.
            if (host.worldRenderer) host.worldRenderer->Draw(surface, vx, vy, frame);
            if (g_playScreen) g_playScreen->DrawOverlay(*surface);
            drew = true;
        }
    } else {
        h.interfaceRedraw = 0;
    }
    return drew;
}

bool WriteScreenshot(const std::string& path, const SYS_SURFACE* surface)
{
    if (!surface) return false;
    SYS_PALETTE black;
    const SYS_PALETTE& palette = g_displayTables ? g_displayTables->Palette() : black;
    return WritePcxFile(path, *surface, &palette.colours[0][0]);
}

}  // namespace

std::string MissionFileName(uint32_t number)
{
    char path[64];
    // The largest range is tested first. Number 7 gives mission7, 50 gives smission1, 99 gives
    // smission50, and 114 gives dmission14.
    if (number >= 100)
        std::snprintf(path, sizeof path, "data\\mission\\dmission%u.dat", number - 100);
    else if (number < 50)
        std::snprintf(path, sizeof path, "data\\mission\\mission%u.dat", number);
    else
        std::snprintf(path, sizeof path, "data\\mission\\smission%u.dat", number - 49);
    return path;
}

const char* ResultVideoName(uint8_t result, uint32_t mission, bool network)
{
    // A loss is tested before everything else, then a network game, so a network mission's number
    // cannot pick one of the single-player videos. Results other than 1 count as won here.
    if (result == 1) return "lost";
    if (network) return "victory";
    switch (mission) {
    case 4: return "M2";
    case 7: return "M1";
    case 12: return "M5";
    case 15: return "M6";
    case 18: return "M20";
    case 20: return "OUTRO";
    case 114: return "OUTRONEW";
    default: return "victory";
    }
}

// Splits a w by h screen into four corners, four edge strips and the inside, zone 18. The left and
// top strips are one pixel thick, while the right and bottom ones start z pixels before the edge.
// For 800 by 600 and z = 10, zone 26 is 10 by 10 at 790, 590 and zone 18 is 789 by 589 at 1, 1. z
// must be at least 2, or zones 20 and 22 have no thickness.
std::vector<EdgeZone> EdgeZones(int32_t w, int32_t h, int32_t z)
{
    auto zone = [](uint16_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
        return EdgeZone{id, SYS_RECT::FromSize(x, y, width, height)};
    };
    return {
        zone(19, 0, 1, 1, h - z - 1),          zone(20, w - z, 1, z - 1, h - z - 2),
        zone(21, 1, 0, w - z - 1, 1),          zone(22, 1, h - z, w - z - 1, z - 1),
        zone(23, 0, 0, 1, 1),                  zone(24, w - z, 0, z, 1),
        zone(25, 0, h - z, 1, z),              zone(26, w - z, h - z, z, z),
        zone(18, 1, 1, w - z - 1, h - z - 1),
    };
}

int CreateMainWindow()
{
    // The settings are read later, so the window always gets the built-in default's size.
    const ScreenMode& mode = ScreenModeOf(g_setupOptions.resolution);
    // Row 1 is the built-in default, so the window is created at 1024 by 768; later mode changes
    // go through the display.
    g_app.window = platform::MainWindow::Create(kWindowTitle, mode.width, mode.height);
    return g_app.window ? 1 : 0;
}

int InitSystems()
{
    const SYS_RECT screen = SYS_RECT::FromSize(0, 0, 800, 600);
    SoundSystem::CountSpeechVariants();
    // The settings have to be read before the mouse speed and the sound range are derived from
    // them.
    ReadSetupCfg();
    dplay::LanProvider::Register("Local network (UDP)", kLanMeshPort);

    g_app.display = new SYS_DISPLAY();
    // A failed display does not stop the start at this point: the pointer goes back to null, the
    // remaining systems are still set up, and the last line then reports failure.
    if (!g_app.display->Create(screen, g_app.window.get(), SYS_DISPLAY::kFullScreen)) {
        delete g_app.display;
        g_app.display = nullptr;
    }
    g_app.input = new SYS_INPUT();
    g_app.input->Create(platform::CreateInputBackend(g_app.window ? g_app.window->sdl_window() : nullptr),
                        screen, nullptr);
    if (SYS_MOUSE* mouse = Mouse())
        mouse->SetSpeed(static_cast<uint16_t>(g_setupOptions.mouseSpeed * 10 + 5));

    audio::SetDriver(0);
    audio::SetMixer(4);
    if (!audio::Init(kMixRate, kMusicChannels, 1)) return 0;
    audio::SetOutput(2);

    g_app.soundSystem = new SoundSystem("data\\sfx\\sounds.dat");
    // The range grows with the resolution row, from 35 for row 0 to 65 for row 3.
    g_app.soundSystem->SetRange(g_setupOptions.resolution * 10 + 35);
    StartMusic();
    // Drops any track end flagged up to this point, so the idle steps start without an old one.
    g_musicTrackEnded = 0;
    return g_app.input && g_app.display ? 1 : 0;
}

void ShutdownSystems()
{
    // Several exit paths may call this one after another; with the pointers null and audio closed,
    // the later call returns here.
    if (!g_app.display && !g_app.input && !g_app.soundSystem && !g_app.menuTexts &&
        !audio::IsInitialised())
        return;
    // The screen is blanked while the display still exists. Music stops and the sound system is
    // deleted before audio::Close, the last step.
    if (g_app.display) g_app.display->DrawFrame(ClearSurface);
    StopMusic();
    if (g_app.display) {
        g_app.display->Destroy();
        delete g_app.display;
    }
    if (g_app.input) {
        g_app.input->Destroy();
        delete g_app.input;
    }
    delete g_app.soundSystem;
    if (g_app.menuTexts) {
        g_app.menuTexts->Free();
        delete g_app.menuTexts;
    }
    // The pointers must be null afterwards, because Mouse(), the sound callbacks and the window
    // messages test them to see whether a system still exists.
    g_app.display = nullptr;
    g_app.input = nullptr;
    g_app.soundSystem = nullptr;
    g_app.menuTexts = nullptr;
    audio::Close();
}

void SetConfiguredMode()
{
    const ScreenMode& m = ScreenModeOf(g_setupOptions.resolution);
    SetBlackMode(100, m.width, m.height);
    os::Sleep(100);
}

void SetVideoMode640() { SetBlackMode(500, 640, 480); }

void SetVideoMode800() { SetBlackMode(100, 800, 600); }

// Returns 0 when the start is refused or the session fails, and WinMain then shuts the program
// down. The session starts before the controls are added because they need its local player, and
// the mission is loaded after them.
int StartGame(uint8_t mode, uint32_t argument)
{
    SetConfiguredMode();
    std::unique_ptr<NetTransport> transport;
    if (mode == kMenuNetworkGame && g_handedTransport)
        transport = std::make_unique<DplayNetTransport>(std::move(g_handedTransport));
    // The refusal works once, as the exchange resets it. The LAN transport has already been moved
    // into the local pointer, so returning here also releases it.
    if (std::exchange(g_gameHost.refuseNextStart, false)) return 0;
    if (!g_session->Start(mode, argument, std::move(transport))) return 0;
    if (mode == kMenuNetworkGame)
        Trace("game mode=2 local=%u mission=%u tick=%u", unsigned(g_session->localPlayer()),
              unsigned(g_lanSlotTable.mission), unsigned(g_session->tick()));
    g_app.edgeZoneX = kEdgeZoneThickness;
    g_app.edgeZoneY = kEdgeZoneThickness;
    int r = g_setupOptions.resolution;
    AddPlayScreenControls(ScreenModeOf(r), ControlPanelOriginOf(r));
    if (g_terrainMap) g_terrainMap->ComputeLighting();
    // Drawn once for the session's starting map; RunMissionOrLoad renders it again after loading a
    // mission file.
    RenderMinimap();
    g_gameHost.TerrainViewRedrawAll();
    RunMissionOrLoad(mode, argument);
    if (g_controlPanel) {
        g_controlPanel->SetPlayer(g_session->localPlayer());
        g_controlPanel->ShowPage(0, 0);
    }
    if (g_playScreen) g_playScreen->RefreshMessageButtons();
    MusicFadeIn();
    os::DebugPrintf("shell: game started (mode %u, argument %u)\n", mode, argument);
    return 1;
}

// While paused the session does not run, so input is polled here, and releasing F12 ends the
// pause. The paused path returns 0, which keeps RunGame looping.
uint8_t GameFrameStep()
{
    if (!g_app.paused) return g_session->Run();
    if (g_app.display) g_app.display->DrawFrame(DrawPauseFrame);
    SYS_KEYBOARD* keyboard = g_app.input ? g_app.input->Keyboard() : nullptr;
    if (Mouse() && keyboard) {
        g_app.input->Poll();
        if (keyboard->TakeReleasedKey() == platform::kKeyF12) {
            g_app.paused = 0;
            if (g_playScreen) g_playScreen->Activate();
        }
    }
    return 0;
}

void EndGame()
{
    // Shutdown resets the header, and the result pages need what it held.
    const GameSessionHeader& h = g_session->image.header;
    LastGameSummary& last = g_app.lastGame;
    last.mission = h.missionNumber;
    last.network = g_session->network();
    std::memcpy(last.results, h.results, sizeof last.results);
    last.tick = h.tick;
    g_session->Shutdown();
    os::DebugPrintf("shell: game ended after %d frames\n", g_gameHost.framesPresented);
}

void DrawGameFrame(SYS_SURFACE* surface)
{
    GameSessionHeader& h = g_session->image.header;
    // The screenshot is taken before this frame changes the surface, so it holds what was there on
    // entry.
    if (h.screenshotRequest)
        g_session->Screenshot([surface](const std::string& path) { return WriteScreenshot(path, surface); });
    SYS_MOUSE* mouse = Mouse();
    // The old cursor has to be removed before the views are drawn, since they repaint only what
    // changed. The new background is saved after drawing and before the cursor goes on, or the
    // cursor itself would be saved with it.
    if (mouse) mouse->RestoreBackground(*surface);
    DrawFillerBars(surface);
    DrawViews(surface);
    if (mouse) {
        mouse->SaveBackground(*surface);
        mouse->DrawCursor(*surface);
    }
}

void DrawPauseFrame(SYS_SURFACE* surface)
{
    // Darkened once per change, so that the picture does not sink into black.
    if (!DrawViews(surface)) return;
    const uint8_t* darken = g_displayTables ? g_displayTables->ColourRow(0) : nullptr;
    const ScreenMode& m = ScreenModeOf(g_setupOptions.resolution);
    // The remap covers the whole configured screen and comes before the text, which therefore
    // keeps its full brightness.
    if (darken) surface->RemapRect(SYS_RECT::FromSize(0, 0, m.width, m.height), darken);
    const char* text = Gui::Text(kPauseText);
    SYS_FONT& antiqua = g_gameHost.fonts[kAntiquaFont];
    // Centred across the screen: a text 100 pixels wide on an 800-pixel screen starts at (800 -
    // 100) / 2 = 350. In a 600-pixel height its row is 300 - 6 = 294.
    if (text) antiqua.DrawText(*surface, (m.width - antiqua.TextWidth(text, 0, false)) / 2, m.height / 2 - 6, text);
}

void MainWndProc(WindowMessage message, bool active)
{
    switch (message) {
    case WindowMessage::kActivateApp:
        if (!active) break;
        if (g_app.input && g_app.display) g_app.display->Restore();
        if (g_appState == kAppInMenus && g_app.frontEnd) {
            g_app.frontEnd->OnActivate(1);
        } else if (g_appState == kAppInGame && g_playScreen) {
            g_playScreen->Activate();
            if (g_app.paused) {
                // The pause picture is redrawn only when something in DrawViews changed, so both
                // flags are raised to bring it back after a focus change.
                g_session->image.header.minimapRedraw = 1;
                g_session->image.header.interfaceRedraw = 1;
            }
        }
        break;
    case WindowMessage::kActivate:
        if (!active || !g_app.input) break;
        if (SYS_MOUSE* mouse = Mouse()) mouse->Activate(true);
        if (SYS_KEYBOARD* keyboard = g_app.input->Keyboard()) keyboard->Activate(true);
        break;
    case WindowMessage::kDestroy:
        // The game ends first, while the systems it ran on still exist, and the quit message is
        // posted once everything is down.
        if (g_appState == kAppInGame) EndGame();
        ShutdownSystems();
        PostQuitMessage(0);
        break;
    }
}

void DestroyMainWindow()
{
    // A second close finds no window and does nothing. The window is released after the destroy
    // message because the display was created on it and draws a last blank frame during shutdown.
    if (!g_app.window) return;
    MainWndProc(WindowMessage::kDestroy, false);
    g_app.window.reset();
}

int WinMain()
{
    platform::InstallQuitSignals();
    // Installed ahead of the window, systems and videos, so that they all start under the scaled
    // clock.
    InstallClockScale();
    g_app.quitPosted = false;
    g_session->SetHost(&g_gameHost);
    // The game does not start without its import of the service library.
    std::string missing;
    if (!online::LoadTavoLibrary(missing)) {
        os::ShowErrorBox("Hearthmoor", ("The program cannot start: " + missing + " is missing.").c_str());
        return kExitNoWindowOrGame;
    }
    if (!CreateMainWindow()) return kExitNoWindowOrGame;
    g_app.menuTexts = new TextLibrary();
    g_app.menuTexts->LoadFile("data\\misc\\setup.lib");
    if (!InitSystems()) return kExitNoSystems;
    PlayIntroVideos();

    int lastResult = 6;
    for (;;) {
        int exit_code = 0;
        uint8_t mode = 0;
        uint32_t argument = 0;
        // False means a quit message was taken; the destroy handler has already shut the systems
        // down, so the code is returned directly.
        if (!RunMenus(lastResult, exit_code, mode, argument)) return exit_code;
        if (mode == 3) {
            ShutdownSystems();
            return kExitQuit;
        }
        if (mode == 1 || mode == 2) MusicFadeOut();
        // Set before StartGame, so that a window closed during the game is answered with EndGame.
        g_appState = kAppInGame;
        if (!StartGame(mode, argument)) {
            ShutdownSystems();
            DestroyMainWindow();
            return kExitNoWindowOrGame;
        }
        uint8_t result = 0;
        if (!RunGame(exit_code, result)) return exit_code;
        if (SYS_MOUSE* mouse = Mouse()) mouse->frozen = 0;
        PlayResultVideo(result);
        g_appState = kAppInMenus;
        // Passed to the next front end, so the menus open knowing how the last game ended.
        lastResult = result;
    }
}
