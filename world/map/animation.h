#pragma once
// The animation record shared by the house, unit and map-element tables.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct Animation {
    static constexpr int kMaxFrames = 30;
    static constexpr uint16_t kNoFrame = 0xFFFF;

    uint16_t frames[kMaxFrames];
    uint16_t frameCount;  // 0 = no animation
    int32_t offsetX;
    int32_t offsetY;

    Animation() { Reset(); }

    void Reset()
    {
        for (int i = 0; i < kMaxFrames; ++i) frames[i] = kNoFrame;
        frameCount = 0;
        offsetX = 0;
        offsetY = 0;
    }

    // A count read from a file may exceed the frame array.
    void ClampFrameCount()
    {
        if (frameCount > kMaxFrames) frameCount = kMaxFrames;
    }

    // Frame shown after t steps; kNoFrame for an empty animation.
    uint16_t FrameAt(uint32_t t) const
    {
        uint16_t count = frameCount > kMaxFrames ? uint16_t(kMaxFrames) : frameCount;
        if (count == 0) return kNoFrame;
        return frames[t % count];
    }
};
#pragma pack(pop)

static_assert(sizeof(Animation) == 70);
static_assert(offsetof(Animation, frameCount) == 60);
static_assert(offsetof(Animation, offsetX) == 62);
static_assert(offsetof(Animation, offsetY) == 66);
