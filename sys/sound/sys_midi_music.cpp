/*
 * Plays one MIDI file through a software synthesizer, as a stream on the music channel. Init or
 * SetFile picks the path; Open reads the file whole, builds the synthesizer, gives it to a stream
 * and starts it. deviceId_ tells whether a stream is held, and Play, Stop and Close return 0
 * without one or while disabled. Volume belongs to the channel, so it can be set with no file
 * open.
 */
#include "sys/sound/sys_midi_music.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/midi/midi_synth.h"
#include "platform/os/message.h"
#include "sys/sys_file.h"

namespace {

// Device ids count from 1, as the sequencer hands them out.
uint32_t g_nextDeviceId = 1;

bool OnMusicEnded(audio::Stream*, void* user)
{
    const auto* window = static_cast<const SYS_MIDI_NOTIFY*>(user);
    if (window->ended) window->ended(window->user);
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    SYS_FILE file(path.c_str());
    return file.IsOpen() && file.ReadRest(bytes) && !bytes.empty();
}

} // namespace

void SYS_MIDI_MUSIC::Init(const char* path, const SYS_MIDI_NOTIFY* window, bool playNow)
{
    // A device still open would go on calling the window that is replaced here.
    ReleaseDevice();
    // Does not touch enabled_, so music that was switched off stays off and the Open below returns
    // 0.
    Clear();
    if (window) window_ = *window;
    SetFile(path);
    if (playNow) Open();
}

void SYS_MIDI_MUSIC::Clear()
{
    window_ = SYS_MIDI_NOTIFY{};
    path_.clear();
    deviceId_ = kNoDevice;
    mixerOpen_ = false;
    volume_ = VolumeControl{};
    stream_ = nullptr;
}

// A rejected path leaves the earlier one in place.
int SYS_MIDI_MUSIC::SetFile(const char* path)
{
    if (!path || !*path) return 0;
    SYS_FILE file(path);
    if (!file.IsOpen() || file.Size() == 0) return 0;
    path_ = path;
    return 1;
}

int SYS_MIDI_MUSIC::Open()
{
    if (!enabled_ || path_.empty()) return 0;
    // The old stream goes before the new file is read, so a load that fails below leaves no device
    // open.
    if (deviceId_ != kNoDevice) Close();
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path_, bytes)) return 0;
    std::string error;
    auto synth = midi::MidiSynth::Open(std::move(bytes), audio::OutputRate(), error);
    if (!synth) {
        os::DebugPrintf("MIDI music %s: %s\n", path_.c_str(), error.c_str());
        return 0;
    }
    stream_ = audio::StreamOpenSource(std::move(synth));
    if (!stream_) return 0;
    deviceId_ = g_nextDeviceId++;
    // Ids run from 1 to 0xFFE and then start over, so none can equal kNoDevice.
    if (g_nextDeviceId >= kNoDevice) g_nextDeviceId = 1;
    if (!Play()) {
        Close();
        return 0;
    }
    return 1;
}

int SYS_MIDI_MUSIC::Close()
{
    if (deviceId_ == kNoDevice || !enabled_) return 0;
    ReleaseDevice();
    return 1;
}

void SYS_MIDI_MUSIC::ReleaseDevice()
{
    if (stream_) audio::StreamClose(stream_);
    stream_ = nullptr;
    deviceId_ = kNoDevice;
}

int SYS_MIDI_MUSIC::Stop()
{
    if (deviceId_ == kNoDevice || !enabled_) return 0;
    return audio::StopSound(kChannel) ? 1 : 0;
}

int SYS_MIDI_MUSIC::Play()
{
    if (deviceId_ == kNoDevice || !enabled_) return 0;
    // The stream keeps the address of window_, so this object must outlive it; the destructor
    // closes the stream.
    if (!audio::StreamSetEndCallback(stream_, OnMusicEnded, &window_)) return 0;
    return audio::StreamPlay(kChannel, stream_) == kChannel ? 1 : 0;
}

int SYS_MIDI_MUSIC::SetVolume(uint32_t value)
{
    if (!FindMixerLine()) return 0;
    volume_.value = std::min(value, kMaxVolume);
    // Scales 0..65535 to 0..255, rounding down: 32768 becomes 127. The largest product, 65535 *
    // 255, still fits 32 bits.
    return audio::SetVolumeAbsolute(kChannel, static_cast<int>(volume_.value * 255 / kMaxVolume)) ? 1 : 0;
}

int32_t SYS_MIDI_MUSIC::GetVolume()
{
    if (!FindMixerLine()) return -1;
    return static_cast<int32_t>(volume_.value);
}

int SYS_MIDI_MUSIC::FindMixerLine()
{
    // The synthesizer's line is the music channel, there while the audio layer runs.
    if (!audio::IsInitialised()) {
        mixerOpen_ = false;
        return 0;
    }
    // The channel's level is read once, when the line is first found; after that GetVolume answers
    // from volume_.
    if (!mixerOpen_) {
        mixerOpen_ = true;
        volume_.controlId = kChannel;
        volume_.channels = 1;
        volume_.value = static_cast<uint32_t>(audio::GetVolume(kChannel)) * kMaxVolume / 255;
    }
    return 1;
}

void SYS_MIDI_MUSIC::Shutdown()
{
    // Goes around Close, which refuses while disabled and would leave the stream open.
    ReleaseDevice();
    mixerOpen_ = false;
    path_.clear();
    Clear();
}
