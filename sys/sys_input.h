#pragma once
// The one input system: the mouse and the keyboard over one input backend, polled
// once per frame before the GUI runs.

#include <memory>

#include "platform/input/input_backend.h"
#include "sys/sys_rect.h"

class SYS_BITMAP;
class SYS_KEYBOARD;
class SYS_MOUSE;

class SYS_INPUT {
public:
    SYS_INPUT() = default;
    ~SYS_INPUT() { Destroy(); }
    SYS_INPUT(const SYS_INPUT&) = delete;
    SYS_INPUT& operator=(const SYS_INPUT&) = delete;

    // Without a backend nothing is made and both devices stay null: the owner checks
    // them before use.
    void Create(std::unique_ptr<platform::InputBackend> input, const SYS_RECT& screen, SYS_BITMAP* cursor);
    void Destroy();
    void Poll();
    void Clear();

    SYS_MOUSE* Mouse() const { return mouse_; }
    SYS_KEYBOARD* Keyboard() const { return keyboard_; }
    platform::InputBackend* Backend() const { return input_.get(); }

private:
    std::unique_ptr<platform::InputBackend> input_;
    SYS_MOUSE* mouse_ = nullptr;        // owned
    SYS_KEYBOARD* keyboard_ = nullptr;  // owned
};
