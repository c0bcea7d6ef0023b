#pragma once
// Video files (AVI and whatever else FFmpeg demuxes) read frame by frame into 8-bit pictures
// for the palettised display, and their sound track read whole. Palettised video keeps its
// own colours; any other picture is mapped onto a fixed colour cube.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

namespace video {

inline constexpr int kMaxSize = 4096;
inline constexpr double kMaxFramesPerSecond = 1000.0;
inline constexpr uint32_t kMaxAudioSeconds = 600;
// The colour cube of non-palettised video: 6 reds x 7 greens x 6 blues at entries 1..252.
inline constexpr int kCubeFirst = 1;
inline constexpr int kCubeEntries = 6 * 7 * 6;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};
using Palette = std::array<Rgb, 256>;

struct AudioInfo {
    bool present = false;
    int rate = 0;
    int channels = 0;  // 1 or 2
    int bits = 0;      // 8 (unsigned) or 16 (signed little endian)
};

struct VideoInfo {
    int width = 0;
    int height = 0;
    uint32_t frameCount = 0;
    double framesPerSecond = 0;
    bool palettised = false;
    AudioInfo audio;
};

class VideoFile {
public:
    // Null with the reason when the file cannot be read as a video or its values are out of
    // bounds (no video stream, a size of 0 or above kMaxSize, a rate of 0 or above 1000 fps).
    // Game paths are resolved like every data file.
    static std::unique_ptr<VideoFile> Open(const std::string& path, std::string* why);
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    const VideoInfo& Info() const { return info_; }
    // The colours of the first frame (palettised video) or the cube; false with the reason
    // when the first frame cannot be decoded.
    bool ReadPalette(Palette& out, std::string* why);
    // Decodes in order up to frame f and writes it top down into dest (width x height bytes).
    // Frames passed over are decoded but not converted. False with the reason at the end of
    // the stream or on a decoding error.
    bool ReadFrame(uint32_t f, uint8_t* dest, std::string* why);
    // The whole sound track as interleaved PCM in Info().audio's format, cut at 10 minutes.
    bool ReadAudio(std::vector<uint8_t>& pcm, std::string* why);

private:
    VideoFile();
    bool Setup(const std::string& path, std::string* why);
    // Decodes the next frame into frame_; false at the end or on an error.
    bool DecodeNext(std::string* why);
    bool Rewind(std::string* why);
    bool Convert(const AVFrame& frame, uint8_t* dest, std::string* why);

    struct Context;
    std::unique_ptr<Context> ctx_;
    std::string path_;
    VideoInfo info_;
    int64_t decoded_ = -1;  // index of the frame held in the context, -1 none
    bool ended_ = false;
};

// The error text FFmpeg gives a result code.
std::string ErrorText(int code);
// Store the reason in `why` (when given) and return false.
bool Fail(std::string* why, const std::string& text);
bool FailCode(std::string* why, const char* step, int code);
// The cube's colours at entries 1..252 (0 and 253..255 black).
Palette CubePalette();

}  // namespace video
