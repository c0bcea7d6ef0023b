/*
 * Checks a mouse that turns raw motion into a clamped screen position and paints its own cursor.
 * Motion and buttons are queued in a scripted backend, Pump makes one frame current, and the
 * mouse's Poll reads it. The second fixture adds a small surface with a known pattern and runs
 * restore, save and draw once per frame; a pixel beside the cursor that differs from the pattern
 * shows a wrong restore.
 */
#include "sys/sys_mouse.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/input/scripted_input.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_surface.h"

using namespace platform;

namespace {

SYS_RECT Screen(int w, int h) { return SYS_RECT::FromSize(0, 0, w, h); }

class MouseTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        mouse.Release();
        cursor.Free();
    }

    void MakeCursor(int w, int h, int ox, int oy)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
        // A frame of colour 200 around a transparent middle, so both kinds of pixel occur.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                pixels[static_cast<size_t>(y) * w + x] = edge ? 200 : 0;
            }
        }
        cursor.Create(w, h, pixels.data());
        cursor.xOffset = ox;
        cursor.yOffset = oy;
    }

    void Move(int32_t raw_x, int32_t raw_y)
    {
        input.MoveBy(raw_x, raw_y);
        input.Pump();
        mouse.Poll();
    }

    ScriptedInput input;
    SYS_BITMAP cursor;
    SYS_MOUSE mouse;
};

TEST_F(MouseTest, MotionIsScaledBySpeedTruncatingTowardZero)
{
    struct Case {
        uint16_t speed;
        int32_t raw;
        int32_t scaled;
    };
    // The scaled value is raw * speed / 100 with the fraction dropped: -3 at 50 is -1.5 and
    // becomes -1, not -2; 3 at 150 is 4.5 and becomes 4; 99 at speed 1 becomes 0.
    const Case cases[] = {
        {50, 3, 1}, {50, -3, -1}, {100, 7, 7}, {150, 3, 4}, {200, -1, -2}, {0, 50, 0}, {1, 99, 0},
    };
    for (const Case& c : cases) {
        mouse.Init(nullptr, Screen(800, 600), &input);
        mouse.SetPosition(400, 300);
        mouse.SetSpeed(c.speed);
        Move(c.raw, c.raw);
        EXPECT_EQ(mouse.dx, c.scaled) << c.speed << " " << c.raw;
        EXPECT_EQ(mouse.dy, c.scaled) << c.speed << " " << c.raw;
        EXPECT_EQ(mouse.x, 400 + c.scaled);
        EXPECT_EQ(mouse.y, 300 + c.scaled);
    }
}

TEST_F(MouseTest, StartsInsideTheScreenWithDefaults)
{
    SYS_RECT screen;
    screen.Set(100, 50, 640, 480);
    mouse.Init(nullptr, screen, &input);
    // The start is one pixel inside the top left corner, which is why later tests count from 1, 1.
    EXPECT_EQ(mouse.x, 101);
    EXPECT_EQ(mouse.y, 51);
    EXPECT_EQ(mouse.Speed(), 100);
    EXPECT_TRUE(mouse.IsAcquired());
    EXPECT_FALSE(mouse.IsHidden());
    EXPECT_EQ(mouse.frozen, 0u);
}

TEST_F(MouseTest, CursorKeepsAThirdOfItselfOnScreen)
{
    struct Case {
        int w, h, ox, oy;
        int min_x, min_y, max_x, max_y;
    };
    // The left and top limits put the edge of the image, position plus offset, on the screen edge:
    // an offset of -16 gives 0 + 16. On the right a third of the width stays visible: 800 + 16 -
    // 32 / 3 = 806 in integer division, and below 600 + 10 - 20 / 3 = 604.
    const Case cases[] = {
        {30, 30, 0, 0, 0, 0, 790, 590},
        {32, 20, -16, -10, 16, 10, 806, 604},
    };
    for (const Case& c : cases) {
        cursor.Free();
        MakeCursor(c.w, c.h, c.ox, c.oy);
        mouse.Init(&cursor, Screen(800, 600), &input);
        Move(5000, 5000);
        EXPECT_EQ(mouse.x, c.max_x);
        EXPECT_EQ(mouse.y, c.max_y);
        Move(-20000, -20000);
        EXPECT_EQ(mouse.x, c.min_x);
        EXPECT_EQ(mouse.y, c.min_y);
        mouse.SetPosition(-7, 9000);
        EXPECT_EQ(mouse.x, c.min_x);
        EXPECT_EQ(mouse.y, c.max_y);
    }
}

TEST_F(MouseTest, WithoutCursorTheScreenEdgesAreReachable)
{
    mouse.Init(nullptr, Screen(800, 600), &input);
    Move(1000, 1000);
    EXPECT_EQ(mouse.x, 800);
    EXPECT_EQ(mouse.y, 600);
    SYS_RECT smaller;
    smaller.Set(0, 0, 320, 200);
    mouse.SetScreenRect(smaller);
    EXPECT_EQ(mouse.x, 320);
    EXPECT_EQ(mouse.y, 200);
}

TEST_F(MouseTest, FrozenPositionStillMeasuresMotion)
{
    mouse.Init(nullptr, Screen(800, 600), &input);
    mouse.SetPosition(100, 100);
    mouse.Freeze();
    Move(12, -5);
    EXPECT_EQ(mouse.x, 100);
    EXPECT_EQ(mouse.y, 100);
    EXPECT_EQ(mouse.dx, 12);
    EXPECT_EQ(mouse.dy, -5);
    mouse.frozen = 0;
    Move(3, 4);
    EXPECT_EQ(mouse.x, 103);
    EXPECT_EQ(mouse.y, 104);
}

TEST_F(MouseTest, ButtonsAreReadEveryPoll)
{
    mouse.Init(nullptr, Screen(800, 600), &input);
    // Each call queues a frame of its own, so the three changes take three pumps to arrive, and a
    // button keeps its state in frames that do not change it.
    input.ButtonDown(ScriptedInput::kLeft);
    input.ButtonDown(ScriptedInput::kMiddle);
    input.ButtonUp(ScriptedInput::kLeft);
    input.Pump();
    mouse.Poll();
    EXPECT_EQ(mouse.left, 0x80u);
    EXPECT_EQ(mouse.middle, 0u);
    input.Pump();
    mouse.Poll();
    EXPECT_EQ(mouse.left, 0x80u);
    EXPECT_EQ(mouse.middle, 0x80u);
    EXPECT_EQ(mouse.right, 0u);
    input.Pump();
    mouse.Poll();
    EXPECT_EQ(mouse.left, 0u);
    EXPECT_EQ(mouse.middle, 0x80u);
}

TEST_F(MouseTest, PollsCountOnlyWhileAcquired)
{
    mouse.Init(nullptr, Screen(800, 600), &input);
    EXPECT_EQ(mouse.TakePolled(), 0);
    Move(1, 1);
    EXPECT_EQ(mouse.TakePolled(), 1);
    EXPECT_EQ(mouse.TakePolled(), 0);

    mouse.Activate(false);
    // Motion while inactive is neither counted nor applied, so x stays at 1 + 1 = 2.
    Move(10, 10);
    EXPECT_EQ(mouse.TakePolled(), 0);
    EXPECT_EQ(mouse.x, 2);
}

TEST_F(MouseTest, ActivatingAnAcquiredMouseKeepsItAcquired)
{
    mouse.Init(nullptr, Screen(800, 600), &input);
    mouse.Activate(true);
    mouse.Activate(true);
    EXPECT_TRUE(mouse.IsAcquired());
    Move(5, 0);
    EXPECT_EQ(mouse.x, 6);
}

TEST_F(MouseTest, LostInputKeepsTheLastReadingUntilActivated)
{
    mouse.Init(nullptr, Screen(800, 600), &input);
    input.ButtonDown(ScriptedInput::kRight);
    input.MoveBy(4, 2);
    input.Pump();
    mouse.Poll();
    input.Pump();
    mouse.Poll();
    ASSERT_EQ(mouse.dx, 4);
    ASSERT_EQ(mouse.right, 0x80u);

    input.LoseInput();
    input.Pump();
    // Unlike the keyboard, the mouse does not acquire itself again by polling; position, motion
    // and buttons stay as last read until Activate.
    mouse.Poll();
    input.ButtonUp(ScriptedInput::kRight);
    Move(50, 50);
    EXPECT_EQ(mouse.x, 5);
    EXPECT_EQ(mouse.dx, 4);
    EXPECT_EQ(mouse.right, 0x80u);

    mouse.Activate(true);
    Move(50, 0);
    EXPECT_EQ(mouse.x, 55);
    EXPECT_EQ(mouse.right, 0u);
}

TEST_F(MouseTest, MissingDeviceNeverMoves)
{
    input.SetDeviceAvailable(InputDevice::kMouse, false);
    mouse.Init(nullptr, Screen(800, 600), &input);
    EXPECT_FALSE(mouse.IsAcquired());
    mouse.Activate(true);
    EXPECT_FALSE(mouse.IsAcquired());
    Move(10, 10);
    EXPECT_EQ(mouse.x, 1);
}

TEST_F(MouseTest, SettingTheFirstCursorSetsItsClipArea)
{
    mouse.Init(nullptr, Screen(800, 600), &input);
    mouse.SetPosition(800, 600);
    mouse.SetCursor(nullptr);
    EXPECT_EQ(mouse.Cursor(), nullptr);
    MakeCursor(30, 30, 0, 0);
    // Going from no cursor to one computes a new clip area, 800 - 30 / 3 = 790 on the right, and
    // pulls the position from 800 into it.
    mouse.SetCursor(&cursor);
    EXPECT_EQ(mouse.Clip().right, 790);
    EXPECT_EQ(mouse.Clip().bottom, 590);
    EXPECT_EQ(mouse.x, 790);
    EXPECT_EQ(mouse.y, 590);
}

// The frame order over a surface that is never redrawn: restore, (nothing changes),
// save, cursor. Wherever the cursor is not, the surface must show the pattern.
class CursorFrameTest : public MouseTest {
protected:
    static constexpr int kW = 64;
    static constexpr int kH = 48;

    void SetUp() override
    {
        pattern.resize(kW * kH);
        for (int y = 0; y < kH; ++y) {
            // Values run from 1 to 199, so the pattern contains neither 0, the transparent colour,
            // nor 200, the colour of the cursor's frame.
            for (int x = 0; x < kW; ++x) pattern[y * kW + x] = static_cast<uint8_t>((x * 7 + y * 13) % 199 + 1);
        }
        pixels = pattern;
        surface.width = kW;
        surface.height = kH;
        surface.pitch = kW;
        surface.bits = pixels.data();
    }

    void Frame()
    {
        // The old background has to go back before the new one is saved, and saving has to precede
        // drawing; otherwise the saved pixels would contain the cursor and leave a trail.
        mouse.RestoreBackground(surface);
        mouse.SaveBackground(surface);
        mouse.DrawCursor(surface);
    }

    // Pixels that differ from the pattern lie under the cursor's drawn pixels and show them.
    void ExpectPatternBesideCursor(const SYS_BITMAP* shown)
    {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                uint8_t want = pattern[y * kW + x];
                if (shown != nullptr) {
                    int cx = x - (mouse.x + shown->xOffset);
                    int cy = y - (mouse.y + shown->yOffset);
                    // Here cx and cy are positions inside the cursor image. Pixel has to give 0
                    // past the right and bottom edges for the pattern to be expected there;
                    // negative positions are ruled out by the next condition.
                    uint8_t c = shown->Pixel(cx, cy);
                    if (cx >= 0 && cy >= 0 && c != 0) want = c;
                }
                ASSERT_EQ(pixels[y * kW + x], want) << "at " << x << "," << y;
            }
        }
    }

    std::vector<uint8_t> pattern;
    std::vector<uint8_t> pixels;
    SYS_SURFACE surface;
};

TEST_F(CursorFrameTest, MovingCursorLeavesThePatternIntact)
{
    MakeCursor(6, 5, -2, -1);
    mouse.Init(&cursor, Screen(kW, kH), &input);
    Frame();  // the first restore has nothing saved to put back
    ExpectPatternBesideCursor(&cursor);

    // Large moves push the cursor to the right, to the bottom and then to the top left corner, so
    // saving and restoring also meet a cursor cut by the surface edge.
    const int moves[][2] = {{10, 0}, {0, 10}, {100, 0}, {0, 100}, {-30, -3}, {-100, -100}, {20, 20}};
    for (const auto& move : moves) {
        Move(move[0], move[1]);
        Frame();
        ExpectPatternBesideCursor(&cursor);
    }

    mouse.SetHidden(true);
    Frame();
    ExpectPatternBesideCursor(nullptr);
}

// Cursor offsets come from image files; sums with them must neither overflow nor
// let the saved background and the drawn cursor part ways.
TEST_F(CursorFrameTest, CursorWithExtremeOffsetsKeepsThePatternIntact)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t offsets[][2] = {{kMin, kMin}, {kMax, kMax}, {kMin, kMax}, {kMin + 1, 0}};
    for (const auto& offset : offsets) {
        SCOPED_TRACE(testing::Message() << offset[0] << "," << offset[1]);
        MakeCursor(6, 5, offset[0], offset[1]);
        mouse.Init(&cursor, Screen(kW, kH), &input);
        const int moves[][2] = {{0, 0}, {10, 10}, {-100, -100}, {100, 100}};
        for (const auto& move : moves) {
            Move(move[0], move[1]);
            Frame();
        }
        // The pixels are compared only once the cursor is hidden, because the check itself adds
        // the offset to the position and would overflow with these values.
        mouse.SetHidden(true);
        Frame();
        ExpectPatternBesideCursor(nullptr);
        mouse.Release();
        cursor.Free();
        // Starts the next pair of offsets from an untouched surface, whatever this one left.
        pixels = pattern;
    }
}

TEST_F(CursorFrameTest, ChangedCursorIsPutBackAtItsOldSize)
{
    MakeCursor(4, 4, 0, 0);
    mouse.Init(&cursor, Screen(kW, kH), &input);
    Move(20, 20);
    Frame();

    SYS_BITMAP bigger;
    std::vector<uint8_t> fill(9 * 7, 77);
    bigger.Create(9, 7, fill.data());
    bigger.xOffset = -4;
    bigger.yOffset = -3;
    // The next frame must put back the 4 by 4 area saved under the old cursor at its old place,
    // not a 9 by 7 area of the new one, so size and position have to be remembered with the saved
    // pixels.
    mouse.SetCursor(&bigger);
    Move(9, 5);
    Frame();
    ExpectPatternBesideCursor(&bigger);
    Move(100, 100);
    Frame();
    ExpectPatternBesideCursor(&bigger);

    mouse.SetHidden(true);
    Frame();
    ExpectPatternBesideCursor(nullptr);
    // The second bitmap is local to this test, so the mouse lets go of it before it is freed;
    // TearDown then releases the mouse once more.
    mouse.Release();
    bigger.Free();
}

}  // namespace
