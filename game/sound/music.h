#pragma once
// Background music: five streamed tracks on audio channel 12, one after another, with short
// linear fades between the menus and the game. The next track starts from the idle step once
// the mixer thread has said that the current one ended.

#include <cstdint>

namespace audio {
struct Stream;
}

inline constexpr int kMusicChannel = 12;
inline constexpr uint16_t kMusicTracks = 5;

void PlayMusicTrack(uint16_t track);
// The stream's end notice, on the mixer thread: sets the track-ended flag unless the program
// itself is stopping the stream.
bool OnMusicStreamEnd(audio::Stream* stream, void* user);
// Idle step: the next track once the current one ended.
void CheckMusicTrackEnd();
void NextMusicTrack();
// Block the caller: up to 256 steps of 3 ms.
void MusicFadeIn();
void MusicFadeOut();
// Track 0 from the start, silent until the next fade-in.
void StartMusic();
void StopMusic();
// The music channel at CD_VOLUME, the effect channels at SOUND_VOLUME.
void ApplyVolumes();
