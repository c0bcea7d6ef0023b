/*
 * Records what the video player puts on the screen and builds the videos it plays. MakeVideo draws
 * a frame's number as 16 black or white blocks, and RecordingDisplay reads it back from the back
 * buffer at Present, so a test can compare the frames shown with those written. A test has to set
 * barRow, as -1 reads nothing, and barX and barWidth if the video does not fill 640 columns.
 * VideoTest hands display and input to the game through g_app.
 */
#pragma once
// Videos for the player's tests: a headless display that remembers every presented frame's
// bar code and used rows, scripted input for Escape, and fixture videos written on the spot.

#include <memory>
#include <string>
#include <vector>

#include "game/shell/shell.h"
#include "platform/display/headless_display.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "platform/video/video_writer.h"
#include "sys/sys_display.h"
#include "sys/sys_input.h"
#include "tests/game/sound/sound_fixture.h"

// The headless display, noting for every presented frame its rows that are not black and the
// number its bar code shows at the given row.
class RecordingDisplay final : public platform::DisplayBackend {
public:
    struct Shown {
        std::vector<bool> rowsUsed;
        int barCode = -1;
    };
    uint32_t SetMode(int width, int height) override
    {
        modes.push_back(std::to_string(width) + "x" + std::to_string(height));
        return inner.SetMode(width, height);
    }
    uint32_t Lock(platform::LockedFrame& frame) override { return inner.Lock(frame); }
    void Unlock() override { inner.Unlock(); }
    uint32_t Present() override
    {
        Shown s;
        // The back buffer is read before inner.Present, while it still holds the frame about to be
        // shown. A row's scan ends at its first pixel other than 0.
        s.rowsUsed.resize(inner.height());
        bool any = false;
        for (int y = 0; y < inner.height(); ++y)
            for (int x = 0; x < inner.width() && !s.rowsUsed[y]; ++x)
                if (inner.BackPixel(x, y) != 0) s.rowsUsed[y] = any = true;
        if (barRow >= 0 && barRow < inner.height()) s.barCode = ReadBarCode(barRow);
        // A picture with nothing but index 0 is not noted, so a cleared screen adds no entry.
        // Index 1, black in the fixture videos, does count as used, so a bar code of 0 still marks
        // its rows.
        if (any) shown.push_back(s);
        return inner.Present();
    }
    uint32_t SetPalette(const platform::PaletteColours& colours) override { return inner.SetPalette(colours); }
    uint32_t Restore() override { return inner.Restore(); }
    std::vector<platform::DisplayMode> Modes() const override { return inner.Modes(); }
    void ShowMessage(const char* caption, const char* text) override { inner.ShowMessage(caption, text); }

    // Blocks of barWidth / 16 pixels from barX, bit i set when block i shows colour 254.
    int ReadBarCode(int y) const
    {
        int n = 0;
        // Samples the middle of a block: at width 640 a block is 40 wide and the columns are 20,
        // 60 and so on to 620. Blocks 0 and 2 in colour 254 give 1 + 4 = 5.
        const int block = barWidth / 16;
        for (int i = 0; i < 16; ++i)
            if (inner.BackPixel(barX + i * block + block / 2, y) == 254) n |= 1 << i;
        return n;
    }
    std::vector<int> BarCodes() const
    {
        std::vector<int> codes;
        for (const Shown& s : shown) codes.push_back(s.barCode);
        return codes;
    }

    platform::HeadlessDisplay inner;
    std::vector<std::string> modes;
    std::vector<Shown> shown;
    int barRow = -1;
    int barX = 0;
    int barWidth = 640;
};

class VideoTest : public SoundTest {
protected:
    os::VirtualClock::Mode ClockMode() const override { return os::VirtualClock::Mode::Auto; }
    void SetUp() override
    {
        SoundTest::SetUp();
        auto device = std::make_unique<RecordingDisplay>();
        // The device moves into display_ below; this pointer is valid for as long as display_
        // keeps the device.
        device_ = device.get();
        ASSERT_EQ(display_.Create(SYS_RECT::FromSize(0, 0, 640, 480), std::move(device), SYS_DISPLAY::kFullScreen), 1);
        display_.SetMode(640, 480, 8);
        auto input = std::make_unique<platform::ScriptedInput>();
        input_ = input.get();
        keyboardAndMouse_.Create(std::move(input), SYS_RECT::FromSize(0, 0, 640, 480), nullptr);
        g_app.display = &display_;
        g_app.input = &keyboardAndMouse_;
        device_->modes.clear();
        calls_.clear();
    }
    void TearDown() override
    {
        // The game's pointers go first, so none is left to a destroyed display or input; audio and
        // clock close last.
        g_app.display = nullptr;
        g_app.input = nullptr;
        keyboardAndMouse_.Destroy();
        display_.Destroy();
        SoundTest::TearDown();
    }

    struct Fixture {
        video::VideoCodec codec = video::VideoCodec::Zmbv;
        int width = 640;
        int height = 200;
        uint32_t frames = 30;
        bool audio = true;
    };
    // A video like the data set's: frame numbers as bar codes in rows 0..7, colours 1..254.
    std::string MakeVideo(const std::string& name, const Fixture& f)
    {
        const std::string relative = "Data/Gfx/Video/" + name + ".avi";
        std::filesystem::create_directories((dir_.path() / relative).parent_path());
        video::WriterOptions options;
        options.codec = f.codec;
        options.width = f.width;
        options.height = f.height;
        if (f.audio) options.audio = {true, 22050, 1, 16};
        std::string why;
        auto writer = video::VideoWriter::Open((dir_.path() / relative).string(), options, &why);
        EXPECT_TRUE(writer) << why;
        // EXPECT_TRUE does not leave the function, so a failed open must return here before writer
        // is used.
        if (!writer) return "";
        // Mono 16-bit sound for 15 frames a second: 30 frames need 22050 x 2 x 30 / 15 = 88200
        // bytes, two seconds.
        if (f.audio) writer->SetAudio(std::vector<uint8_t>(22050 * 2 * f.frames / 15, 0x10));
        video::Palette palette{};
        for (int i = 1; i < 255; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
        palette[254] = {255, 255, 255};
        palette[1] = {0, 0, 0};
        std::vector<uint8_t> pixels(static_cast<size_t>(f.width) * f.height);
        const int block = f.width / 16;
        for (uint32_t n = 0; n < f.frames; ++n) {
            // Bit i of n colours block i, and columns left over when the width is no multiple of
            // 16 join block 15. The rows below use indices 2 to 201, which cannot read as a lit
            // block or as empty. The width must be at least 16, or block is 0.
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x)
                    pixels[size_t(y) * f.width + x] =
                        y < 8 ? ((n >> std::min(x / block, 15)) & 1 ? 254 : 1) : uint8_t(2 + (x / 4 + y) % 200);
            EXPECT_TRUE(writer->AddFrame(pixels.data(), palette, &why)) << why;
        }
        EXPECT_TRUE(writer->Finish(&why)) << why;
        os::ClearPathCache();
        return "Data\\Gfx\\Video\\" + name + ".avi";
    }

    SYS_DISPLAY display_;
    RecordingDisplay* device_ = nullptr;
    SYS_INPUT keyboardAndMouse_;
    platform::ScriptedInput* input_ = nullptr;
};
