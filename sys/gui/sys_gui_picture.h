#pragma once
// A bitmap in a rectangle: at its top-left, centred (the image's offsets place it) or
// stretched over it, with an optional remap table. Mode bit 0x80 leaves the background
// as it is. Takes no input; draws nothing more than the background when disabled.

#include <cstdint>

#include "sys/gui/sys_gui_control.h"

class SYS_BITMAP;

inline constexpr uint8_t SYS_PICTURE_CENTRED = 1;
inline constexpr uint8_t SYS_PICTURE_STRETCHED = 2;
inline constexpr uint8_t SYS_PICTURE_NO_BACKGROUND = 0x80;

class SYS_GUI_PICTURE : public SYS_GUI_CONTROL {
public:
    void Draw(SYS_SURFACE& surface) override;

    void Init(const SYS_RECT& area, const SYS_BITMAP* image, const uint8_t* remap, uint8_t mode);
    void SetImage(const SYS_BITMAP* image);
    void SetRemap(const uint8_t* remap);

    const SYS_BITMAP* Image() const { return image_; }
    const uint8_t* Remap() const { return remap_; }
    uint8_t Mode() const { return mode_; }

private:
    const SYS_BITMAP* image_ = nullptr;  // not owned
    const uint8_t* remap_ = nullptr;     // 256 bytes, not owned
    uint8_t mode_ = 0;
};
