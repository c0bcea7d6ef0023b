#pragma once
// Decodes a sound file through FFmpeg into 16-bit stereo frames at the mixer's rate.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/stream_source.h"

struct AVFrame;

namespace audio {

class StreamDecoder final : public StreamSource {
public:
    // Null when the file cannot be opened or holds no decodable audio.
    static std::unique_ptr<StreamDecoder> Open(const std::string& path, int output_rate);
    ~StreamDecoder() override;
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Fills up to `frames` interleaved stereo frames; fewer only at the end of the file.
    size_t Read(int16_t* out, size_t frames) override;
    bool AtEnd() const override { return ended_ && pending_pos_ == pending_.size(); }
    bool Rewind() override;

private:
    StreamDecoder() = default;
    bool Setup(const std::string& path, int output_rate);
    // For the input the decoder announces, or for the input of `like` where given.
    bool SetupResampler(const AVFrame* like = nullptr);
    bool ResamplerTakes(const AVFrame& frame) const;
    // Decodes at least one more frame into pending_, or marks the end.
    void DecodeMore();
    void Convert(const uint8_t* const* planes, int in_frames);

    struct Context;
    std::unique_ptr<Context> ctx_;
    int output_rate_ = 0;
    std::vector<int16_t> pending_;
    size_t pending_pos_ = 0;
    bool ended_ = false;
    bool flushed_ = false;
};

}  // namespace audio
