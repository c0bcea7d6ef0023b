#pragma once
// The sound tests' world: the silent mixer on a manual virtual clock, every audio call
// recorded, and a working folder of their own for banks and speech files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/wav_data.h"
#include "platform/os/clock.h"
#include "platform/os/path.h"
#include "tests/support/temp_dir.h"

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        os::ClearPathCache();
        clock_ = std::make_unique<os::VirtualClock>(5000, ClockMode());
        os::SetCurrentClock(clock_.get());
        audio::SelectBackend(audio::Backend::Silent);
        ASSERT_TRUE(audio::Init(21050, 13, 1));
        audio::SetCallRecorder([this](std::string_view line) { calls_.emplace_back(line); });
    }
    void TearDown() override
    {
        audio::SetCallRecorder(nullptr);
        audio::Close();
        audio::SelectBackend(audio::Backend::FromEnvironment);
        os::SetCurrentClock(nullptr);
        std::filesystem::current_path(previous_);
        os::ClearPathCache();
    }

    void Advance(uint32_t ms)
    {
        clock_->Advance(ms);
        ASSERT_TRUE(audio::WaitForMixer(5000));
    }
    int Count(const std::string& call) const
    {
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
    }
    bool Has(const std::string& call) const { return Count(call) > 0; }
    // The calls that start with the prefix, in order.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& c : calls_)
            if (c.starts_with(prefix)) found.push_back(c);
        return found;
    }

    // A mono 16-bit WAV of the given length.
    static std::vector<uint8_t> Wav(int rate, uint32_t ms, int16_t value = 1000)
    {
        std::vector<int16_t> pcm(static_cast<size_t>(rate) * ms / 1000, value);
        return audio::MakeWav(rate, 1, 16, pcm.data(), pcm.size() * 2);
    }
    void WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        WriteFileBytes(dir_.path() / relative, std::string(bytes.begin(), bytes.end()));
        os::ClearPathCache();
    }

    TempDir dir_;
    std::filesystem::path previous_;
    // Manual: time moves only by Advance. Auto suits code that sleeps (fades, videos).
    virtual os::VirtualClock::Mode ClockMode() const { return os::VirtualClock::Mode::Manual; }
    std::unique_ptr<os::VirtualClock> clock_;
    std::vector<std::string> calls_;
};
