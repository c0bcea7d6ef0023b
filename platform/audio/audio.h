#pragma once
// The game's audio library: numbered mixer channels that play samples from memory
// and streamed music files with an end notice. One process-wide instance.
//
// Every call accepts a null handle and answers it with failure (or nothing).
// Only the stream end callback ever runs off the caller's thread: it runs on the
// mixer thread, with the mixer locked, so it must do no more than set a flag.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/audio/stream_source.h"

namespace audio {

struct Sample;
struct Stream;

// Returns true; the value is not used.
using StreamEndCallback = bool (*)(Stream* stream, void* user);

// Where the mixed sound goes.
enum class Backend {
    FromEnvironment,  // Silent when HEARTHMOOR_BACKEND=headless, else Device
    Device,           // the SDL2 audio device; silent when no device can be opened
    Silent,           // no output; the mixer follows the process clock (os::TickCount)
    Failing,          // refuses to start, for testing start-up failure paths
};

// Sample and stream mode bits. Sample format bits only matter for allocated samples;
// loaded samples take their format from the data.
inline constexpr unsigned kModeLoopOff = 0x0001;
inline constexpr unsigned kModeLoopNormal = 0x0002;
inline constexpr unsigned kMode8Bits = 0x0008;
inline constexpr unsigned kMode16Bits = 0x0010;
inline constexpr unsigned kModeMono = 0x0020;
inline constexpr unsigned kModeStereo = 0x0040;
inline constexpr unsigned kModeFromMemory = 0x8000;

// The pan value that leaves a stereo source as recorded (and centres a mono one).
inline constexpr int kPanStereo = -1;

// Chooses the backend of the next Init. The default is FromEnvironment.
void SelectBackend(Backend backend);

// Every operation reports itself here as one line ("Init 21050 13 1"), so that tests
// can check what was asked and in which order. Empty function: no recording.
void SetCallRecorder(std::function<void(std::string_view)> recorder);

// Accepted for compatibility; the layer has one driver and one mixer.
bool SetDriver(int driver);
bool SetMixer(int mixer);
bool SetOutput(int output);

// Starts mixing at the given rate with the given number of channels. When no sound
// device can be opened, the silent mixer takes over (said once on standard error).
bool Init(int rate, int channels, unsigned flags);
// Stops output and silences every channel; samples and streams stay valid until freed.
void Close();
bool IsInitialised();
// The rate the mixer actually runs at (the device may differ from the request); 0 when closed.
int OutputRate();
// True while the silent mixer serves (requested, or as the fallback).
bool IsSilent();

// The sample index argument is ignored: samples are held by handle only.
Sample* SampleLoad(int index, const void* data, unsigned mode, uint32_t size);
// length is in sample frames.
Sample* SampleAlloc(int index, uint32_t length, unsigned mode, int rate, int volume, int pan,
                    int priority);
// A writable view of bytes [offset, offset + length) of the sample data, or null.
void* SampleLock(Sample* sample, uint32_t offset, uint32_t length);
bool SampleUnlock(Sample* sample);
// Volume and pan on the 0..255 scales (pan 128 centre); -1 keeps a value.
bool SampleSetDefaults(Sample* sample, int frequency, int volume, int pan, int priority);
// Volume and balance in hundredths of a decibel (0 full and centred, negative
// attenuation; positive balance leans right); frequency and priority -1 keep.
bool SampleSetDefaultsLevel(Sample* sample, int frequency, int attenuation, int balance,
                            int priority);
// kModeLoopNormal: the sample starts again at its end until stopped; kModeLoopOff: it ends.
bool SampleSetMode(Sample* sample, unsigned mode);
void SampleFree(Sample* sample);

// Plays on exactly that channel, replacing what it played; returns the channel or -1.
int PlaySound(int channel, Sample* sample);
bool IsPlaying(int channel);
bool StopSound(int channel);
// The channel volume (0..255) stays with the channel across plays and scales whatever
// it plays, so the music fades and the effect volume setting hold.
bool SetVolume(int channel, int volume);
bool SetVolumeAbsolute(int channel, int volume);
// 0..255, or kPanStereo.
bool SetPan(int channel, int pan);
int GetVolume(int channel);
// A paused channel keeps its sound and place, counts as playing and mixes nothing.
bool SetPaused(int channel, bool paused);
bool GetPaused(int channel);
// The sample frame a sample channel plays next.
bool SetCurrentPosition(int channel, uint32_t frame);
// The rate the channel's sample is played at from now on (100 to 384000 Hz).
bool SetFrequency(int channel, int frequency);

// Opens a sound file (WAV and whatever else FFmpeg decodes) for streaming; null on
// failure. Game paths ("data\sfx\...") are resolved like every data file.
Stream* StreamOpenFile(const char* path, unsigned mode, int offset);
// A stream of the caller's own frames (a synthesizer, say); null when the layer is closed.
Stream* StreamOpenSource(std::unique_ptr<StreamSource> source);
bool StreamSetEndCallback(Stream* stream, StreamEndCallback callback, void* user);
// Plays from where the stream stands (from the start again once it has ended).
int StreamPlay(int channel, Stream* stream);
// After this returns, the stream's end callback never runs again.
bool StreamClose(Stream* stream);

// Blocks until the mixer has completed a pass that began after the call (bounded).
// For tests that move a virtual clock and then look at the channels.
bool WaitForMixer(int timeout_ms);

}  // namespace audio
