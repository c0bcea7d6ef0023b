#include "game/shell/game_host.h"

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

void GameHost::LoadInterfaceResources()
{
    guiSprites.LoadFile("data\\gfx\\res\\gui.rx");
    houseSprites.LoadFile("data\\gfx\\res\\houses.rx");
}

void GameHost::CreateInterfaceViews()
{
    delete standin::g_playScreen;
    standin::g_playScreen = new standin::PlayScreen();
    const ScreenMode& mode = ScreenModeOf(g_setupOptions.resolution);
    standin::g_playScreen->Create(0, 0, mode.width, mode.height);
    standin::g_playScreen->root->panelFlags = SYS_PANEL_TRANSPARENT;
}

void GameHost::FreeInterface()
{
    delete standin::g_playScreen;
    standin::g_playScreen = nullptr;
    guiSprites.Free();
    houseSprites.Free();
}

void GameHost::PollInput()
{
    if (g_app.input) g_app.input->Poll();
}

GameHost g_gameHost;

void GameHost::MapReplaced()
{
    mapWidth = g_terrainMap ? g_terrainMap->Width() : 0;
    mapHeight = g_terrainMap ? g_terrainMap->Height() : 0;
}

void GameHost::PresentFrame()
{
    if (g_app.display) g_app.display->DrawFrame(DrawGameFrame);
    ++framesPresented;
}

// STAND-IN until the play screen exists: its controls get their input, Escape leaves the game.
bool GameHost::PlayScreenTick()
{
    SYS_MOUSE* mouse = g_app.input ? g_app.input->Mouse() : nullptr;
    SYS_KEYBOARD* keyboard = g_app.input ? g_app.input->Keyboard() : nullptr;
    if (standin::g_playScreen && mouse) standin::g_playScreen->HandleInput(mouse, keyboard);
    return keyboard && keyboard->TakeReleasedKey() == platform::kKeyEscape;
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
