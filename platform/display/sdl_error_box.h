#pragma once
// The error box on a real display: an SDL message box. The display installs
// it (os::SetErrorBoxHook) while its window exists and removes it after, so
// a headless run never blocks on a box nobody can close.

namespace platform {

// False when SDL cannot show the box; the caller then writes to standard error.
bool ShowSdlErrorBox(const char* title, const char* text);

}  // namespace platform
