/*
 * Owns the input backend and the two devices built on it, and ties their lifetimes together.
 * Create tears down an earlier set first, and Poll pumps the backend before the devices read from
 * it.
 */
#include "sys/sys_input.h"

#include <new>

#include "sys/sys_keyboard.h"
#include "sys/sys_mouse.h"

void SYS_INPUT::Clear()
{
    input_.reset();
    mouse_ = nullptr;
    keyboard_ = nullptr;
}

void SYS_INPUT::Create(std::unique_ptr<platform::InputBackend> input, const SYS_RECT& screen,
                       SYS_BITMAP* cursor)
{
    Destroy();
    if (input == nullptr) return;
    input_ = std::move(input);
    mouse_ = new (std::nothrow) SYS_MOUSE;
    if (mouse_ != nullptr) mouse_->Init(cursor, screen, input_.get());
    keyboard_ = new (std::nothrow) SYS_KEYBOARD;
    if (keyboard_ != nullptr) keyboard_->Create(input_.get());
}

void SYS_INPUT::Destroy()
{
    if (mouse_ != nullptr) {
        mouse_->Release();
        delete mouse_;
    }
    if (keyboard_ != nullptr) {
        keyboard_->Release();
        delete keyboard_;
    }
    mouse_ = nullptr;
    keyboard_ = nullptr;
    // The backend goes last, because Release on either device can still call into it.
    input_.reset();
}

void SYS_INPUT::Poll()
{
    if (input_ == nullptr) return;
    input_->Pump();
    if (mouse_ != nullptr) mouse_->Poll();
    if (keyboard_ != nullptr) keyboard_->Poll();
}
