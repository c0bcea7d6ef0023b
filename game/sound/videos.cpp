/*
 * Plays AVI files full screen, switching to the 640 mode first. Both entry points hand each file
 * to PlayOne, which uses a fresh player, skips playback when the file did not open or there is no
 * display, and then sets the volume of channel 0 again.
 */
#include "game/sound/videos.h"

#include <string>

#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "game/sound/avi_player.h"
#include "game/sound/sound_system.h"
#include "platform/audio/audio.h"
#include "platform/os/clock.h"
#include "sys/sys_palette.h"
#include "sys/sys_surface.h"

namespace {

constexpr uint32_t kModePauseMs = 100;
constexpr int kVideoChannel = 0;

void ClearFrame(SYS_SURFACE* surface)
{
    for (int y = 0; y < surface->height; ++y)
        std::fill_n(surface->bits + static_cast<size_t>(y) * surface->pitch, surface->width, uint8_t{0});
}

void ShowClearedFrame()
{
    if (g_app.display) g_app.display->DrawFrame(ClearFrame);
}

void PlayOne(const char* path, int32_t x, int32_t y, bool everySecondRow)
{
    AviPlayer player;
    player.Open(path, x, y, everySecondRow);
    if (player.ok() && g_app.display) player.Play(*g_app.display);
    player.Close();
    // The video's sound left channel 0 at full volume; the effects on it keep theirs.
    audio::SetVolumeAbsolute(kVideoChannel, g_setupOptions.soundVolume >> 8);
}

}  // namespace

int PlayVideo(const char* name)
{
    const std::string path = std::string("Data\\Gfx\\Video\\") + name + ".avi";
    // Effects stop first because the video's sound takes over channel 0, which is also an effect
    // slot.
    if (g_app.soundSystem) g_app.soundSystem->StopAll();
    SetVideoMode640();
    // Each mode switch is followed by a 100 ms pause before going on.
    os::Sleep(kModePauseMs);
    PlayOne(path.c_str(), 0, 80, true);
    SetVideoMode800();
    os::Sleep(kModePauseMs);
    return 1;
}

int PlayIntroVideos()
{
    // The 640 mode is still set on return; PlayVideo, by contrast, ends in the 800 mode.
    SetVideoMode640();
    if (g_app.display) g_app.display->SetPalette(SYS_PALETTE());
    ShowClearedFrame();
    PlayOne("data\\gfx\\Video\\publish.avi", g_setupOptions.videoX, g_setupOptions.videoY, g_setupOptions.videoFlag != 0);
    ShowClearedFrame();
    PlayOne("data\\gfx\\Video\\HRTLOGO.avi", 0, 160, false);
    ShowClearedFrame();
    return 1;
}
