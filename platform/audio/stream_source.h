#pragma once
// Whatever a stream plays: 16-bit stereo frames at the mixer's rate, pulled on the
// mixer thread. A decoded sound file is one; a synthesizer is another.

#include <cstddef>
#include <cstdint>

namespace audio {

class StreamSource {
public:
    virtual ~StreamSource() = default;
    // Fills up to `frames` interleaved stereo frames; fewer only at the end.
    virtual size_t Read(int16_t* out, size_t frames) = 0;
    virtual bool AtEnd() const = 0;
    virtual bool Rewind() = 0;
};

}  // namespace audio
