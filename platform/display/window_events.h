#pragma once
// What the window system tells the program: quit, close, focus. SDL events when SDL's
// video runs; otherwise (headless) events posted by the program itself, by tests, or by
// an interrupt or termination signal, which asks the program to close as a user would.

namespace platform {

enum class WindowEvent {
    kQuit,         // the system asks the program to end
    kClose,        // the user closed the window
    kFocusGained,  // the program is in front again
    kFocusLost,
};

// Takes the next waiting event; false when none waits. Never blocks.
bool PollWindowEvent(WindowEvent& event);
// From any thread.
void PostWindowEvent(WindowEvent event);
// SIGINT and SIGTERM post kQuit instead of ending the process at once.
void InstallQuitSignals();
// Forgets posted events (tests).
void ClearWindowEvents();

}  // namespace platform
