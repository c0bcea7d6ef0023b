#pragma once
// Static text: breaks at "|" and wherever the next character would pass the rectangle,
// in the middle of a word if need be. Alignment 0 centres the lines vertically, 1 puts
// them at the top, 2 centres both ways. Takes no input; disabled labels draw as enabled.

#include <cstdint>

#include "sys/gui/sys_gui_control.h"

class SYS_GUI_LABEL : public SYS_GUI_CONTROL {
public:
    SYS_GUI_LABEL() = default;
    ~SYS_GUI_LABEL() override { FreeText(); }

    void Draw(SYS_SURFACE& surface) override;

    void Init(const SYS_RECT& area, const char* text, uint8_t style_index, uint8_t alignment);
    // Keeps a copy of a non-empty text, none for null or "".
    void SetText(const char* text);
    void FreeText();
    // Forgets the copy without freeing it, for an owner that took it over.
    void Clear() { text_ = nullptr; }

    const char* Text() const { return text_; }
    uint8_t Alignment() const { return alignment_; }

private:
    char* text_ = nullptr;  // owned, from SYS_MemAlloc
    uint8_t alignment_ = 0;
};
