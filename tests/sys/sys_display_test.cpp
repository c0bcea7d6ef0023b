/*
 * Drives SYS_DISPLAY on a HeadlessDisplay and checks what DrawFrame hands to its callback against
 * what the device reports afterwards: pixels, palette, presents, lock attempts and messages. Tests
 * that need the device build a HeadlessFixture, which moves the device into the display but keeps
 * a raw pointer to it. Failures are armed on the device, with FailLocks or FailNextSetMode, before
 * the display call that is to meet them. Drawing writes palette indices, and these turn into
 * colours when the device looks them up.
 */
#include "sys/sys_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/display/headless_display.h"
#include "platform/display/main_window.h"
#include "sys/sys_palette.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::HeadlessDisplay;

SYS_RECT Screen(int w, int h) { return SYS_RECT::FromSize(0, 0, w, h); }

// A display on a headless device that the test keeps looking at.
struct HeadlessFixture {
    // The result of Create is stored instead of asserted, since the ASSERT macros return from the
    // function and cannot be used in a constructor. Tests that depend on it check `created`
    // themselves.
    explicit HeadlessFixture(uint16_t flags = SYS_DISPLAY::kFullScreen, int w = 800, int h = 600)
    {
        auto owned = std::make_unique<HeadlessDisplay>();
        // Taken before the move below, which leaves `owned` null.
        device = owned.get();
        created = display.Create(Screen(w, h), std::move(owned), flags);
    }
    SYS_DISPLAY display;
    // Does not own the device. It went into the display through Create, so this pointer is good
    // only as long as the display keeps the device.
    HeadlessDisplay* device = nullptr;
    int created = 0;
};

// Grey means that entry i is (i, i, i), so index 200 shows as 0xC8C8C8.
bool IsGrey(const platform::PaletteColours& colours)
{
    for (int i = 0; i < 256; ++i)
        if (colours[i][0] != i || colours[i][1] != i || colours[i][2] != i) return false;
    return true;
}

TEST(Display, CreateMakesAModeSizedBufferWithAWiderPitchAndTheGreyPalette)
{
    HeadlessFixture f;
    ASSERT_EQ(f.created, 1);
    EXPECT_TRUE(f.display.IsUsable());
    EXPECT_EQ(f.display.width(), 800);
    EXPECT_EQ(f.display.height(), 600);
    EXPECT_TRUE(IsGrey(f.device->palette()));
    // Counts the calls, because the expectations inside the callback would pass unnoticed if it
    // never ran.
    int seen = 0;
    f.display.DrawFrame([&](SYS_SURFACE* s) {
        ++seen;
        EXPECT_EQ(s->width, 800);
        EXPECT_EQ(s->height, 600);
        // Rows are further apart than their visible width, so code that steps from row to row by
        // `width` would land in the padding.
        EXPECT_GT(s->pitch, s->width);
    });
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(f.device->presents(), 1);
}

TEST(Display, CreateThroughAHeadlessWindow)
{
    auto window = platform::MainWindow::CreateHeadless(800, 600);
    ASSERT_TRUE(window);
    SYS_DISPLAY display;
    // The display gets a plain pointer. The window is declared first and so outlives it.
    ASSERT_EQ(display.Create(Screen(800, 600), window.get(), SYS_DISPLAY::kFullScreen), 1);
    EXPECT_EQ(display.window(), window.get());
    EXPECT_NE(dynamic_cast<HeadlessDisplay*>(display.device()), nullptr);
    display.Destroy();
    EXPECT_FALSE(display.IsUsable());
    // Drawing stays callable after Destroy, but has to return without running the callback.
    display.DrawFrame([](SYS_SURFACE*) { FAIL() << "a destroyed display drew"; });
}

TEST(Display, TheBackBufferKeepsItsContentsBetweenFrames)
{
    HeadlessFixture f;
    f.display.DrawFrame([](SYS_SURFACE* s) {
        SYS_RECT r;
        // Left 10, top 20, width 30, height 5: this covers columns 10 to 39 and rows 20 to 24. So
        // (39, 24) is the last pixel filled and (40, 24) the first one left alone.
        r.Set(10, 20, 30, 5);
        s->FillRect(r, 77);
    });
    f.display.DrawFrame([](SYS_SURFACE* s) {
        uint8_t v = 0;
        s->ReadPixel(v, 39, 24);
        EXPECT_EQ(v, 77);
        // The second frame adds one pixel of its own. Finding both this and the earlier rectangle
        // on the screen shows that frames build on each other.
        s->PutPixel(0, 0, 5);
    });
    EXPECT_EQ(f.device->ScreenPixel(39, 24), 77);
    EXPECT_EQ(f.device->ScreenPixel(40, 24), 0);
    EXPECT_EQ(f.device->ScreenPixel(0, 0), 5);
    EXPECT_TRUE(f.device->PaddingIntact());
    EXPECT_EQ(f.device->presents(), 2);
}

TEST(Display, SetModeClearsTheBufferAndRestoresTheGreyPalette)
{
    HeadlessFixture f;
    SYS_PALETTE p;
    // One entry that is not grey is enough for IsGrey to fail if a mode change keeps the palette.
    p.SetColour(5, 250, 10, 20);
    ASSERT_EQ(f.display.SetPalette(p), 1);
    EXPECT_EQ(f.device->palette()[5][0], 250);
    f.display.DrawFrame([](SYS_SURFACE* s) { s->PutPixel(3, 3, 9); });

    // The first mode is larger than the one before it and the second smaller, so the buffer has to
    // both grow and shrink.
    for (const auto& [w, h] : {std::pair{1280, 1024}, std::pair{640, 480}, std::pair{1024, 768}}) {
        ASSERT_EQ(f.display.SetMode(w, h, 8), 1) << w;
        EXPECT_TRUE(IsGrey(f.device->palette())) << w;
        EXPECT_EQ(f.display.width(), w);
        EXPECT_EQ(f.display.height(), h);
        EXPECT_EQ(f.display.screen().right, w);
        EXPECT_EQ(f.display.screen().bottom, h);
        f.display.DrawFrame([&](SYS_SURFACE* s) {
            EXPECT_EQ(s->width, w);
            EXPECT_EQ(s->height, h);
            // Starts at 1, so that the 0 expected below must come from ReadPixel.
            uint8_t v = 1;
            s->ReadPixel(v, 3, 3);
            EXPECT_EQ(v, 0);
            // Leaves a mark for the next round to find cleared. The first round relies on the one
            // drawn before the loop.
            s->PutPixel(3, 3, 9);
        });
    }
}

TEST(Display, AFailedLockSkipsTheCallback)
{
    struct Case {
        const char* name;
        uint16_t flags;
        uint32_t failure;
        // The number of locks in a row that fail before one succeeds.
        int failures;
        bool drawn;
        int presents;
        int attempts;
    };
    // A lost surface or generic failure gets one attempt and no drawing, yet full screen still
    // presents while windowed does not. Still drawing fails three times and succeeds on the fourth
    // attempt.
    const Case cases[] = {
        {"lost surface, full screen", SYS_DISPLAY::kFullScreen, platform::kDisplaySurfaceLost, 1, false, 1, 1},
        {"generic failure, full screen", SYS_DISPLAY::kFullScreen, platform::kDisplayGenericFailure, 1, false, 1, 1},
        {"lost surface, windowed", 0, platform::kDisplaySurfaceLost, 1, false, 0, 1},
        // Still drawing is tried again at once until the lock comes.
        {"still drawing", SYS_DISPLAY::kFullScreen, platform::kDisplayWasStillDrawing, 3, true, 1, 4},
    };
    for (const Case& c : cases) {
        // A new device for each case, so the counters start from zero.
        HeadlessFixture f(c.flags);
        ASSERT_EQ(f.created, 1);
        f.device->FailLocks(c.failure, c.failures);
        bool drawn = false;
        f.display.DrawFrame([&](SYS_SURFACE*) { drawn = true; });
        EXPECT_EQ(drawn, c.drawn) << c.name;
        EXPECT_EQ(f.device->presents(), c.presents) << c.name;
        EXPECT_EQ(f.device->lock_attempts(), c.attempts) << c.name;
        // Whether the callback ran or not, the frame must not leave the surface locked.
        EXPECT_FALSE(f.device->locked()) << c.name;
    }
}

TEST(Display, ADeviceThatNeverStopsDrawingDoesNotHangTheFrame)
{
    HeadlessFixture f;
    // About a billion failures. A loop without a limit would work through them all, get its lock
    // and draw, so `drawn` staying false shows that DrawFrame gave up.
    f.device->FailLocks(platform::kDisplayWasStillDrawing, 1 << 30);
    bool drawn = false;
    f.display.DrawFrame([&](SYS_SURFACE*) { drawn = true; });
    EXPECT_FALSE(drawn);
}

TEST(Display, ErrorTexts)
{
    struct Case {
        uint32_t code;
        const char* text;
    };
    // The texts are compared byte for byte, including their odd spelling and double spaces. Two
    // different codes share the memory text, and both an unknown code and 0 give "DD:END".
    const Case cases[] = {
        {0x8876021C, "DD:Informs DirectDraw that the previous Blt which is transfering information to or from this Surface is incomplete"},
        {0x88760005, "DD:This object is already initialized"},
        {0x80004005, "DD:Generic failure"},
        {0x8007000E, "DD:DirectDraw does not have enough memory to perform the operation"},
        {0x8876017C, "DD:DirectDraw does not have enough memory to perform the operation"},
        {0x887601E0, "DD:Size requested by DirectDraw is too large --  The individual height and width are OK"},
        {0x8876024E, "DD:The display is currently in an unsupported mode"},
        {0x12345678, "DD:END"},
        {0, "DD:END"},
    };
    for (const Case& c : cases) EXPECT_STREQ(SYS_DISPLAY::ErrorText(c.code), c.text) << std::hex << c.code;
}

TEST(Display, ShowErrorShowsTheTextCaptionedError)
{
    HeadlessFixture f;
    f.display.ShowError(0x88760078);
    f.display.ShowError(0xDEADBEEF);
    // Asserted, since the indexing below needs both entries.
    ASSERT_EQ(f.device->messages().size(), 2u);
    EXPECT_EQ(f.device->messages()[0], "ERROR: DD:DirectDraw does not support the requested mode");
    EXPECT_EQ(f.device->messages()[1], "ERROR: DD:END");
}

TEST(Display, AFailedCreationIsReportedAndDrawsNothing)
{
    // Capturing has to start before Create, which reports the failure while it runs.
    testing::internal::CaptureStderr();
    auto device = std::make_unique<HeadlessDisplay>();
    // Armed while the test still holds the device. After the move `device` is null.
    device->FailNextSetMode(platform::kDisplayUnsupportedMode);
    SYS_DISPLAY display;
    EXPECT_EQ(display.Create(Screen(800, 600), std::move(device), SYS_DISPLAY::kFullScreen), 0);
    SYS_DISPLAY noWindow;
    // The cast names the overload that takes a window.
    EXPECT_EQ(noWindow.Create(Screen(800, 600), static_cast<platform::MainWindow*>(nullptr), SYS_DISPLAY::kFullScreen), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: DD:DirectDraw does not support the requested mode"), std::string::npos) << err;
    EXPECT_FALSE(display.IsUsable());
    EXPECT_FALSE(noWindow.IsUsable());
    // A display that failed to start can still be called: it draws nothing, and changing or
    // restoring the mode gives 0.
    display.DrawFrame([](SYS_SURFACE*) { FAIL() << "a failed display drew"; });
    EXPECT_EQ(display.SetMode(800, 600, 8), 0);
    EXPECT_EQ(display.Restore(), 0);
}

TEST(Display, AFailedModeChangeSkipsFramesUntilTheDisplayComesBack)
{
    HeadlessFixture f;
    f.device->FailNextSetMode(platform::kDisplayOutOfMemory);
    EXPECT_EQ(f.display.SetMode(1024, 768, 8), 0);
    EXPECT_FALSE(f.display.IsUsable());
    ASSERT_EQ(f.device->messages().size(), 1u);
    EXPECT_EQ(f.device->messages()[0], "ERROR: DD:DirectDraw does not have enough memory to perform the operation");
    bool drawn = false;
    f.display.DrawFrame([&](SYS_SURFACE*) { drawn = true; });
    EXPECT_FALSE(drawn);
    // The armed failure was spent on SetMode, so this attempt goes through.
    EXPECT_EQ(f.display.Restore(), 1);
    f.display.DrawFrame([&](SYS_SURFACE* s) {
        drawn = true;
        // Restore brings back the mode that was asked for, 1024 wide, not the earlier 800.
        EXPECT_EQ(s->width, 1024);
    });
    EXPECT_TRUE(drawn);
}

TEST(Display, ModeAvailability)
{
    HeadlessFixture standard;
    for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1024, 768}, std::pair{1280, 960}, std::pair{1280, 1024}})
        EXPECT_EQ(standard.display.IsModeAvailable(w, h, 8), 1) << w << "x" << h;
    EXPECT_EQ(standard.display.IsModeAvailable(1280, 1024, 16), 1);  // bits are not compared
    EXPECT_EQ(standard.display.IsModeAvailable(1600, 1200, 8), 0);

    // The braces give 0 the type of the flag. A plain 0 would be an int, and the list could not
    // settle on one type.
    for (uint16_t flags : {SYS_DISPLAY::kFullScreen, uint16_t{0}}) {
        auto device = std::make_unique<HeadlessDisplay>();
        device->SetModes({{800, 600, 8}, {1024, 768, 8}, {1280, 1024, 8}, {1280, 960, 16}, {1600, 1200, 8}});
        SYS_DISPLAY display;
        ASSERT_EQ(display.Create(Screen(800, 600), std::move(device), flags), 1);
        // Full screen goes by the modes kept, and 1280 x 960 was offered only at 16 bits. Windowed
        // accepts it all the same.
        EXPECT_EQ(display.IsModeAvailable(1280, 960, 8), flags ? 0 : 1);
        EXPECT_EQ(display.IsModeAvailable(1024, 768, 8), 1);
        EXPECT_EQ(display.modeSlot(2).width, 1280);
        EXPECT_EQ(display.modeSlot(3).valid, 0);  // neither 16 bits nor 1600 x 1200 is kept
    }
}

TEST(Display, APaletteChangeRecoloursTheScreenAtOnce)
{
    HeadlessFixture f;
    f.display.DrawFrame([](SYS_SURFACE* s) { s->PutPixel(1, 1, 200); });
    EXPECT_EQ(f.device->ScreenRgb(1, 1), 0xC8C8C8u);
    SYS_PALETTE p;
    p.SetColour(200, 0x12, 0x34, 0x56);
    f.display.SetPalette(p);
    EXPECT_EQ(f.device->ScreenRgb(1, 1), 0x123456u);
    // Still the one present from DrawFrame: the new colour appears without another frame.
    EXPECT_EQ(f.device->presents(), 1);
}

TEST(Display, FrameDumpIsThePresentedFrameThroughThePalette)
{
    HeadlessFixture f(SYS_DISPLAY::kFullScreen, 4, 2);
    ASSERT_EQ(f.created, 1);
    SYS_PALETTE p;
    p.SetColour(1, 10, 20, 30);
    f.display.SetPalette(p);
    f.display.DrawFrame([](SYS_SURFACE* s) { s->PutPixel(3, 1, 1); });
    TempDir dir;
    const std::string path = dir.File("frame.ppm");
    ASSERT_TRUE(f.device->DumpFrame(path));
    const std::string bytes = ReadFileBytes(path);
    const std::string header = "P6\n4 2\n255\n";
    // The header takes 11 bytes and the 8 pixels 3 bytes each, 35 in all.
    ASSERT_EQ(bytes.size(), header.size() + 4 * 2 * 3);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // Rows run from the top, so the last three bytes belong to (3, 1), the bottom right pixel, and
    // hold 10, 20, 30.
    EXPECT_EQ(bytes.substr(bytes.size() - 3), std::string("\x0a\x14\x1e", 3));
    EXPECT_EQ(bytes.substr(header.size(), 3), std::string(3, '\0'));
}

}  // namespace
