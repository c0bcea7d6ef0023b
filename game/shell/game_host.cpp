/*
 * Connects the running world to screen, input and sound. LoadInterfaceResources must come before
 * CreateInterfaceViews, because the views take tables from g_displayTables; FreeInterface undoes
 * both. In between, the world calls in to move views, refresh panels, play sounds and present
 * frames. Display, input and sound are reached through g_app and tested for null, so their calls
 * do nothing when the device is absent. ShowNotice runs a loop of its own that keeps events, input
 * and drawing going while the game waits.
 */
#include "game/shell/game_host.h"

#include "game/play/command_cursor.h"
#include "game/play/control_panel.h"
#include "game/play/map_view_area.h"
#include "game/play/message_panel.h"
#include "game/play/minimap_control.h"
#include "game/play/play_screen.h"
#include "game/resources/display_tables.h"
#include "game/resources/gui_resources.h"
#include "game/shell/screen_mode.h"
#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "game/sound/music.h"
#include "game/sound/sound_system.h"
#include "platform/input/key_codes.h"
#include "platform/display/window_events.h"
#include "platform/os/clock.h"
#include "sys/sys_keyboard.h"
#include "sys/sys_mouse.h"
#include "world/map/pointer_tile.h"
#include "world/map/terrain_map.h"
#include "world/session/game_session.h"

namespace {

constexpr int32_t kMinimapBox = 10;
constexpr int32_t kMousePositionX = 400;
constexpr int32_t kMousePositionY = 300;
constexpr uint16_t kNoGroup = 0xFFFF;
constexpr uint8_t kDemolishPage = 2;
constexpr uint16_t kNoticeTitleText = 479;
constexpr uint8_t kNoticeStalled = 2;
constexpr uint32_t kWaitPollMs = 10;
constexpr const char* kFontFiles[GameHost::kFonts] = {
    "data\\gfx\\fonts\\game.fnt",    "data\\gfx\\fonts\\mini.fnt", "data\\gfx\\fonts\\antiqua.fnt",
    "data\\gfx\\fonts\\outline.fnt", "data\\gfx\\fonts\\grey.fnt", "data\\gfx\\fonts\\metal.fnt",
};

// Needs a live g_session, as the colour tables are taken from its header.
SessionColours ColoursOfSession()
{
    GameSessionHeader& h = g_session->image.header;
    return {h.remap, h.mapColour};
}

}  // namespace

GameHost g_gameHost;

void GameHost::LoadInterfaceResources()
{
    delete g_displayTables;
    g_displayTables = new DisplayTables();
    g_displayTables->Init(g_setupOptions.palette, ColoursOfSession());
    guiSprites.LoadFile("data\\gfx\\res\\gui.rx");
    houseSprites.LoadFile("data\\gfx\\res\\houses.rx");
    gameTexts.LoadFile("data\\misc\\text.lib");
    // Gui is given the addresses of these two members, which is why FreeInterface resets both to
    // null before freeing the contents.
    Gui::SetSpriteList(&guiSprites);
    Gui::SetTextLibrary(&gameTexts);
    if (SYS_MOUSE* mouse = g_app.input ? g_app.input->Mouse() : nullptr) {
        const ScreenMode& m = ScreenModeOf(g_setupOptions.resolution);
        // Image 0 of the interface sprites is the mouse cursor, so the sprite file has to be
        // loaded by now. It remains the list's property.
        mouse->SetCursor(const_cast<SYS_BITMAP*>(guiSprites.Get(0)));
        mouse->SetScreenRect(SYS_RECT::FromSize(0, 0, m.width, m.height));
        mouse->SetPosition(kMousePositionX, kMousePositionY);
    }
}

void GameHost::CreateInterfaceViews()
{
    const ScreenMode& m = ScreenModeOf(g_setupOptions.resolution);
    minimap = std::make_unique<Minimap>();
    // View movements reported by the minimap also move the point from which positional sounds are
    // heard.
    minimap->SetListener([](int32_t x, int32_t y) {
        if (g_app.soundSystem) g_app.soundSystem->SetListener(x, y);
    });
    minimap->Init(kMinimapBox, kMinimapBox);
    minimap->SetViewSize(m.tilesWide, m.tilesHigh);
    // The shade table belongs to g_displayTables, which has to exist before this and is deleted
    // after the views in FreeInterface.
    minimap->SetShadeTable(g_displayTables->Shade());
    uint8_t* atlases[DisplayTables::kAtlases];
    for (int i = 0; i < DisplayTables::kAtlases; ++i) atlases[i] = g_displayTables->MutableAtlas(i);
    terrainView = std::make_unique<TerrainView>();
    terrainView->Init(m.mapViewX, m.mapViewY, m.tilesWide, m.tilesHigh, atlases, g_displayTables->Shade());
    worldRenderer = std::make_unique<WorldRenderer>();
    worldRenderer->Init(m.mapViewX, m.mapViewY, m.tilesWide, m.tilesHigh);
    const uint8_t* rows[DisplayTables::kPlayers];
    const uint8_t* derived[DisplayTables::kPlayers][2];
    // Gathers one main row and two derived tables for each player, in player order, for the
    // renderer.
    for (int p = 0; p < DisplayTables::kPlayers; ++p) {
        rows[p] = g_displayTables->PlayerRow(p);
        derived[p][0] = g_displayTables->Derived(p, 0);
        derived[p][1] = g_displayTables->Derived(p, 1);
    }
    worldRenderer->SetPlayerTables(rows, derived);

    // Comes after the three views are made, because the play screen is linked to them by raw
    // pointer.
    CreatePlayScreen();
    UploadPalette();
    PollInput();
}

// Loads the fonts, then replaces the command cursor and play screen. The links are complete before
// Init runs, so the screen can use them from its first step.
void GameHost::CreatePlayScreen()
{
    for (int i = 0; i < kFonts; ++i) fonts[i].Load(kFontFiles[i]);
    delete g_commandCursor;
    g_commandCursor = new CommandCursor();
    delete g_playScreen;
    g_playScreen = new PlayScreen();
    PlayScreenLinks links;
    links.resolution = g_setupOptions.resolution;
    // Mouse and keyboard links are null when there is no input system.
    links.mouse = g_app.input ? g_app.input->Mouse() : nullptr;
    links.keyboard = g_app.input ? g_app.input->Keyboard() : nullptr;
    links.minimap = minimap.get();
    links.terrainView = terrainView.get();
    links.worldRenderer = worldRenderer.get();
    links.cursor = g_commandCursor;
    for (int i = 0; i < kFonts; ++i) links.fonts[size_t(i)] = &fonts[i];
    links.makeMessagePanel = [] { return new MessagePanel(g_setupOptions.resolution); };
    // The sound system is looked up at each call, not captured, so the callback stays usable if it
    // goes away.
    links.playSound = [](uint16_t sound) {
        if (g_app.soundSystem) g_app.soundSystem->Play(sound);
    };
    // Pausing just raises a flag here; the callback itself does not wait.
    links.pause = [] { g_app.paused = 1; };
    links.clockMs = [] { return os::TickCount(); };
    links.scrolling = g_setupOptions.scrolling != 0;
    g_playScreen->SetLinks(links);
    const ScreenMode& mode = ScreenModeOf(g_setupOptions.resolution);
    g_playScreen->Init(SYS_RECT::FromSize(0, 0, mode.width, mode.height));
}

void GameHost::FreeInterface()
{
    // The play screen goes first: it holds links to the cursor, fonts and views released below.
    delete g_playScreen;
    g_playScreen = nullptr;
    // These three pointers are cleared without a delete, as they are not owned here. Clearing them
    // makes the null tests elsewhere skip the controls.
    g_controlPanel = nullptr;
    mapViewArea = nullptr;
    minimapControl = nullptr;
    delete g_commandCursor;
    g_commandCursor = nullptr;
    for (SYS_FONT& font : fonts) font.Free();
    Gui::SetTextLibrary(nullptr);
    gameTexts.Free();
    minimap.reset();
    terrainView.reset();
    worldRenderer.reset();
    Gui::SetSpriteList(nullptr);
    // The cursor image lives in guiSprites, so the mouse has to let go of it before the list is
    // freed.
    if (SYS_MOUSE* mouse = g_app.input ? g_app.input->Mouse() : nullptr) mouse->SetCursor(nullptr);
    guiSprites.Free();
    houseSprites.Free();
    delete g_displayTables;
    g_displayTables = nullptr;
}

void GameHost::PollInput()
{
    if (g_app.input) g_app.input->Poll();
}

void GameHost::UploadPalette()
{
    if (g_app.display && g_displayTables) g_app.display->SetPalette(g_displayTables->Palette());
}

void GameHost::CyclePalette()
{
    // Uploads the palette just on ticks where CycleTick reports true, which spares the display
    // needless updates.
    if (g_displayTables && g_displayTables->Palette().CycleTick()) UploadPalette();
}

void GameHost::TerrainViewRedrawAll()
{
    if (terrainView) terrainView->RequestFullRedraw();
}

MapView GameHost::MinimapView()
{
    // Without a minimap the caller gets a default-constructed view.
    if (!minimap) return {};
    return {minimap->viewX(), minimap->viewY(), minimap->viewWidth(), minimap->viewHeight()};
}

void GameHost::MoveMinimapView(int32_t x, int32_t y)
{
    if (minimap) minimap->SetViewPos(x, y);
}

void GameHost::ApplyPlayerColours()
{
    if (!g_displayTables) return;
    // Colours are set first, the remaps are built next, and the display gets the palette last,
    // after both steps are done.
    g_displayTables->SetPlayerColours();
    g_displayTables->BuildPlayerRemaps();
    UploadPalette();
}

// Brings the stored map size, the minimap and the terrain view into line with the present
// g_terrainMap. With no map the size becomes 0 by 0.
void GameHost::MapReplaced()
{
    mapWidth = g_terrainMap ? g_terrainMap->Width() : 0;
    mapHeight = g_terrainMap ? g_terrainMap->Height() : 0;
    if (minimap) {
        minimap->Recreate();
        minimap->RenderAll();
    }
    TerrainViewRedrawAll();
}

// Brings the interface into line with a loaded session: local player, buttons, cursor, minimap,
// terrain and colours. Each part is tested first, so it can run with some or all of the interface
// absent. The session itself must exist if there is a control panel.
void GameHost::GameLoaded(uint8_t viewX, uint8_t viewY)
{
    if (g_controlPanel) g_controlPanel->SetPlayer(g_session->localPlayer());
    if (g_playScreen) {
        g_playScreen->cornerRedraw = 1;
        g_playScreen->RefreshMessageButtons();
    }
    if (g_commandCursor) g_commandCursor->Init();
    if (minimapControl) minimapControl->Rebuild();
    if (minimap) {
        minimap->Recreate();
        // The saved view position is set after the minimap is recreated and before it is drawn, so
        // the drawing starts from the right place.
        minimap->SetViewPos(viewX, viewY);
        minimap->RenderAll();
    }
    TerrainViewRedrawAll();
    if (g_displayTables) {
        // Passing the current brightness back in keeps that setting across the palette reload. The
        // remaps and the upload follow, so neither is left with the previous colours.
        g_displayTables->LoadPalette(g_displayTables->Brightness());
        g_displayTables->BuildPlayerRemaps();
        UploadPalette();
    }
}

FrameState GameHost::Frame() const
{
    FrameState f;
    f.localPlayer = g_session->localPlayer();
    // Without a control panel the group is 65535, meaning none is highlighted.
    f.highlightedGroup = g_controlPanel ? g_controlPanel->HighlightedGroup() : kNoGroup;
    f.clock = g_session->image.header.tick;
    // Placement data is filled in when the cursor is in placement mode and a pointer tile exists;
    // otherwise those fields keep their defaults.
    if (g_commandCursor && g_commandCursor->mode == CommandCursor::kPlacement && g_pointerTile) {
        f.placement.mode = 1;
        f.placement.kind = g_commandCursor->planKind;
        f.placement.houseType = g_commandCursor->houseType;
        f.placement.pointerX = g_pointerTile->x;
        f.placement.pointerY = g_pointerTile->y;
    }
    return f;
}

// Reads whichever library Gui currently holds, which is gameTexts between loading and release of
// the interface.
const char* GameHost::Text(uint16_t id) { return Gui::Text(id); }

void GameHost::RefreshMessageButtons()
{
    if (g_playScreen) g_playScreen->RefreshMessageButtons();
}

void GameHost::RefreshPlayerLabels()
{
    if (g_playScreen) g_playScreen->RefreshMessagePanel();
}

void GameHost::ShowDemolishPage(uint16_t house)
{
    if (g_controlPanel) g_controlPanel->ShowPage(kDemolishPage, house);
    // The cursor's pending command is dropped once the page is shown.
    if (g_commandCursor) g_commandCursor->Cancel();
}

// Blocks the caller until a key or a closed window ends the loop. The result is true after Space,
// and false after a close or after F1 on a stalled notice; F1 does nothing for other kinds.
bool GameHost::ShowNotice(uint8_t kind, const char* text)
{
    noticeText = text ? text : "";
    bool goOn = true;
    SYS_KEYBOARD* keyboard = g_app.input ? g_app.input->Keyboard() : nullptr;
    for (;;) {
        if (!PumpEvents()) {
            goOn = false;
            break;
        }
        // Draws directly instead of through PresentFrame, so frames shown while waiting are not
        // added to framesPresented.
        if (g_app.display) g_app.display->DrawFrame([this](SYS_SURFACE* s) { DrawWaitBox(s); });
        PollInput();
        // Input is polled just before this, so a key released since the last pass is seen now.
        // Without a keyboard the key stays 0 and a closed window is the one way out.
        const uint8_t key = keyboard ? keyboard->TakeReleasedKey() : 0;
        if (key == platform::kKeySpace) break;
        if (key == platform::kKeyF1 && kind == kNoticeStalled) {
            goOn = false;
            break;
        }
        // Sleeping 10 ms a pass limits the loop to about 100 passes a second and leaves the
        // processor free.
        os::Sleep(kWaitPollMs);
    }
    noticeText.clear();
    // One ordinary frame replaces the picture that still has the box on it.
    PresentFrame();
    return goOn;
}

bool GameHost::PumpEvents()
{
    platform::WindowEvent event;
    // The loop stops at the first close or quit and leaves later events queued. The flag is not
    // reset here, so further calls return false at once until something else clears it.
    while (!windowCloseRequested && platform::PollWindowEvent(event)) {
        switch (event) {
        case platform::WindowEvent::kQuit:
        case platform::WindowEvent::kClose: windowCloseRequested = true; break;
        case platform::WindowEvent::kFocusGained:
        case platform::WindowEvent::kFocusLost: {
            const bool active = event == platform::WindowEvent::kFocusGained;
            // One focus change is passed on as two messages with the same flag, application first
            // and window second.
            MainWndProc(WindowMessage::kActivateApp, active);
            MainWndProc(WindowMessage::kActivate, active);
            break;
        }
        }
    }
    return !windowCloseRequested;
}

void GameHost::DrawWaitBox(SYS_SURFACE* surface)
{
    if (surface == nullptr) return;
    // The game is drawn first, so the box covers it.
    DrawGameFrame(surface);
    SYS_RECT box = SYS_RECT::FromSize(280, 285, 420, 60);
    // Without a play screen there is no text style, and the box is filled with colour 0.
    const SYS_TEXT_STYLE* style = g_playScreen ? g_playScreen->TextStyle(0) : nullptr;
    surface->FillRect(box, style ? style->face : 0);
    SYS_FONT& font = fonts[0];
    if (const char* title = Text(kNoticeTitleText)) {
        // Centres the title: in a box 420 wide, a title 100 wide is moved in by (420 - 100) / 2 =
        // 160 and starts at x = 440. A missing title is skipped and the notice text is still
        // drawn.
        const int32_t width = font.TextWidth(title, 0, false);
        font.DrawText(*surface, box.left + (box.right - box.left - width) / 2, box.top + 2, title);
    }
    font.DrawText(*surface, box.left + 2, box.top + 20, noticeText.c_str());
}

void GameHost::PresentFrame()
{
    if (g_app.display) g_app.display->DrawFrame(DrawGameFrame);
    // Counts every call, even when there is no display to draw on.
    ++framesPresented;
}

bool GameHost::PlayScreenTick()
{
    if (beforePlayScreenTick) beforePlayScreenTick();
    // True when the play screen exists and its Tick returned false; with no play screen the answer
    // is false.
    return g_playScreen && !g_playScreen->Tick();
}

// The leading :: picks the free function; without it the method would call itself without end.
// EndGame below needs it for the same reason.
void GameHost::MusicFadeOut() { ::MusicFadeOut(); }

void GameHost::EndGame() { ::EndGame(); }

bool GameHost::AutosaveEnabled() { return g_setupOptions.autosave != 0; }

void GameHost::ReapFinishedSounds()
{
    if (g_app.soundSystem) g_app.soundSystem->ReapFinished();
}

void GameHost::PlaySound(uint8_t sound)
{
    if (g_app.soundSystem) g_app.soundSystem->Play(sound);
}

void GameHost::PlaySoundAt(uint8_t sound, uint8_t x, uint8_t y)
{
    if (g_app.soundSystem) g_app.soundSystem->PlayAt(sound, x, y);
}

bool GameHost::PlaySpeechFile(const char* name)
{
    // False when there is no sound system as well as when the file did not play, so the caller
    // need not tell the two apart.
    return g_app.soundSystem && g_app.soundSystem->PlaySpeechFile(name) != 0;
}

void GameHost::PlayUnitSpeech(uint8_t type, uint8_t kind, uint8_t x, uint8_t y)
{
    if (g_app.soundSystem) g_app.soundSystem->PlayUnitSpeech(type, kind, x, y);
}
