/*
 * Merges three sources of window events into one polled stream: a flag set by a signal handler, a
 * mutex-guarded queue and SDL's own event queue. PollWindowEvent tries them in that order and
 * hands out one event per call, so a caller drains them by calling until it returns false.
 */
#include "platform/display/window_events.h"

#include <SDL.h>

#include <csignal>
#include <deque>
#include <mutex>

namespace platform {

namespace {

// The handler may only touch a volatile sig_atomic_t, not the mutex or the deque. Two signals
// before one poll give a single kQuit.
volatile std::sig_atomic_t g_quit_signal = 0;

struct Posted {
    std::mutex lock;
    std::deque<WindowEvent> events;
};

Posted& PostedEvents()
{
    static Posted posted;
    return posted;
}

void OnQuitSignal(int) { g_quit_signal = 1; }

bool FromSdl(WindowEvent& out)
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            out = WindowEvent::kQuit;
            return true;
        }
        // Polling has already taken the event off SDL's queue, so other kinds, key presses
        // included, are dropped here.
        if (e.type != SDL_WINDOWEVENT) continue;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out = WindowEvent::kClose; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out = WindowEvent::kFocusGained; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out = WindowEvent::kFocusLost; return true;
        default: break;
        }
    }
    return false;
}

}  // namespace

bool PollWindowEvent(WindowEvent& event)
{
    if (g_quit_signal) {
        g_quit_signal = 0;
        event = WindowEvent::kQuit;
        return true;
    }
    {
        std::lock_guard<std::mutex> guard(PostedEvents().lock);
        if (!PostedEvents().events.empty()) {
            event = PostedEvents().events.front();
            PostedEvents().events.pop_front();
            return true;
        }
    }
    return FromSdl(event);
}

void PostWindowEvent(WindowEvent event)
{
    std::lock_guard<std::mutex> guard(PostedEvents().lock);
    PostedEvents().events.push_back(event);
}

void InstallQuitSignals()
{
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void ClearWindowEvents()
{
    g_quit_signal = 0;
    std::lock_guard<std::mutex> guard(PostedEvents().lock);
    PostedEvents().events.clear();
}

}  // namespace platform
