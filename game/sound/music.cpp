/*
 * Plays the tracks in a circle. The end notice on the mixer thread just raises g_musicTrackEnded,
 * and CheckMusicTrackEnd later opens the next stream from the idle step. g_app.music holds the
 * open stream, and musicEndSuppressed keeps a stop made by the program from counting as the end of
 * a track.
 */
#include "game/sound/music.h"

#include <cstdio>

#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "platform/audio/audio.h"
#include "platform/os/clock.h"

namespace {

constexpr unsigned kStreamMode = 0x29;
constexpr uint32_t kFadeStepMs = 3;
constexpr uint32_t kRestartPauseMs = 100;
constexpr int kEffectChannels = 12;

// The high byte of the setting is the volume: 32768 gives 128.
int MusicVolume() { return g_setupOptions.cdVolume >> 8; }

}  // namespace

void PlayMusicTrack(uint16_t track)
{
    char path[64];
    std::snprintf(path, sizeof path, "data\\sfx\\songs\\track_%2.2d.sng", track);
    // The pointer is about to be overwritten, so the old stream is closed first.
    if (g_app.music) audio::StreamClose(g_app.music);
    g_app.music = audio::StreamOpenFile(path, kStreamMode, 0);
    audio::StreamSetEndCallback(g_app.music, OnMusicStreamEnd, nullptr);
    audio::StreamPlay(kMusicChannel, g_app.music);
    audio::SetPan(kMusicChannel, audio::kPanStereo);
}

bool OnMusicStreamEnd(audio::Stream*, void*)
{
    if (!g_app.musicEndSuppressed) g_musicTrackEnded = 1;
    return true;
}

void CheckMusicTrackEnd()
{
    if (g_musicTrackEnded) NextMusicTrack();
    // Cleared after the switch, so a notice that arrives while the tracks change is dropped too.
    g_musicTrackEnded = 0;
}

void NextMusicTrack()
{
    if (g_setupOptions.musicType == 0) return;
    // Set before the stop and held until the new stream plays, so that the old stream's end does
    // not ask for yet another track.
    g_app.musicEndSuppressed = 1;
    audio::StopSound(kMusicChannel);
    g_setupOptions.currentTrack = static_cast<uint16_t>(g_setupOptions.currentTrack + 1);
    if (g_setupOptions.currentTrack >= kMusicTracks) g_setupOptions.currentTrack = 0;
    PlayMusicTrack(g_setupOptions.currentTrack);
    g_app.musicEndSuppressed = 0;
}

void MusicFadeIn()
{
    // The bound is read on every step: the settings page may change it meanwhile.
    for (int v = 0; v <= MusicVolume(); ++v) {
        audio::SetVolumeAbsolute(kMusicChannel, v);
        os::Sleep(kFadeStepMs);
    }
}

void MusicFadeOut()
{
    if (g_setupOptions.cdVolume <= 255) return;
    // Ends at 1; StopMusic then stops the channel.
    for (int v = MusicVolume(); v >= 1; --v) {
        audio::SetVolumeAbsolute(kMusicChannel, v);
        os::Sleep(kFadeStepMs);
    }
}

void StartMusic()
{
    g_setupOptions.mciPlayer = nullptr;
    g_setupOptions.currentTrack = 0;
    if (g_setupOptions.musicType != 0) {
        audio::SetVolumeAbsolute(kMusicChannel, 0);
        audio::StopSound(kMusicChannel);
        os::Sleep(kRestartPauseMs);
        PlayMusicTrack(0);
        // A StopMusic before left the end notices suppressed: the music would stop after
        // this one track.
        if (g_app.music) g_app.musicEndSuppressed = 0;
    }
    ApplyVolumes();
    // ApplyVolumes has just raised the music channel to its configured volume, so it goes back to
    // 0 for the fade-in.
    audio::SetVolumeAbsolute(kMusicChannel, 0);
}

void StopMusic()
{
    g_app.musicEndSuppressed = 1;
    if (g_app.music) {
        MusicFadeOut();
        audio::StopSound(kMusicChannel);
        audio::StreamClose(g_app.music);
    }
    g_app.music = nullptr;
    g_setupOptions.mciPlayer = nullptr;
    g_setupOptions.currentTrack = 0;
}

void ApplyVolumes()
{
    audio::SetVolumeAbsolute(kMusicChannel, MusicVolume());
    for (int channel = 0; channel < kEffectChannels; ++channel)
        audio::SetVolumeAbsolute(channel, g_setupOptions.soundVolume >> 8);
}
