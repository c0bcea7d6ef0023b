#pragma once
// The silent audio backend on a manual virtual clock: a test advances time and the mixer
// catches up before it looks.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/audio/audio.h"
#include "platform/os/clock.h"

class SilentAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        os::SetCurrentClock(&clock_);
        audio::SelectBackend(audio::Backend::Silent);
        ASSERT_TRUE(audio::Init(21050, 13, 1));
    }
    // Subclasses release what they play before calling this.
    void TearDown() override
    {
        audio::Close();
        os::SetCurrentClock(nullptr);
        audio::SelectBackend(audio::Backend::FromEnvironment);
    }
    void Advance(uint32_t ms)
    {
        clock_.Advance(ms);
        ASSERT_TRUE(audio::WaitForMixer(5000));
    }

    os::VirtualClock clock_{1000, os::VirtualClock::Mode::Manual};
};
