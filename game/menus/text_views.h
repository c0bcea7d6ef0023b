#pragma once
// Texts that keep only their last lines: TextLog (the local-network chat; each text is one
// line) and TextView (the online chat; texts end in "|" themselves and carry "<COL n>"
// tags that switch fonts).

#include <cstdint>
#include <vector>

#include "sys/gui/sys_gui_control.h"

class SYS_FONT;

// Cuts the oldest lines: with k separators and k at least `lines`, everything up to and
// including the (k - lines + 1)-th separator goes. A heap text, or null.
char* KeepLastLines(char* text, uint16_t lines);

class TextLog : public SYS_GUI_CONTROL {
public:
    TextLog(const SYS_RECT& area, uint8_t style, uint16_t max_lines);
    ~TextLog() override;
    void Draw(SYS_SURFACE& surface) override;
    // Empty or null texts are ignored.
    void Append(const char* text);
    void Clear();
    const char* Text() const { return text_; }

    uint16_t maxLines;

private:
    char* text_ = nullptr;
};

class TextView : public SYS_GUI_CONTROL {
public:
    TextView(const SYS_RECT& area, uint8_t style, uint16_t max_lines, SYS_FONT* const* fonts, uint16_t font_count);
    ~TextView() override;
    void Draw(SYS_SURFACE& surface) override;
    void Append(const char* text);
    void Clear();
    const char* Text() const { return text_; }

    uint16_t maxLines;

private:
    char* text_ = nullptr;
    std::vector<SYS_FONT*> fonts_;  // not owned
};
