/*
 * Copies the top-left part of an SDL window from the X server and converts each pixel to 8 bits
 * per channel through the image's colour masks. Without X11 support the function just reports
 * failure.
 */
#include "tests/platform/x11_screenshot.h"

#ifdef HM_HAVE_X11

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Moves a channel given by its mask to the 8 bits at `shift`.
uint32_t Channel(unsigned long pixel, unsigned long mask, int shift)
{
    // An empty mask has no lowest bit to find and would leave max at 0 for the division.
    if (!mask) return 0;
    int low = 0;
    while (!((mask >> low) & 1)) ++low;
    const unsigned long max = mask >> low;
    // Scales to the full 8-bit range: with mask 0xF800, low is 11 and max 31, so 31 becomes 255
    // and 16 becomes 131.
    return static_cast<uint32_t>((((pixel & mask) >> low) * 255 / max) << shift);
}

}  // namespace

bool X11WindowPixels(const std::string& display, SDL_Window* window, int w, int h, std::vector<uint32_t>& out)
{
    SDL_SysWMinfo info;
    // SDL requires the caller's version in the struct before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    XSync(x, False);
    XImage* shot = XGetImage(x, info.info.x11.window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    bool ok = shot != nullptr;
    if (ok) {
        out.clear();
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                const unsigned long v = XGetPixel(shot, px, py);
                out.push_back(Channel(v, shot->red_mask, 16) | Channel(v, shot->green_mask, 8) | Channel(v, shot->blue_mask, 0));
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(x);
    return ok;
}

#else

bool X11WindowPixels(const std::string&, SDL_Window*, int, int, std::vector<uint32_t>&) { return false; }

#endif
