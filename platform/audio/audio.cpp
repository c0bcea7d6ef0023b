/*
 * Serves the public audio calls from one process-wide Layer that joins a Mixer to whatever drives
 * it. Init starts either an SDL device, whose callback asks for frames, or a thread that mixes by
 * the process clock and discards the result. Both run passes under the layer's lock, and the
 * public calls take the same lock, check the channel or handle and then pass the work to the
 * mixer. Calls that act also report a line to the recorder, which has its own lock. Close undoes
 * Init but leaves samples and streams with the mixer.
 */
#include "platform/audio/audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/audio_scale.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav_data.h"
#include "platform/os/clock.h"
#include "platform/os/path.h"

namespace audio {

namespace {

constexpr int kMaxChannels = 64;
constexpr int kDeviceBufferFrames = 512;
// The most frames mixed at once by the silent loop, which keeps the scratch buffer to 2048 values
// however long the catch-up is.
constexpr int kSilentChunkFrames = 1024;
// A clock that jumps further than this (a paused debugger, a test's big step) is not
// caught up in full: what a listener would have heard is gone anyway.
constexpr uint32_t kSilentMaxCatchUpMs = 10 * 60 * 1000;
// 268435456 bytes, the largest buffer SampleAlloc will create.
constexpr uint32_t kMaxSampleBytes = 1u << 28;
// A sample's playback rate; outside this the step through it is meaningless.
constexpr int kMinSampleRate = 100;
constexpr int kMaxSampleRate = 384000;

// State shared by callers and the mixing thread. The lock guards everything except the recorder,
// which has recorder_lock. It is recursive because stream end callbacks run while it is held and
// may call back into this API. A recursive mutex in turn needs condition_variable_any, as
// std::condition_variable accepts only std::mutex.
struct Layer {
    std::recursive_mutex lock;
    std::condition_variable_any pass_done;
    Mixer mixer;
    Backend selected = Backend::FromEnvironment;
    bool initialised = false;
    bool silent = false;
    bool fallback_said = false;
    SDL_AudioDeviceID device = 0;
    std::thread silent_thread;
    bool stop_silent = false;
    std::condition_variable_any wake_silent;
    // Counts completed passes in both modes, so WaitForMixer can tell that mixing has moved on.
    uint64_t passes = 0;
    std::vector<int16_t> scratch;

    // Held while the recorder runs and not recursive, so a recorder must not call anything that
    // records.
    std::mutex recorder_lock;
    std::function<void(std::string_view)> recorder;

    // The recorder is dropped first because Close records itself, and nothing should be called
    // back during static destruction. Close then joins the silent thread; destroying a joinable
    // std::thread would terminate the process.
    ~Layer()
    {
        recorder = nullptr;
        Close();
    }
};

// Built on first use, which C++ makes thread-safe, so calls made during static initialisation find
// a complete layer.
Layer& TheLayer()
{
    static Layer layer;
    return layer;
}

uint32_t Now() { return os::TickCount(); }

// The attribute lets the compiler check the arguments against the format string.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...)
{
    Layer& l = TheLayer();
    std::lock_guard<std::mutex> guard(l.recorder_lock);
    if (!l.recorder) return;
    char line[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut off, still terminated, so a very long path cannot overrun
    // the line.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    l.recorder(line);
}

// The caller must hold the lock, which guards the counter the waiters test.
void FinishPass(Layer& l)
{
    ++l.passes;
    l.pass_done.notify_all();
}

void DeviceCallback(void*, Uint8* stream, int len)
{
    Layer& l = TheLayer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    // A stereo 16-bit frame is 4 bytes, so a request of 2048 bytes is 512 frames.
    int frames = len / static_cast<int>(2 * sizeof(int16_t));
    // Once Close has cleared the flag, the device can still ask for data until it is shut, and the
    // buffer must be filled either way.
    if (l.initialised) l.mixer.Mix(reinterpret_cast<int16_t*>(stream), frames);
    else std::memset(stream, 0, static_cast<size_t>(len));
    FinishPass(l);
}

// `last` is read when the mixer starts, not when the thread first runs: sounds started
// in between would otherwise lose the time until then.
void SilentLoop(uint32_t last)
{
    Layer& l = TheLayer();
    // Init holds the lock while it starts this thread, so the loop cannot begin before Init has
    // finished.
    std::unique_lock<std::recursive_mutex> guard(l.lock);
    uint64_t carry = 0;  // frames x 1000 not yet mixed
    while (!l.stop_silent) {
        // The wait gives up the lock for up to 2 ms, which is when other threads' calls get in.
        // Close notifies to cut it short.
        l.wake_silent.wait_for(guard, std::chrono::milliseconds(2));
        if (l.stop_silent) break;
        uint32_t now = Now();
        // Unsigned subtraction survives the tick counter wrapping: from 0xFFFFFFF0 to 0x10 gives
        // 32 ms.
        uint32_t elapsed = std::min(now - last, kSilentMaxCatchUpMs);
        last = now;
        // Keeps the remainder so that no time is lost to rounding. At 22050 Hz, 2 ms adds 44100,
        // of which 44 frames are mixed and 100 is carried over.
        carry += static_cast<uint64_t>(elapsed) * static_cast<uint64_t>(l.mixer.rate());
        while (carry >= 1000) {
            int frames = static_cast<int>(std::min<uint64_t>(carry / 1000, kSilentChunkFrames));
            l.scratch.resize(static_cast<size_t>(frames) * 2);
            l.mixer.Mix(l.scratch.data(), frames);
            carry -= static_cast<uint64_t>(frames) * 1000;
        }
        // Counted even when no frame was due, so WaitForMixer also returns while the clock stands
        // still.
        FinishPass(l);
    }
}

// The environment is consulted only for FromEnvironment; an explicit Device choice overrides it.
bool WantSilent(Backend b)
{
    if (b == Backend::Silent) return true;
    if (b != Backend::FromEnvironment) return false;
    const char* env = std::getenv("HEARTHMOOR_BACKEND");
    return env && std::strcmp(env, "headless") == 0;
}

// Opens the sound device; 0 when there is none, with the reason in `why`.
int OpenDevice(int rate, std::string* why)
{
    Layer& l = TheLayer();
    // SDL counts these initialisations, so a successful one is paired with a single
    // SDL_QuitSubSystem, here if opening fails and otherwise in Close.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *why = SDL_GetError();
        return 0;
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceBufferFrames;
    want.callback = DeviceCallback;
    // Only the rate may differ from the request. SDL converts format and channel count itself, so
    // the callback can rely on 16-bit stereo. The device opens paused, and no callback comes until
    // Init unpauses it.
    l.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (l.device == 0) {
        *why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    return have.freq;
}

// Called with the lock held. The mixer is started first because the loop needs its rate.
void StartSilent(int rate, int channels)
{
    Layer& l = TheLayer();
    l.mixer.Start(rate, channels);
    l.silent = true;
    // Close leaves this set, and a new thread would exit at once if it were not cleared.
    l.stop_silent = false;
    l.silent_thread = std::thread(SilentLoop, Now());
}

// The caller must hold the lock. The mixer indexes its channels without checking, so channel
// numbers have to pass through here first.
bool ChannelOk(int channel)
{
    return TheLayer().initialised && TheLayer().mixer.ValidChannel(channel);
}

// Out-of-range rates are pulled to the nearest limit, so 0 becomes 100 and not a standstill.
int SampleRate(int frequency) { return std::clamp(frequency, kMinSampleRate, kMaxSampleRate); }

// Sets the channel's own volume, leaving that of the sample alone; 300 is taken as 255 and -5 as
// 0.
bool SetChannelVolume(int channel, int volume)
{
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    if (!ChannelOk(channel)) return false;
    TheLayer().mixer.SetVolume(channel, std::clamp(volume, 0, 255));
    return true;
}

}  // namespace

void SelectBackend(Backend backend)
{
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    TheLayer().selected = backend;
}

// Waits for a recorder call in progress, so the old recorder is no longer running once it has been
// replaced.
void SetCallRecorder(std::function<void(std::string_view)> recorder)
{
    std::lock_guard<std::mutex> guard(TheLayer().recorder_lock);
    TheLayer().recorder = std::move(recorder);
}

bool SetDriver(int driver)
{
    Record("SetDriver %d", driver);
    return true;
}

bool SetMixer(int mixer)
{
    Record("SetMixer %d", mixer);
    return true;
}

bool SetOutput(int output)
{
    Record("SetOutput %d", output);
    return true;
}

bool Init(int rate, int channels, unsigned flags)
{
    Record("Init %d %d %u", rate, channels, flags);
    Layer& l = TheLayer();
    // Done before taking the lock, because Close joins a thread that needs it. A running layer is
    // closed before the arguments are checked, so a refused Init leaves it closed, and the
    // recorder sees "Init" followed by "Close".
    if (IsInitialised()) Close();
    std::unique_lock<std::recursive_mutex> guard(l.lock);
    if (l.selected == Backend::Failing) return false;
    if (rate < 4000 || rate > 192000 || channels < 1 || channels > kMaxChannels) return false;
    if (WantSilent(l.selected)) {
        StartSilent(rate, channels);
    } else {
        std::string why;
        int got = OpenDevice(rate, &why);
        if (got > 0) {
            // Uses the rate the device granted, since pitch and timing depend on it, and comes
            // before unpausing so that the first callback finds a ready mixer.
            l.mixer.Start(got, channels);
            l.silent = false;
            SDL_PauseAudioDevice(l.device, 0);
        } else {
            if (!l.fallback_said)
                std::fprintf(stderr, "hearthmoor: no sound device (%s); playing without sound\n",
                             why.c_str());
            // Not reset by Close, so the message appears once per process.
            l.fallback_said = true;
            StartSilent(rate, channels);
        }
    }
    l.initialised = true;
    return true;
}

// Works in three stages: mark the layer closed under the lock, stop the thread or device without
// it, then clear the mixer under it again. Calling it on a closed layer does nothing beyond the
// record.
void Close()
{
    Record("Close");
    Layer& l = TheLayer();
    {
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        if (!l.initialised) return;
        l.initialised = false;
        l.stop_silent = true;
        l.wake_silent.notify_all();
    }
    // Neither the device callback nor the silent thread may be waiting on the lock here.
    if (l.silent_thread.joinable()) l.silent_thread.join();
    if (l.device != 0) {
        // SDL waits here for a running callback to return, and that callback may need the lock.
        // Afterwards nothing mixes any more.
        SDL_CloseAudioDevice(l.device);
        l.device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.mixer.Stop();
    l.silent = false;
    // Wakes WaitForMixer, which sees the layer closed and returns false without using up its
    // timeout.
    l.pass_done.notify_all();
}

bool IsInitialised()
{
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    return TheLayer().initialised;
}

int OutputRate()
{
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    return TheLayer().initialised ? TheLayer().mixer.rate() : 0;
}

bool IsSilent()
{
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    return TheLayer().initialised && TheLayer().silent;
}

Sample* SampleLoad(int index, const void* data, unsigned mode, uint32_t size)
{
    Record("SampleLoad %d 0x%x %u", index, mode, size);
    // Parsing and copying happen before the lock is taken, so a large sample does not hold up the
    // mixer.
    WavData wav;
    if (!ParseWav(data, size, &wav)) return nullptr;
    auto s = std::make_unique<Sample>();
    s->bits = wav.bits;
    s->channels = wav.channels;
    s->frames = wav.frames;
    s->frequency = wav.rate;
    // The sample keeps its own copy of the sound data. 1000 stereo 16-bit frames take 4000 bytes.
    s->bytes.assign(wav.pcm, wav.pcm + static_cast<size_t>(wav.frames) * wav.channels * wav.bits / 8);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    return TheLayer().mixer.AddSample(std::move(s));
}

Sample* SampleAlloc(int index, uint32_t length, unsigned mode, int rate, int volume, int pan,
                    int priority)
{
    Record("SampleAlloc %d %u 0x%x %d %d %d %d", index, length, mode, rate, volume, pan, priority);
    auto s = std::make_unique<Sample>();
    // Without the format bits a sample is 16-bit mono.
    s->bits = (mode & kMode8Bits) ? 8 : 16;
    s->channels = (mode & kModeStereo) ? 2 : 1;
    // Computed in 64 bits, because 0x80000000 frames of 16-bit stereo would come to 0 in 32 bits
    // and pass the size check.
    uint64_t bytes = static_cast<uint64_t>(length) * s->channels * (s->bits / 8);
    if (length == 0 || bytes > kMaxSampleBytes || rate <= 0) return nullptr;
    s->frames = length;
    // Fills with silence, which is 128 for unsigned 8-bit data and 0 for signed 16-bit.
    s->bytes.assign(static_cast<size_t>(bytes), s->bits == 8 ? 128 : 0);
    s->frequency = SampleRate(rate);
    s->volume = std::clamp(volume, 0, 255);
    s->pan = std::clamp(pan, 0, 255);
    s->priority = priority;
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    return TheLayer().mixer.AddSample(std::move(s));
}

void* SampleLock(Sample* sample, uint32_t offset, uint32_t length)
{
    Record("SampleLock %u %u", offset, length);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    if (!TheLayer().mixer.HasSample(sample)) return nullptr;
    // A 32-bit sum could wrap and pass the check: 0xFFFFFFF0 plus 0x20 would give 0x10.
    uint64_t end = static_cast<uint64_t>(offset) + length;
    if (end > sample->bytes.size()) return nullptr;
    // Points into the sample's own storage, so it must not be used after SampleFree.
    return sample->bytes.data() + offset;
}

// Writes through the locked pointer land directly in the sample, so there is nothing to copy back;
// the result only tells whether the handle is held.
bool SampleUnlock(Sample* sample)
{
    Record("SampleUnlock");
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    return TheLayer().mixer.HasSample(sample);
}

// A play copies these values to its channel, so changes are heard from the next PlaySound on. A
// frequency of 0 also keeps the old one.
bool SampleSetDefaults(Sample* sample, int frequency, int volume, int pan, int priority)
{
    Record("SampleSetDefaults %d %d %d %d", frequency, volume, pan, priority);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    if (!TheLayer().mixer.HasSample(sample)) return false;
    if (frequency > 0) sample->frequency = SampleRate(frequency);
    if (volume >= 0) sample->volume = std::min(volume, 255);
    if (pan >= 0) sample->pan = std::min(pan, 255);
    if (priority >= 0) sample->priority = priority;
    return true;
}

bool SampleSetDefaultsLevel(Sample* sample, int frequency, int attenuation, int balance,
                            int priority)
{
    Record("SampleSetDefaultsLevel %d %d %d %d", frequency, attenuation, balance, priority);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    if (!TheLayer().mixer.HasSample(sample)) return false;
    if (frequency > 0) sample->frequency = SampleRate(frequency);
    // Volume and balance have no "keep" value, since -1 is a valid level, a hundredth of a decibel
    // down.
    sample->volume = VolumeFromLevel(attenuation);
    sample->pan = PanFromBalance(balance);
    if (priority >= 0) sample->priority = priority;
    return true;
}

bool SampleSetMode(Sample* sample, unsigned mode)
{
    Record("SampleSetMode 0x%x", mode);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    if (!TheLayer().mixer.HasSample(sample)) return false;
    // The mixer reads this flag while mixing, so it also affects a sound already playing.
    sample->loop = (mode & kModeLoopNormal) != 0;
    return true;
}

void SampleFree(Sample* sample)
{
    Record("SampleFree");
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    // The check compares pointers without following them, so null or an already freed handle is
    // ignored.
    if (TheLayer().mixer.HasSample(sample)) TheLayer().mixer.FreeSample(sample);
}

int PlaySound(int channel, Sample* sample)
{
    Record("PlaySound %d", channel);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    if (!ChannelOk(channel) || !TheLayer().mixer.HasSample(sample)) return -1;
    TheLayer().mixer.PlaySample(channel, sample);
    return channel;
}

bool IsPlaying(int channel)
{
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    return ChannelOk(channel) && TheLayer().mixer.IsPlaying(channel);
}

bool StopSound(int channel)
{
    Record("StopSound %d", channel);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    if (!ChannelOk(channel)) return false;
    TheLayer().mixer.StopChannel(channel);
    return true;
}

bool SetVolume(int channel, int volume)
{
    Record("SetVolume %d %d", channel, volume);
    return SetChannelVolume(channel, volume);
}

bool SetVolumeAbsolute(int channel, int volume)
{
    Record("SetVolumeAbsolute %d %d", channel, volume);
    return SetChannelVolume(channel, volume);
}

bool SetPan(int channel, int pan)
{
    Record("SetPan %d %d", channel, pan);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    if (!ChannelOk(channel)) return false;
    // Any negative pan becomes kPanStereo. The setting lasts until the next PlaySound, which
    // brings the sample's own pan; StreamPlay leaves it.
    TheLayer().mixer.SetPan(channel, pan < 0 ? kPanStereo : std::min(pan, 255));
    return true;
}

int GetVolume(int channel)
{
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    // 0 can mean either a muted channel or an invalid one.
    return ChannelOk(channel) ? TheLayer().mixer.Volume(channel) : 0;
}

bool SetPaused(int channel, bool paused)
{
    Record("SetPaused %d %d", channel, paused ? 1 : 0);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    if (!ChannelOk(channel)) return false;
    TheLayer().mixer.SetPaused(channel, paused);
    return true;
}

bool GetPaused(int channel)
{
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    return ChannelOk(channel) && TheLayer().mixer.Paused(channel);
}

bool SetCurrentPosition(int channel, uint32_t frame)
{
    Record("SetCurrentPosition %d %u", channel, frame);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    return ChannelOk(channel) && TheLayer().mixer.SetPosition(channel, frame);
}

bool SetFrequency(int channel, int frequency)
{
    Record("SetFrequency %d %d", channel, frequency);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    return ChannelOk(channel) && TheLayer().mixer.SetFrequency(channel, SampleRate(frequency));
}

Stream* StreamOpenFile(const char* path, unsigned mode, int offset)
{
    // Passing null to %s is undefined, hence the substitute text.
    Record("StreamOpenFile %s 0x%x %d", path ? path : "(null)", mode, offset);
    if (!path) return nullptr;
    // The decoder is opened for the mixer's rate, so a file can be opened only while the layer is
    // running.
    int rate = OutputRate();
    if (rate <= 0) return nullptr;
    // Opening and probing the file happens outside the lock, so the mixer never waits on it.
    auto decoder = StreamDecoder::Open(os::ResolvePath(path), rate);
    if (!decoder) return nullptr;
    auto s = std::make_unique<Stream>();
    s->decoder = std::move(decoder);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    return TheLayer().mixer.AddStream(std::move(s));
}

// Takes ownership even when it fails. One source frame is used per output frame without
// conversion, so the source must produce frames at OutputRate.
Stream* StreamOpenSource(std::unique_ptr<StreamSource> source)
{
    Record("StreamOpenSource");
    if (!source || OutputRate() <= 0) return nullptr;
    auto s = std::make_unique<Stream>();
    s->decoder = std::move(source);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    return TheLayer().mixer.AddStream(std::move(s));
}

bool StreamSetEndCallback(Stream* stream, StreamEndCallback callback, void* user)
{
    Record("StreamSetEndCallback");
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    if (!TheLayer().mixer.HasStream(stream)) return false;
    // Both fields change under the lock, so the mixer cannot pair a new callback with the old user
    // pointer.
    stream->callback = callback;
    stream->user = user;
    return true;
}

int StreamPlay(int channel, Stream* stream)
{
    Record("StreamPlay %d", channel);
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    if (!ChannelOk(channel) || !TheLayer().mixer.HasStream(stream)) return -1;
    TheLayer().mixer.PlayStream(channel, stream);
    return channel;
}

bool StreamClose(Stream* stream)
{
    Record("StreamClose");
    // End callbacks run under this lock, so taking it waits out a pass in progress on another
    // thread.
    std::lock_guard<std::recursive_mutex> guard(TheLayer().lock);
    if (!TheLayer().mixer.HasStream(stream)) return false;
    TheLayer().mixer.CloseStream(stream);
    return true;
}

bool WaitForMixer(int timeout_ms)
{
    Layer& l = TheLayer();
    std::unique_lock<std::recursive_mutex> guard(l.lock);
    if (!l.initialised) return false;
    // A device callback may already be waiting for the lock, so the first pass counted may have
    // begun before this call, but the second cannot have. With 7 passes done, it waits for 9.
    uint64_t target = l.passes + 2;
    // Gives up the lock while waiting. A timeout and a Close both return false.
    return l.pass_done.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                [&] { return l.passes >= target || !l.initialised; }) &&
           l.initialised;
}

}  // namespace audio
