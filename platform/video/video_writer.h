#pragma once
// Writes AVI files through FFmpeg's encoders, byte for byte the same on every run: the data
// generator's videos and the tests' fixtures.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/video_file.h"

struct AVCodecContext;
struct AVStream;

namespace video {

enum class VideoCodec { Zmbv, RawPal8, Msvideo1 };

struct WriterOptions {
    VideoCodec codec = VideoCodec::Zmbv;
    int width = 0;
    int height = 0;
    int framesPerSecond = 15;
    AudioInfo audio;  // not present: no sound track
};

class VideoWriter {
public:
    // Null with the reason when the file or an encoder cannot be opened.
    static std::unique_ptr<VideoWriter> Open(const std::string& path, const WriterOptions& options, std::string* why);
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // The whole sound track (interleaved PCM of the options' format), written beside the frames.
    void SetAudio(std::vector<uint8_t> pcm) { audio_ = std::move(pcm); }
    // One frame of width x height palette indices, top down.
    bool AddFrame(const uint8_t* pixels, const Palette& palette, std::string* why);
    // Writes what remains and the index; the file is complete only after this.
    bool Finish(std::string* why);

private:
    VideoWriter();
    bool Setup(const std::string& path, const WriterOptions& options, std::string* why);
    bool WriteAudioUpTo(int64_t video_frames, std::string* why);
    bool Drain(AVCodecContext* codec, AVStream* stream, std::string* why);

    struct Context;
    std::unique_ptr<Context> ctx_;
    WriterOptions options_;
    std::vector<uint8_t> audio_;
    int64_t frames_ = 0;
    bool finished_ = false;
};

}  // namespace video
