/*
 * Shows an SDL error box without a parent window and reports success.
 */
#include "platform/display/sdl_error_box.h"

#include <SDL.h>

namespace platform {

bool ShowSdlErrorBox(const char* title, const char* text)
{
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

}  // namespace platform
