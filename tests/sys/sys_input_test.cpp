/*
 * Checks that one input object drives mouse and keyboard from a single backend, and that it can be
 * polled and destroyed without one. A scripted backend queues frames of device state; one poll
 * takes one frame and updates both devices, so the test counts polls to know which state to
 * expect.
 */
#include "sys/sys_input.h"

#include <gtest/gtest.h>

#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "sys/sys_keyboard.h"
#include "sys/sys_mouse.h"

using namespace platform;

namespace {

SYS_RECT Screen800()
{
    SYS_RECT rect;
    rect.Set(0, 0, 800, 600);
    return rect;
}

TEST(InputSystemTest, WithoutBackendThereAreNoDevices)
{
    SYS_INPUT input;
    input.Create(nullptr, Screen800(), nullptr);
    EXPECT_EQ(input.Mouse(), nullptr);
    EXPECT_EQ(input.Keyboard(), nullptr);
    input.Poll();
    input.Destroy();
}

TEST(InputSystemTest, OnePollTakesOneScriptedFrameForBothDevices)
{
    auto owned = std::make_unique<ScriptedInput>();
    ScriptedInput* script = owned.get();
    SYS_INPUT input;
    input.Create(std::move(owned), Screen800(), nullptr);
    ASSERT_NE(input.Mouse(), nullptr);
    ASSERT_NE(input.Keyboard(), nullptr);
    SYS_MOUSE& mouse = *input.Mouse();
    SYS_KEYBOARD& keyboard = *input.Keyboard();
    mouse.SetSpeed(50);

    // The click takes three polls (move, press, release) and each letter two, so seven polls empty
    // the script. Speed 50 halves raw motion, yet the click must still land on its target.
    script->Click(400, 300);
    script->TypeText("Hi");
    input.Poll();
    EXPECT_EQ(mouse.x, 400);
    EXPECT_EQ(mouse.y, 300);
    EXPECT_EQ(mouse.left, 0u);
    input.Poll();
    EXPECT_EQ(mouse.left, 0x80u);
    input.Poll();
    EXPECT_EQ(mouse.left, 0u);

    input.Poll();
    EXPECT_EQ(keyboard.HeldKey(), kKeyH);
    input.Poll();
    EXPECT_EQ(keyboard.TakeReleasedKey(), kKeyH);
    EXPECT_NE(keyboard.ShiftAtPress(), 0);
    input.Poll();
    input.Poll();
    EXPECT_EQ(keyboard.TakeReleasedKey(), kKeyI);
    EXPECT_EQ(keyboard.ShiftAtPress(), 0);
    EXPECT_EQ(script->Pending(), 0u);

    input.Destroy();
    EXPECT_EQ(input.Mouse(), nullptr);
    EXPECT_EQ(input.Backend(), nullptr);
}

}  // namespace
