// Window events from SDL, from the program itself and from termination signals.
#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/display/window_events.h"

namespace {

using platform::WindowEvent;

// Polls until nothing is left and keeps the order of arrival, so a test can compare the whole
// sequence at once.
std::vector<WindowEvent> Drain()
{
    std::vector<WindowEvent> got;
    WindowEvent e;
    while (platform::PollWindowEvent(e)) got.push_back(e);
    return got;
}

void PushWindowEvent(Uint8 which)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    SDL_PushEvent(&e);
}

TEST(WindowEvents, SdlEventsAreTranslatedAfterPostedOnes)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Clears what was posted earlier, then drains what starting the video may have queued, so that
    // only the events below are seen.
    platform::ClearWindowEvents();
    Drain();

    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_MOVED);  // not a window event the program acts on
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // Posted last, but expected first: the program's own events come out ahead of those waiting in
    // SDL's queue.
    platform::PostWindowEvent(WindowEvent::kFocusGained);

    std::vector<WindowEvent> want = {WindowEvent::kFocusGained, WindowEvent::kFocusLost,
                                     WindowEvent::kFocusGained, WindowEvent::kClose,
                                     WindowEvent::kQuit};
    EXPECT_EQ(Drain(), want);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SDL_VIDEODRIVER");
}

TEST(WindowEvents, TerminationSignalAsksToQuit)
{
    platform::ClearWindowEvents();
    platform::InstallQuitSignals();
    // raise() returns only after the handler has run, so the request is already there when Drain()
    // polls.
    std::raise(SIGTERM);
    EXPECT_EQ(Drain(), std::vector<WindowEvent>{WindowEvent::kQuit});
    std::raise(SIGINT);
    platform::PostWindowEvent(WindowEvent::kClose);
    EXPECT_EQ(Drain(), (std::vector<WindowEvent>{WindowEvent::kQuit, WindowEvent::kClose}));
    // Restores the default actions so that later tests in this process can be ended by these
    // signals again.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace
