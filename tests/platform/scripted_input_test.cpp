/*
 * Drives the scripted input device, which stands in for a real keyboard and mouse. Calls such as
 * KeyDown, MoveBy or Click queue frames, and each Pump plays one of them, after which the reads
 * report the state. Key state lasts from frame to frame, while motion is used up by reading it.
 * Both devices must be created and acquired before they can be read, and losing input means
 * acquiring them again.
 */
#include "platform/input/scripted_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/key_codes.h"

using namespace platform;

namespace {

class ScriptedInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(input.CreateDevice(InputDevice::kKeyboard));
        ASSERT_TRUE(input.CreateDevice(InputDevice::kMouse));
        // A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_EQ(input.Acquire(InputDevice::kKeyboard), InputResult::kOk);
        ASSERT_EQ(input.Acquire(InputDevice::kMouse), InputResult::kOk);
    }

    MouseReading PumpMouse()
    {
        // Plays exactly one frame, so the number of calls in a test matches the frames it uses up.
        input.Pump();
        MouseReading reading;
        EXPECT_EQ(input.ReadMouse(reading), InputResult::kOk);
        return reading;
    }

    ScriptedInput input;
};

TEST_F(ScriptedInputTest, OneFramePerPumpThenTheLastStateStays)
{
    input.KeyDown(kKeyA);
    input.MoveBy(5, -2);
    // The key and the motion take a frame each, although they were queued together.
    EXPECT_EQ(input.Pending(), 2u);

    input.Pump();
    EXPECT_TRUE(input.IsKeyDownNow(kKeyA));
    MouseReading first = PumpMouse();
    EXPECT_EQ(first.x, 5);
    EXPECT_EQ(first.y, -2);

    // Dry queue: keys stay down, motion does not repeat.
    MouseReading idle = PumpMouse();
    EXPECT_EQ(idle.x, 0);
    EXPECT_EQ(idle.y, 0);
    EXPECT_TRUE(input.IsKeyDownNow(kKeyA));

    // The motion of one frame is read once even when read twice.
    input.MoveBy(7, 7);
    MouseReading once = PumpMouse();
    EXPECT_EQ(once.x, 7);
    MouseReading again;
    // No Pump in between: the first read has already taken the motion.
    input.ReadMouse(again);
    EXPECT_EQ(again.x, 0);
}

TEST_F(ScriptedInputTest, TypeTextPressesEachKeyWithShiftWhereNeeded)
{
    // The character \x01 has no key and adds no stroke, so six characters give five strokes.
    input.TypeText("aB 1!\x01");
    struct Expected {
        uint8_t code;
        bool shift;
    };
    const std::vector<Expected> strokes = {
        {kKeyA, false}, {kKeyB, true}, {kKeySpace, false}, {kKey1, false}, {kKey1, true},
    };
    // Each stroke is a press frame and a release frame, ten in all.
    ASSERT_EQ(input.Pending(), strokes.size() * 2);
    for (const Expected& stroke : strokes) {
        input.Pump();
        uint8_t state[256];
        ASSERT_EQ(input.ReadKeyboard(state), InputResult::kOk);
        EXPECT_EQ(state[stroke.code], 0x80);
        // Shift goes down in the same frame as its key and is up again in the release frame, so it
        // cannot leak into the next stroke.
        EXPECT_EQ(state[kKeyLeftShift], stroke.shift ? 0x80 : 0);
        input.Pump();
        ASSERT_EQ(input.ReadKeyboard(state), InputResult::kOk);
        EXPECT_EQ(state[stroke.code], 0);
        EXPECT_EQ(state[kKeyLeftShift], 0);
    }
}

TEST_F(ScriptedInputTest, MoveToAimsFromTheNotedPointerAtItsSpeed)
{
    struct Case {
        int32_t x, y;
        uint16_t speed;
        int32_t to_x, to_y;
    };
    // Speed is a percentage: at 50, going from 400 to 10 takes a motion of -780, and at 150, a
    // distance of 9 takes 6. These targets come out exact in integer division.
    const Case cases[] = {
        {10, 10, 100, 400, 300},
        {400, 300, 50, 10, 290},
        {0, 0, 150, 9, 3},
    };
    for (const Case& c : cases) {
        input.NotePointer(c.x, c.y, c.speed);
        input.MoveTo(c.to_x, c.to_y);
        MouseReading reading = PumpMouse();
        EXPECT_EQ(c.x + reading.x * c.speed / 100, c.to_x) << c.speed;
        EXPECT_EQ(c.y + reading.y * c.speed / 100, c.to_y) << c.speed;
    }
}

TEST_F(ScriptedInputTest, ClickMovesPressesAndReleases)
{
    input.NotePointer(0, 0, 100);
    // Queues three frames: the move with no button down, the press, then the release.
    input.Click(30, 40, ScriptedInput::kRight);
    MouseReading move = PumpMouse();
    EXPECT_EQ(move.x, 30);
    EXPECT_EQ(move.buttons[1], 0);
    MouseReading down = PumpMouse();
    EXPECT_EQ(down.buttons[1], 0x80);
    EXPECT_EQ(down.buttons[0], 0);
    MouseReading up = PumpMouse();
    EXPECT_EQ(up.buttons[1], 0);
}

TEST_F(ScriptedInputTest, FocusAndLostInputTakeTheDevicesAway)
{
    EXPECT_EQ(input.Acquire(InputDevice::kKeyboard), InputResult::kAlreadyAcquired);

    input.SetFocus(false);
    input.Pump();
    uint8_t state[256];
    MouseReading reading;
    // The loss is reported once per device: the first read says input was lost, later ones that
    // the device is not acquired. The mouse still has its own report to give.
    EXPECT_EQ(input.ReadKeyboard(state), InputResult::kInputLost);
    EXPECT_EQ(input.ReadKeyboard(state), InputResult::kNotAcquired);
    EXPECT_EQ(input.ReadMouse(reading), InputResult::kInputLost);
    // Without focus a device cannot be taken back.
    EXPECT_EQ(input.Acquire(InputDevice::kKeyboard), InputResult::kFailed);

    input.SetFocus(true);
    input.Pump();
    // Regained focus alone does not return the keyboard; it has to be acquired again.
    EXPECT_EQ(input.Acquire(InputDevice::kKeyboard), InputResult::kOk);

    // Takes the devices away while focus stays, so acquiring works again at once.
    input.LoseInput();
    input.Pump();
    EXPECT_EQ(input.ReadKeyboard(state), InputResult::kInputLost);
    EXPECT_EQ(input.Acquire(InputDevice::kKeyboard), InputResult::kOk);
}

TEST(ScriptedInputDeviceTest, UnavailableDeviceCannotBeAcquired)
{
    ScriptedInput input;
    // Must come before CreateDevice, which is expected to fail because of it.
    input.SetDeviceAvailable(InputDevice::kMouse, false);
    EXPECT_FALSE(input.CreateDevice(InputDevice::kMouse));
    EXPECT_EQ(input.Acquire(InputDevice::kMouse), InputResult::kFailed);
    MouseReading reading;
    EXPECT_EQ(input.ReadMouse(reading), InputResult::kNotAcquired);
}

}  // namespace
