#pragma once
// Shows a video full screen between missions: frames decoded in order and copied to the
// display at a fixed place (on every second row if asked, leaving the rows between alone),
// chosen by the time elapsed so that slow decoding skips frames instead of slowing the
// video, with the whole sound track as one sample on channel 0. Escape ends it early.
// Errors stay inside the player and end the playback silently.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sys/sys_palette.h"

class SYS_DISPLAY;
struct SYS_SURFACE;
namespace audio {
struct Sample;
}
namespace video {
class VideoFile;
}

class AviPlayer {
public:
    AviPlayer();
    ~AviPlayer();
    AviPlayer(const AviPlayer&) = delete;
    AviPlayer& operator=(const AviPlayer&) = delete;

    // Sets everything up and starts the sound; ok() tells whether it worked.
    void Open(const char* path, int32_t x, int32_t y, bool everySecondRow);
    // 1 when played to the end or ended by Escape, 0 on an error.
    int Play(SYS_DISPLAY& display);
    void Close();
    void Reset();
    void SetError(const std::string& text);
    void SetCompressorError(const char* step, const std::string& reason);

    // The parts of Play: the palette and the start of the clock, then one frame per call
    // while frames remain (1), 0 once the video has ended or failed.
    int Start(SYS_DISPLAY& display);
    int ShowFrame(SYS_DISPLAY& display);

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    uint32_t frameCount() const { return frameCount_; }
    // Time each decode is made to take on top of its own, as on a slow machine (tests).
    uint32_t extraDecodeMs = 0;

private:
    void StartAudio();
    bool EscapeDown() const;
    // The frame due now, waiting (sleeping on the process clock) until one after the last is due.
    int64_t WaitForNextFrame();

    std::string error_;
    std::unique_ptr<video::VideoFile> file_;
    std::vector<uint8_t> frame_;
    SYS_PALETTE palette_;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t frameCount_ = 0;
    int64_t lastFrame_ = -1;
    bool ok_ = true;
    uint32_t startTick_ = 0;
    double framesPerSecond_ = 0;
    audio::Sample* sample_ = nullptr;
};

// The display's draw callback for the frame being shown: rows are copied in whole 8-byte
// words (a remainder below 8 is left out), clipped to the surface.
void CopyVideoFrame(SYS_SURFACE* surface);
