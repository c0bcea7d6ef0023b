#include "game/shell/game_host.h"

#include "game/resources/display_tables.h"
#include "game/resources/gui_resources.h"
#include "game/shell/screen_mode.h"
#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "game/shell/shell_stand_ins.h"
#include "game/sound/music.h"
#include "game/sound/sound_system.h"
#include "platform/input/key_codes.h"
#include "sys/sys_keyboard.h"
#include "sys/sys_mouse.h"
#include "world/map/terrain_map.h"
#include "world/session/game_session.h"

namespace {

constexpr int32_t kMinimapBox = 10;
constexpr int32_t kMousePositionX = 400;
constexpr int32_t kMousePositionY = 300;
constexpr uint16_t kNoGroup = 0xFFFF;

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
    Gui::SetSpriteList(&guiSprites);
    if (SYS_MOUSE* mouse = g_app.input ? g_app.input->Mouse() : nullptr) {
        const ScreenMode& m = ScreenModeOf(g_setupOptions.resolution);
        mouse->SetCursor(const_cast<SYS_BITMAP*>(guiSprites.Get(0)));
        mouse->SetScreenRect(SYS_RECT::FromSize(0, 0, m.width, m.height));
        mouse->SetPosition(kMousePositionX, kMousePositionY);
    }
}

void GameHost::CreateInterfaceViews()
{
    const ScreenMode& m = ScreenModeOf(g_setupOptions.resolution);
    minimap = std::make_unique<Minimap>();
    minimap->SetListener([](int32_t x, int32_t y) {
        if (g_app.soundSystem) g_app.soundSystem->SetListener(x, y);
    });
    minimap->Init(kMinimapBox, kMinimapBox);
    minimap->SetViewSize(m.tilesWide, m.tilesHigh);
    minimap->SetShadeTable(g_displayTables->Shade());
    uint8_t* atlases[DisplayTables::kAtlases];
    for (int i = 0; i < DisplayTables::kAtlases; ++i) atlases[i] = g_displayTables->MutableAtlas(i);
    terrainView = std::make_unique<TerrainView>();
    terrainView->Init(m.mapViewX, m.mapViewY, m.tilesWide, m.tilesHigh, atlases, g_displayTables->Shade());
    worldRenderer = std::make_unique<WorldRenderer>();
    worldRenderer->Init(m.mapViewX, m.mapViewY, m.tilesWide, m.tilesHigh);
    const uint8_t* rows[DisplayTables::kPlayers];
    const uint8_t* derived[DisplayTables::kPlayers][2];
    for (int p = 0; p < DisplayTables::kPlayers; ++p) {
        rows[p] = g_displayTables->PlayerRow(p);
        derived[p][0] = g_displayTables->Derived(p, 0);
        derived[p][1] = g_displayTables->Derived(p, 1);
    }
    worldRenderer->SetPlayerTables(rows, derived);

    delete standin::g_playScreen;
    standin::g_playScreen = new standin::PlayScreen();
    const ScreenMode& mode = ScreenModeOf(g_setupOptions.resolution);
    standin::g_playScreen->Create(0, 0, mode.width, mode.height);
    standin::g_playScreen->root->panelFlags = SYS_PANEL_TRANSPARENT;
    UploadPalette();
    PollInput();
}

void GameHost::FreeInterface()
{
    delete standin::g_playScreen;
    standin::g_playScreen = nullptr;
    minimap.reset();
    terrainView.reset();
    worldRenderer.reset();
    Gui::SetSpriteList(nullptr);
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
    if (g_displayTables && g_displayTables->Palette().CycleTick()) UploadPalette();
}

void GameHost::TerrainViewRedrawAll()
{
    if (terrainView) terrainView->RequestFullRedraw();
}

MapView GameHost::MinimapView()
{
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
    g_displayTables->SetPlayerColours();
    g_displayTables->BuildPlayerRemaps();
    UploadPalette();
}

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

void GameHost::GameLoaded(uint8_t viewX, uint8_t viewY)
{
    if (minimap) {
        minimap->Recreate();
        minimap->SetViewPos(viewX, viewY);
        minimap->RenderAll();
    }
    TerrainViewRedrawAll();
    if (g_displayTables) {
        g_displayTables->LoadPalette(g_displayTables->Brightness());
        g_displayTables->BuildPlayerRemaps();
        UploadPalette();
    }
}

FrameState GameHost::Frame() const
{
    FrameState f;
    f.localPlayer = g_session->localPlayer();
    f.highlightedGroup = kNoGroup;
    f.clock = g_session->image.header.tick;
    return f;
}

void GameHost::PresentFrame()
{
    if (g_app.display) g_app.display->DrawFrame(DrawGameFrame);
    ++framesPresented;
}

// STAND-IN until the play screen exists: arrow keys scroll, a click on the minimap
// centres the view there, F11 takes a screenshot and Escape leaves the game.
bool GameHost::PlayScreenTick()
{
    SYS_MOUSE* mouse = g_app.input ? g_app.input->Mouse() : nullptr;
    SYS_KEYBOARD* keyboard = g_app.input ? g_app.input->Keyboard() : nullptr;
    if (standin::g_playScreen && mouse) standin::g_playScreen->HandleInput(mouse, keyboard);
    if (!keyboard) return false;
    if (minimap) {
        const int32_t dx = (keyboard->IsDown(platform::kKeyRight) ? 1 : 0) - (keyboard->IsDown(platform::kKeyLeft) ? 1 : 0);
        const int32_t dy = (keyboard->IsDown(platform::kKeyDown) ? 1 : 0) - (keyboard->IsDown(platform::kKeyUp) ? 1 : 0);
        if (dx || dy) minimap->ScrollBy(dx, dy);
        uint8_t tx = 0, ty = 0;
        if (mouse && (mouse->left & 0x80) && minimap->TileAtPoint(mouse->x, mouse->y, tx, ty))
            minimap->CentreOnPoint(mouse->x, mouse->y);
    }
    const uint8_t key = keyboard->TakeReleasedKey();
    if (key == platform::kKeyF11) g_session->image.header.screenshotRequest = 1;
    return key == platform::kKeyEscape;
}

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
    return g_app.soundSystem && g_app.soundSystem->PlaySpeechFile(name) != 0;
}

void GameHost::PlayUnitSpeech(uint8_t type, uint8_t kind, uint8_t x, uint8_t y)
{
    if (g_app.soundSystem) g_app.soundSystem->PlayUnitSpeech(type, kind, x, y);
}
