#include "platform/input/input_backend.h"

#include <cstdlib>
#include <cstring>

#include "platform/input/scripted_input.h"
#include "platform/input/sdl_input.h"

namespace platform {

std::unique_ptr<InputBackend> CreateInputBackend(SDL_Window* window)
{
    const char* backend = std::getenv("HEARTHMOOR_BACKEND");
    if (backend != nullptr && std::strcmp(backend, "headless") == 0) {
        return std::make_unique<ScriptedInput>();
    }
    return SdlInput::Create(window);
}

}  // namespace platform
