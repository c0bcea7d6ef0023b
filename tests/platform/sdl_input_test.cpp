/*
 * Feeds synthetic SDL events to SdlInput on the dummy video driver and checks what the keyboard
 * and mouse reads return. The fixture opens a small window and creates both devices; tests push
 * events onto SDL's queue and then call Pump() so that the backend takes them in. A device has to
 * be acquired before it can be read, and acquiring needs a focus event for the backend's own
 * window, which Focus() supplies. The last test covers how an environment variable chooses between
 * scripted and SDL input.
 */
#include "platform/input/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"

using namespace platform;

namespace {

class SdlInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("input", 0, 0, 64, 64, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        input = SdlInput::Create(window);
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(input->CreateDevice(InputDevice::kKeyboard));
        ASSERT_TRUE(input->CreateDevice(InputDevice::kMouse));
    }

    void TearDown() override
    {
        // The backend goes before the window it was created for. TearDown also runs after a failed
        // ASSERT in SetUp, so the window may still be null.
        input.reset();
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void PushWindowEvent(SDL_WindowEventID id)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        // The id has to match the fixture's window, as focus events that carry another id are
        // ignored.
        event.window.windowID = SDL_GetWindowID(window);
        event.window.event = static_cast<uint8_t>(id);
        SDL_PushEvent(&event);
    }

    void Focus()
    {
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        input->Pump();
    }

    static void PushKey(SDL_Scancode scancode, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        // Only the scancode is filled in and the key symbol stays 0, so the translation must work
        // from the physical key, not from the layout.
        event.key.keysym.scancode = scancode;
        SDL_PushEvent(&event);
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<SdlInput> input;
};

TEST_F(SdlInputTest, KeyEventsArriveAsKeyCodes)
{
    Focus();
    ASSERT_EQ(input->Acquire(InputDevice::kKeyboard), InputResult::kOk);
    struct Case {
        SDL_Scancode scancode;
        uint8_t code;
    };
    // Keys that share a base code differ in the top bit: Return is 0x1C and keypad Enter 0x9C,
    // left Ctrl 0x1D and right Ctrl 0x9D.
    const Case cases[] = {
        {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},  {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_LCTRL, 0x1D},  {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_SPACE, 0x39},
    };
    for (const Case& c : cases) {
        PushKey(c.scancode, true);
        input->Pump();
        uint8_t state[256];
        ASSERT_EQ(input->ReadKeyboard(state), InputResult::kOk);
        // All 256 codes are checked, so a key that also sets a second code fails. Each key is
        // released before the next case, which leaves exactly one down here.
        for (int code = 0; code < 256; ++code) {
            EXPECT_EQ(state[code], code == c.code ? 0x80 : 0)
                << "scancode " << c.scancode << " code " << code;
        }
        EXPECT_TRUE(input->IsKeyDownNow(c.code));
        PushKey(c.scancode, false);
        input->Pump();
        ASSERT_EQ(input->ReadKeyboard(state), InputResult::kOk);
        EXPECT_EQ(state[c.code], 0);
    }
}

TEST(SdlScancodeTableTest, UnknownAndOutOfRangeScancodesHaveNoCode)
{
    EXPECT_EQ(KeyCodeForScancode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(KeyCodeForScancode(-1), 0);
    // SDL_NUM_SCANCODES is one past the last valid scancode, so this and -1 test both ends of the
    // range; 0 stands for no key.
    EXPECT_EQ(KeyCodeForScancode(SDL_NUM_SCANCODES), 0);
    EXPECT_EQ(KeyCodeForScancode(SDL_SCANCODE_LSHIFT), kKeyLeftShift);
    EXPECT_EQ(KeyCodeForScancode(SDL_SCANCODE_RSHIFT), kKeyRightShift);
}

TEST_F(SdlInputTest, MouseMotionAndButtonsWhileAcquired)
{
    Focus();
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.xrel = 50;  // before acquiring: not counted
    SDL_PushEvent(&move);
    input->Pump();

    ASSERT_EQ(input->Acquire(InputDevice::kMouse), InputResult::kOk);
    // The same event is pushed twice to show that motion adds up: 2 * 3 = 6 and 2 * -4 = -8. An x
    // of 56 would mean that the earlier 50 was counted.
    move.motion.xrel = 3;
    move.motion.yrel = -4;
    SDL_PushEvent(&move);
    SDL_PushEvent(&move);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    // SDL numbers the middle button 2 and the right one 3, yet the right button is expected at
    // index 1, so the index is not simply the SDL number less one.
    press.button.button = SDL_BUTTON_RIGHT;
    press.button.state = SDL_PRESSED;
    SDL_PushEvent(&press);
    input->Pump();

    MouseReading reading;
    ASSERT_EQ(input->ReadMouse(reading), InputResult::kOk);
    EXPECT_EQ(reading.x, 6);
    EXPECT_EQ(reading.y, -8);
    EXPECT_EQ(reading.buttons[0], 0);
    EXPECT_EQ(reading.buttons[1], 0x80);
    EXPECT_EQ(reading.buttons[2], 0);
    // Reading uses up the motion, so x is 0 without new events, while a held button keeps
    // reporting 0x80.
    ASSERT_EQ(input->ReadMouse(reading), InputResult::kOk);
    EXPECT_EQ(reading.x, 0);
    EXPECT_EQ(reading.buttons[1], 0x80);
}

TEST_F(SdlInputTest, AcquiredOnlyWithTheFocus)
{
    EXPECT_EQ(input->Acquire(InputDevice::kKeyboard), InputResult::kFailed);
    Focus();
    EXPECT_EQ(input->Acquire(InputDevice::kKeyboard), InputResult::kOk);
    EXPECT_EQ(input->Acquire(InputDevice::kKeyboard), InputResult::kAlreadyAcquired);
    EXPECT_EQ(input->Acquire(InputDevice::kMouse), InputResult::kOk);

    // The key press and the focus loss are handled in one Pump(), so the key goes down and must be
    // let go again without a key-up event.
    PushKey(SDL_SCANCODE_A, true);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    input->Pump();
    uint8_t state[256];
    MouseReading reading;
    // The loss is reported once as kInputLost; the next keyboard read gives kNotAcquired, and
    // acquiring fails until the focus returns.
    EXPECT_EQ(input->ReadKeyboard(state), InputResult::kInputLost);
    EXPECT_EQ(input->ReadMouse(reading), InputResult::kInputLost);
    EXPECT_EQ(input->ReadKeyboard(state), InputResult::kNotAcquired);
    EXPECT_EQ(input->Acquire(InputDevice::kKeyboard), InputResult::kFailed);
    EXPECT_FALSE(input->IsKeyDownNow(kKeyA));  // nothing stays held across the switch

    Focus();
    EXPECT_EQ(input->Acquire(InputDevice::kKeyboard), InputResult::kOk);
}

TEST_F(SdlInputTest, FocusOfAnotherWindowDoesNotCount)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    // Any id other than the window's own will do; adding 100 guarantees a different one.
    event.window.windowID = SDL_GetWindowID(window) + 100;
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&event);
    input->Pump();
    EXPECT_EQ(input->Acquire(InputDevice::kKeyboard), InputResult::kFailed);
}

}  // namespace

namespace {

TEST(InputBackendChoiceTest, HeadlessGivesScriptedInputElseSdl)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("HEARTHMOOR_BACKEND", "headless", 1);
    std::unique_ptr<InputBackend> headless = CreateInputBackend(nullptr);
    EXPECT_NE(dynamic_cast<ScriptedInput*>(headless.get()), nullptr);
    // Removing the variable selects the default, and keeps the headless choice from leaking into
    // later tests of this process.
    unsetenv("HEARTHMOOR_BACKEND");
    std::unique_ptr<InputBackend> sdl = CreateInputBackend(nullptr);
    EXPECT_NE(dynamic_cast<SdlInput*>(sdl.get()), nullptr);
}

}  // namespace
