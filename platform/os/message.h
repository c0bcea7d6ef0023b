#pragma once
// Error boxes and debug output.

namespace os {

// Shows a modal error box; what a message box shows on Windows. The display
// layer installs a hook while a display exists; without one, or when the hook
// fails (returns false), the text goes to standard error.
using ErrorBoxHook = bool (*)(const char* title, const char* text);
void SetErrorBoxHook(ErrorBoxHook hook);
void ShowErrorBox(const char* title, const char* text);

// Debug text to standard error, only when enabled: by the environment
// variable HEARTHMOOR_DEBUG (set and not "0"), or by SetDebugOutput.
bool DebugOutputEnabled();
void SetDebugOutput(bool enabled);
// Back to what the environment says.
void ClearDebugOutputSetting();
void DebugOutput(const char* text);
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace os
