#pragma once
// The lobby's banner animation, frame after frame as 16-bit 5:6:5 pixels: the
// shape the video library hands out for it. Only an AVI file with one video
// stream of exactly 468 x 60 pixels is opened, so no frame can overrun its buffer.

#include <cstdint>
#include <memory>
#include <string>

namespace video {

class BannerReader {
public:
    static constexpr int kWidth = 468;
    static constexpr int kHeight = 60;
    static constexpr int kPitch = kWidth * 2;
    static constexpr size_t kFrameBytes = static_cast<size_t>(kPitch) * kHeight;

    // Null with the reason when the file is not such a banner.
    static std::unique_ptr<BannerReader> Open(const std::string& path, std::string* why);
    ~BannerReader();
    BannerReader(const BannerReader&) = delete;
    BannerReader& operator=(const BannerReader&) = delete;

    // The next frame into `dest` (kFrameBytes, rows of kPitch bytes); after the last frame
    // the animation starts again. False with the reason on a decoding error.
    bool NextFrame(uint8_t* dest, std::string* why);

private:
    BannerReader();
    bool Decode(std::string* why);

    struct Context;
    std::unique_ptr<Context> ctx_;
};

}  // namespace video
