#pragma once
// A screenshot of an SDL window on an X server, kept apart from the tests
// because the X headers' macros clash with GoogleTest's names.

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

// The window's top-left w x h pixels as 0x00RRGGBB, read over a connection of
// our own to `display`; false when there is no X11 window or no picture.
bool X11WindowPixels(const std::string& display, SDL_Window* window, int w, int h, std::vector<uint32_t>& out);
