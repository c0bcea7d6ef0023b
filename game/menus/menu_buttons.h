#pragma once
// The menus' buttons: MenuButton (a text on the style's button texture with a bevel),
// FlatButton (text only), BitmapButton (a bitmap on the texture: list arrows) and
// PictureButton (a bare clickable bitmap: the lobby banner).

#include <cstdint>

#include "sys/gui/sys_gui_control.h"

class SYS_BITMAP;

// The textured face with its bevel, shared by MenuButton and BitmapButton; returns the
// press shift d (3 pressed, else 0).
int DrawButtonFace(const SYS_GUI_CONTROL& button, SYS_SURFACE& surface, uint16_t& offset_x, uint16_t& offset_y,
                   uint32_t offset_y_range);
// The parts of the face drawn after the content: the disabled shade.
void DrawButtonDisabled(const SYS_GUI_CONTROL& button, SYS_SURFACE& surface);

class MenuButton : public SYS_GUI_CONTROL {
public:
    static constexpr uint16_t kNotChosen = 65535;

    MenuButton(const SYS_RECT& area, uint16_t id, const char* text, uint8_t style, uint8_t hot_key);
    ~MenuButton() override;
    void Draw(SYS_SURFACE& surface) override;
    void SetText(const char* text);
    const char* Text() const { return text_; }

    uint16_t textureX = kNotChosen;
    uint16_t textureY = kNotChosen;

private:
    char* text_ = nullptr;
};
// With a text of the FrontEnd's menu texts; null when memory ran out.
MenuButton* MakeMenuButton(const SYS_RECT& area, uint16_t id, uint16_t text_id, uint8_t style, uint8_t hot_key);

class FlatButton : public SYS_GUI_CONTROL {
public:
    FlatButton(const SYS_RECT& area, uint16_t id, const char* text, uint8_t style, uint8_t hot_key);
    ~FlatButton() override;
    void Draw(SYS_SURFACE& surface) override;
    void SetText(const char* text);
    const char* Text() const { return text_; }

private:
    char* text_ = nullptr;
};
FlatButton* MakeFlatButton(const SYS_RECT& area, uint16_t id, uint16_t text_id, uint8_t style, uint8_t hot_key);

class BitmapButton : public SYS_GUI_CONTROL {
public:
    BitmapButton(const SYS_RECT& area, uint16_t id, const SYS_BITMAP* bitmap, uint8_t style, uint8_t hot_key);
    void Draw(SYS_SURFACE& surface) override;

    uint16_t textureX = MenuButton::kNotChosen;
    uint16_t textureY = MenuButton::kNotChosen;

private:
    const SYS_BITMAP* bitmap_;  // not owned
};

class PictureButton : public SYS_GUI_CONTROL {
public:
    PictureButton(const SYS_RECT& area, const SYS_BITMAP* bitmap, uint16_t id);
    void Draw(SYS_SURFACE& surface) override;
    void SetBitmap(const SYS_BITMAP* bitmap);

private:
    const SYS_BITMAP* bitmap_;  // not owned
};
