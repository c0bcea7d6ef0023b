#pragma once
// A sunken button with an icon, an optional count above its bottom, a caption, a
// cross mark and a marker frame: the unit and ware choices of the panels.

#include <cstdint>
#include <string>

#include "sys/gui/sys_gui_control.h"

class SYS_BITMAP;

class CountButton : public SYS_GUI_CONTROL {
public:
    static constexpr int32_t kNoCount = -1;
    static constexpr uint32_t kCrossSprite = 48;
    static constexpr uint32_t kLockedSprite = 40;

    CountButton(const SYS_RECT& area, uint16_t controlId, const SYS_BITMAP* icon, int16_t hintId,
                const uint8_t* remap, uint8_t hotKeyCode);
    void Draw(SYS_SURFACE& surface) override;
    void SetCount(int32_t value);
    void SetCrossed(bool value);
    void SetMarker(bool value);
    void ToggleMarker();
    void SetIcon(const SYS_BITMAP* value);
    void SetCaption(const char* text);
    void HideCaption();
    // Kept for the pages; the overlay is not drawn.
    void SetOverlay(uint8_t value);
    void ClearOverlay();

    const SYS_BITMAP* icon = nullptr;
    const uint8_t* remap = nullptr;
    bool marker = false;
    bool captionShown = false;
    bool overlayShown = false;
    bool crossed = false;
    uint8_t overlay = 0;
    std::string caption;
    int32_t count = kNoCount;
};
