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
        auto input = std::make_unique<ScriptedInput>();
        // A driver (a test, a second program) feeds the headless program through a descriptor.
        if (const char* fd = std::getenv("HEARTHMOOR_INPUT_FD")) {
            char* end = nullptr;
            const long n = std::strtol(fd, &end, 10);
            if (end != fd && *end == 0 && n >= 0 && n < 1024) input->SetFeed(int(n));
        }
        return input;
    }
    return SdlInput::Create(window);
}

}  // namespace platform
