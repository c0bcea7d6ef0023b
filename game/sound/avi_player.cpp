/*
 * Plays a video by the clock: Open loads the file and starts its sound, Start sets the palette and
 * notes the start tick, and ShowFrame waits for the frame that the elapsed time calls for, decodes
 * it into frame_ and has the display draw it. The draw callback receives just the surface, so the
 * place and pixels of the frame reach it through the file-wide g_copy. An error clears ok_, and
 * Start and ShowFrame then return 0 until Reset or a new Open.
 */
#include "game/sound/avi_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/shell/shell.h"
#include "platform/audio/audio.h"
#include "platform/input/key_codes.h"
#include "platform/os/clock.h"
#include "platform/video/video_file.h"
#include "sys/sys_display.h"
#include "sys/sys_file.h"
#include "sys/sys_input.h"
#include "sys/sys_surface.h"

namespace {

constexpr uint32_t kPalettePauseMs = 500;
constexpr int kVideoChannel = 0;

// What CopyVideoFrame copies: set by the player before each frame is drawn.
struct FrameCopy {
    bool everySecondRow = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* source = nullptr;
};
FrameCopy g_copy;

}  // namespace

void CopyVideoFrame(SYS_SURFACE* surface)
{
    const FrameCopy& c = g_copy;
    if (!surface || !c.source) return;
    const int32_t step = c.everySecondRow ? 2 : 1;
    // A width of 325 gives 320 bytes a row.
    const int64_t words = c.width / 8 * 8;
    // The place comes from the settings file: any 32-bit value.
    const int64_t left = std::max<int64_t>(c.x, 0);
    const int64_t right = std::min<int64_t>(int64_t{c.x} + words, surface->width);
    if (left >= right) return;
    for (int32_t row = 0; row < c.height; ++row) {
        const int64_t dy = c.y + static_cast<int64_t>(row) * step;
        // Rows above the surface are skipped because later ones may still reach it; below the
        // bottom no later row can.
        if (dy < 0) continue;
        if (dy >= surface->height) break;
        // With x = -8, left is 0 and the copy starts 8 bytes into the source row. Source rows lie
        // width bytes apart, without padding.
        std::memcpy(surface->bits + dy * surface->pitch + left, c.source + static_cast<size_t>(row) * c.width + (left - c.x),
                    static_cast<size_t>(right - left));
    }
}

AviPlayer::AviPlayer() { Reset(); }
AviPlayer::~AviPlayer() { Close(); }

// Drops sample_ without freeing it, so Close frees it first. The text in error_ stays.
void AviPlayer::Reset()
{
    ok_ = true;
    file_.reset();
    frame_.clear();
    sample_ = nullptr;
    lastFrame_ = -1;
    width_ = height_ = 0;
    frameCount_ = 0;
}

void AviPlayer::SetError(const std::string& text)
{
    error_ = text;
    ok_ = false;
}

void AviPlayer::SetCompressorError(const char* step, const std::string& reason)
{
    SetError(std::string(step) + ": " + reason);
}

void AviPlayer::Open(const char* path, int32_t x, int32_t y, bool everySecondRow)
{
    g_copy.everySecondRow = everySecondRow;
    Close();
    {
        SYS_FILE test(path);
        if (test.Size() == 0) return SetError("Cannot open avi file");
    }
    x_ = x;
    y_ = y;
    std::string why;
    file_ = video::VideoFile::Open(path, &why);
    if (!file_) return SetError(why == "no video stream" ? "Cannot get avi stream" : "Cannot open avi file: " + why);
    const video::VideoInfo& info = file_->Info();
    width_ = info.width;
    height_ = info.height;
    frameCount_ = info.frameCount;
    framesPerSecond_ = info.framesPerSecond;
    // One byte per pixel, an index into the palette that Start sets.
    frame_.assign(static_cast<size_t>(width_) * height_, 0);
    if (info.audio.present) StartAudio();
}

void AviPlayer::StartAudio()
{
    const video::AudioInfo& a = file_->Info().audio;
    std::vector<uint8_t> pcm;
    std::string why;
    // An unreadable sound track only silences the video.
    if (!file_->ReadAudio(pcm, &why) || pcm.empty()) return;
    const uint32_t frame_bytes = static_cast<uint32_t>(a.channels * (a.bits / 8));
    // Counted in sample frames, one value per channel: 16-bit stereo takes 4 bytes, so 4000 bytes
    // make 1000. An incomplete one at the end is dropped.
    const uint32_t length = static_cast<uint32_t>(pcm.size() / frame_bytes);
    const unsigned mode = (a.bits == 8 ? audio::kMode8Bits : audio::kMode16Bits) |
                          (a.channels == 1 ? audio::kModeMono : audio::kModeStereo);
    sample_ = audio::SampleAlloc(-2, length, mode, a.rate, 255, 128, 1);
    if (!sample_) return;
    const uint32_t bytes = length * frame_bytes;
    void* view = audio::SampleLock(sample_, 0, bytes);
    if (view) std::memcpy(view, pcm.data(), bytes);
    audio::SampleUnlock(sample_);
    audio::SetVolume(kVideoChannel, 255);
    audio::PlaySound(kVideoChannel, sample_);
}

// g_copy.source points into frame_, which Reset empties, so it is cleared too; CopyVideoFrame then
// draws nothing.
void AviPlayer::Close()
{
    if (sample_) audio::SampleFree(sample_);
    g_copy.source = nullptr;
    Reset();
}

bool AviPlayer::EscapeDown() const
{
    platform::InputBackend* input = g_app.input ? g_app.input->Backend() : nullptr;
    return input && input->IsKeyDownNow(platform::kKeyEscape);
}

int AviPlayer::Start(SYS_DISPLAY& display)
{
    if (!ok_ || !file_) return 0;
    video::Palette colours;
    std::string why;
    if (!file_->ReadPalette(colours, &why)) {
        SetCompressorError("ICDecompressExBegin()", why);
        return 0;
    }
    palette_.Clear();
    for (int i = 0; i < SYS_PALETTE::kColours; ++i)
        palette_.SetColour(static_cast<uint8_t>(i), colours[i].r, colours[i].g, colours[i].b);
    // The display shows all 256 entries: the two ends are the usual black and white.
    palette_.SetColour(0, 0, 0, 0);
    palette_.SetColour(255, 255, 255, 255);
    display.SetPalette(palette_);
    os::Sleep(kPalettePauseMs);
    lastFrame_ = -1;
    // Taken after the pause, so that the 500 ms do not count as video time. At 25 frames a second
    // they would skip the first 12 frames.
    startTick_ = os::TickCount();
    return 1;
}

// At 25 frames a second, 130 ms give frame 3. If that was the last one shown, frame 4 is due at
// 160 ms and the wait sleeps for 30 ms. After a slow decode the result may be several frames on,
// and those between are skipped.
int64_t AviPlayer::WaitForNextFrame()
{
    for (;;) {
        const uint32_t elapsed = os::Elapsed(startTick_, os::TickCount());
        const int64_t f = static_cast<int64_t>(elapsed * framesPerSecond_ * 0.001);
        if (f > lastFrame_) return f;
        // Rounded up, since waking a fraction early would give the old frame again. The sleep
        // lasts at least 1 ms, so rounding cannot turn the loop into a busy wait.
        const auto due = static_cast<uint32_t>(std::ceil(static_cast<double>(lastFrame_ + 1) * 1000.0 / framesPerSecond_));
        os::Sleep(due > elapsed ? due - elapsed : 1);
    }
}

int AviPlayer::ShowFrame(SYS_DISPLAY& display)
{
    if (!ok_ || !file_) return 0;
    const int64_t f = WaitForNextFrame();
    lastFrame_ = f;
    // Running past the last frame is no error: ok_ stays true.
    if (f >= static_cast<int64_t>(frameCount_)) return 0;
    std::string why;
    if (!file_->ReadFrame(static_cast<uint32_t>(f), frame_.data(), &why)) {
        SetCompressorError("ICDecompressEx()", why);
        return 0;
    }
    if (extraDecodeMs) os::Sleep(extraDecodeMs);
    g_copy.x = x_;
    g_copy.y = y_;
    g_copy.width = width_;
    g_copy.height = height_;
    g_copy.source = frame_.data();
    display.DrawFrame(CopyVideoFrame);
    return 1;
}

int AviPlayer::Play(SYS_DISPLAY& display)
{
    if (!Start(display)) return 0;
    while (!EscapeDown() && ShowFrame(display)) {
    }
    // Escape and the end of the video leave ok_ true; a failed decode has cleared it.
    return ok_ ? 1 : 0;
}
