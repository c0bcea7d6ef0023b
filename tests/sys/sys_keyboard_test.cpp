/*
 * Checks how a keyboard turns raw key states into one held key and one pending release. A frame of
 * key states is queued in a scripted backend, Pump makes it current and the keyboard's Poll reads
 * it; the tests depend on that order. The later tests take the device away through lost input,
 * lost focus, deactivation or absence, and check when it comes back and what is forgotten.
 */
#include "sys/sys_keyboard.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"

using namespace platform;

namespace {

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { keyboard.Create(&input); }
    void TearDown() override { keyboard.Release(); }

    // One poll over a frame in which exactly these keys are down.
    void Poll(std::initializer_list<uint8_t> down)
    {
        // Starts from the last queued frame so that whatever else it holds carries over, and
        // clears the keys so that those of earlier calls do not stay down.
        ScriptedInput::Frame frame = input.Tail();
        frame.keys.fill(0);
        for (uint8_t code : down) frame.keys[code] = 0x80;
        input.Push(frame);
        input.Pump();
        keyboard.Poll();
    }

    ScriptedInput input;
    SYS_KEYBOARD keyboard;
};

struct KeyStep {
    std::vector<uint8_t> down;
    uint8_t held;
    uint8_t taken;  // what TakeReleasedKey gives after this poll
};

void RunSteps(SYS_KEYBOARD& keyboard, ScriptedInput& input, const std::vector<KeyStep>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        ScriptedInput::Frame frame = input.Tail();
        frame.keys.fill(0);
        for (uint8_t code : steps[i].down) frame.keys[code] = 0x80;
        input.Push(frame);
        input.Pump();
        keyboard.Poll();
        // Taking the release at each step empties it, so a release still seen in a later step
        // would be a second report.
        EXPECT_EQ(keyboard.HeldKey(), steps[i].held) << "step " << i;
        EXPECT_EQ(keyboard.TakeReleasedKey(), steps[i].taken) << "step " << i;
    }
}

TEST_F(KeyboardTest, OneHeldKeyAtATimeEachReleasedOnce)
{
    // A, then B while A is held: B is noticed only when A goes up, in the same poll.
    RunSteps(keyboard, input, {
        {{kKeyA}, kKeyA, 0},
        {{kKeyA, kKeyB}, kKeyA, 0},
        {{kKeyB}, kKeyB, kKeyA},
        {{}, 0, kKeyB},
        {{}, 0, 0},
    });
}

TEST_F(KeyboardTest, ModifierKeysAreNotWatchedButLeftCtrlIs)
{
    RunSteps(keyboard, input, {
        {{kKeyLeftShift}, 0, 0},
        {{}, 0, 0},
        {{kKeyRightShift, kKeyLeftAlt, kKeyRightAlt, kKeyRightCtrl}, 0, 0},
        {{}, 0, 0},
        {{kKeyLeftCtrl}, kKeyLeftCtrl, 0},
        {{}, 0, kKeyLeftCtrl},
    });
}

TEST_F(KeyboardTest, FirstKeyOfTheWatchOrderWins)
{
    // Several keys go down in one poll, so the watch order decides and the rest wait: Escape comes
    // before Page Down, which comes before Delete and Down, and the keypad Enter comes before
    // Down.
    RunSteps(keyboard, input, {
        {{kKeyDown, kKeyDelete, kKeyPageDown, kKeyEscape}, kKeyEscape, 0},
        {{kKeyDown, kKeyDelete, kKeyPageDown}, kKeyPageDown, kKeyEscape},
        {{kKeyDown, kKeyPadEnter}, kKeyPadEnter, kKeyPageDown},
        {{}, 0, kKeyPadEnter},
    });
}

TEST_F(KeyboardTest, ModifiersAreLatchedAtThePress)
{
    Poll({kKeyLeftShift});
    EXPECT_NE(keyboard.Shift(), 0);
    Poll({kKeyLeftShift, kKeyA});
    // The release of A comes a poll after Shift went up, so ShiftAtPress has to come from the poll
    // that first saw A.
    Poll({kKeyA});  // Shift goes up first
    EXPECT_EQ(keyboard.Shift(), 0);
    Poll({});
    EXPECT_EQ(keyboard.TakeReleasedKey(), kKeyA);
    EXPECT_NE(keyboard.ShiftAtPress(), 0);
    EXPECT_EQ(keyboard.CtrlAtPress(), 0);
    EXPECT_EQ(keyboard.AltAtPress(), 0);

    Poll({kKeyRightCtrl, kKeyRightAlt, kKeyC});
    EXPECT_NE(keyboard.Ctrl(), 0);
    EXPECT_NE(keyboard.Alt(), 0);
    Poll({});
    EXPECT_EQ(keyboard.TakeReleasedKey(), kKeyC);
    EXPECT_NE(keyboard.CtrlAtPress(), 0);
    EXPECT_NE(keyboard.AltAtPress(), 0);
    EXPECT_EQ(keyboard.ShiftAtPress(), 0);
}

TEST_F(KeyboardTest, AnUntakenReleaseIsOverwrittenByTheNext)
{
    Poll({kKeyA});
    Poll({});
    Poll({kKeyB});
    Poll({});
    EXPECT_EQ(keyboard.TakeReleasedKey(), kKeyB);
    EXPECT_EQ(keyboard.TakeReleasedKey(), 0);
}

TEST_F(KeyboardTest, IsDownReadsTheWholeState)
{
    // Unlike the held key, IsDown also reports modifiers such as Shift that are not watched.
    Poll({kKeyLeftShift, kKeyDelete, kKeyRightCtrl});
    EXPECT_EQ(keyboard.IsDown(kKeyDelete), 0x80);
    EXPECT_EQ(keyboard.IsDown(kKeyRightCtrl), 0x80);
    EXPECT_EQ(keyboard.IsDown(kKeyLeftShift), 0x80);
    EXPECT_EQ(keyboard.IsDown(kKeyA), 0);
    EXPECT_EQ(keyboard.IsDown(0xFF), 0);
}

TEST_F(KeyboardTest, ReacquiresItselfAfterLosingInput)
{
    input.LoseInput();
    input.Pump();
    // With focus still there, the poll that finds the input lost also acquires it again.
    keyboard.Poll();
    EXPECT_TRUE(keyboard.IsAcquired());
    Poll({kKeyQ});
    EXPECT_EQ(keyboard.HeldKey(), kKeyQ);
}

TEST_F(KeyboardTest, StaysDeadWithoutFocusUntilActivated)
{
    Poll({kKeyQ});
    input.SetFocus(false);
    input.Pump();
    keyboard.Poll();
    EXPECT_FALSE(keyboard.IsAcquired());
    EXPECT_EQ(keyboard.IsDown(kKeyQ), 0);
    EXPECT_EQ(keyboard.Shift(), 0);

    input.SetFocus(true);
    input.Pump();
    // Once the keyboard was lost without focus, the return of focus does not bring it back;
    // Activate has to be called.
    keyboard.Poll();
    EXPECT_FALSE(keyboard.IsAcquired());

    keyboard.Activate(true);
    EXPECT_TRUE(keyboard.IsAcquired());
    EXPECT_EQ(keyboard.HeldKey(), 0);  // nothing is left held across the switch
    EXPECT_EQ(keyboard.TakeReleasedKey(), 0);
    Poll({kKeyW});
    EXPECT_EQ(keyboard.HeldKey(), kKeyW);
}

TEST_F(KeyboardTest, ActivatingAnAcquiredKeyboardKeepsItAcquired)
{
    Poll({kKeyA});
    keyboard.Activate(true);
    keyboard.Activate(true);
    EXPECT_TRUE(keyboard.IsAcquired());
    // Activating clears the held key without reporting a release, and the next poll sees A, still
    // down, as a new press.
    EXPECT_EQ(keyboard.HeldKey(), 0);
    EXPECT_EQ(keyboard.IsDown(kKeyA), 0);  // the state is cleared until the next poll
    Poll({kKeyA});
    EXPECT_EQ(keyboard.HeldKey(), kKeyA);
}

TEST_F(KeyboardTest, DeactivatedKeyboardAnswersZero)
{
    Poll({kKeyA, kKeyLeftShift});
    Poll({kKeyLeftShift});
    // The release of A is pending at this point and is dropped by the deactivation.
    keyboard.Activate(false);
    EXPECT_FALSE(keyboard.IsAcquired());
    EXPECT_EQ(keyboard.TakeReleasedKey(), 0);
    EXPECT_EQ(keyboard.IsDown(kKeyLeftShift), 0);
    EXPECT_EQ(keyboard.Shift(), 0);
    Poll({kKeyB});
    EXPECT_EQ(keyboard.HeldKey(), 0);
}

TEST(KeyboardDeviceTest, MissingDeviceStaysUnacquired)
{
    ScriptedInput input;
    input.SetDeviceAvailable(InputDevice::kKeyboard, false);
    SYS_KEYBOARD keyboard;
    keyboard.Create(&input);
    EXPECT_FALSE(keyboard.IsAcquired());
    input.KeyDown(kKeyA);
    input.Pump();
    keyboard.Poll();
    // Activate cannot acquire an absent device, and further down a null backend is accepted by the
    // same calls.
    keyboard.Activate(true);
    EXPECT_FALSE(keyboard.IsAcquired());
    EXPECT_EQ(keyboard.IsDown(kKeyA), 0);
    keyboard.Release();

    SYS_KEYBOARD without_input;
    without_input.Create(nullptr);
    without_input.Poll();
    without_input.Activate(true);
    EXPECT_FALSE(without_input.IsAcquired());
    without_input.Release();
}

}  // namespace
