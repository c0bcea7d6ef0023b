#pragma once
// MIDI music for the system library: a music file played on the sequencer,
// with an end notice, volume through the mixer's synthesizer line. Nothing in
// the game creates one; the game's music streams through its audio library.
//
// Here the sequencer is our MIDI layer (a software synthesizer) playing on
// the audio layer's music channel, and the notify window is a callback.

#include <cstdint>
#include <string>

namespace audio {
struct Stream;
}

// Who hears that the music played to its end (the window's MCI notice).
// Called on the mixer thread: it may do no more than set a flag.
struct SYS_MIDI_NOTIFY {
    void (*ended)(void* user) = nullptr;
    void* user = nullptr;
};

class SYS_MIDI_MUSIC {
public:
    static constexpr uint32_t kNoDevice = 0xFFF;
    // The audio layer's music channel.
    static constexpr int kChannel = 12;
    static constexpr uint32_t kMaxVolume = 0xFFFF;

    SYS_MIDI_MUSIC() { Clear(); }
    ~SYS_MIDI_MUSIC() { Shutdown(); }
    SYS_MIDI_MUSIC(const SYS_MIDI_MUSIC&) = delete;
    SYS_MIDI_MUSIC& operator=(const SYS_MIDI_MUSIC&) = delete;

    void Init(const char* path, const SYS_MIDI_NOTIFY* window, bool playNow);
    void Clear();
    // Keeps the path when the file exists and is not empty.
    int SetFile(const char* path);
    // Opens the file on the sequencer and plays it; a damaged file or a play
    // that fails leaves no device open.
    int Open();
    int Close();
    int Stop();
    // Plays on from where the music stopped; from the start once it has ended.
    int Play();
    // 0 .. kMaxVolume.
    int SetVolume(uint32_t value);
    // -1 when there is no volume control.
    int32_t GetVolume();
    int FindMixerLine();
    void Shutdown();

    uint32_t DeviceId() const { return deviceId_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    const std::string& Path() const { return path_; }

private:
    struct VolumeControl {
        uint32_t controlId = 0;
        uint32_t channels = 1;
        uint32_t value = 0;
    };

    void ReleaseDevice();

    SYS_MIDI_NOTIFY window_;
    std::string path_;
    bool enabled_ = true;
    uint32_t deviceId_ = kNoDevice;
    bool mixerOpen_ = false;
    VolumeControl volume_;
    audio::Stream* stream_ = nullptr;
};
