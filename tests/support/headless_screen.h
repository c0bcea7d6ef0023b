#pragma once
// The program's window, display and input opened on the headless backend, for tests that run
// the game's screens in process. Header only: the test support library does not link the game.

#include <memory>

#include "game/shell/shell.h"
#include "platform/display/main_window.h"
#include "platform/input/scripted_input.h"
#include "sys/sys_display.h"
#include "sys/sys_input.h"
#include "sys/sys_rect.h"

// Opens g_app's window and full-screen display at the size and gives it scripted input: the
// input to drive, or null where the display did not open.
inline platform::ScriptedInput* OpenHeadlessScreen(int32_t width, int32_t height)
{
    const SYS_RECT screen = SYS_RECT::FromSize(0, 0, width, height);
    g_app.window = platform::MainWindow::CreateHeadless(width, height);
    g_app.display = new SYS_DISPLAY();
    if (!g_app.display->Create(screen, g_app.window.get(), SYS_DISPLAY::kFullScreen)) return nullptr;
    auto input = std::make_unique<platform::ScriptedInput>();
    platform::ScriptedInput* script = input.get();
    g_app.input = new SYS_INPUT();
    g_app.input->Create(std::move(input), screen, nullptr);
    return script;
}
