#pragma once
// What every menu widget draws with: the running FrontEnd's remap tables and menu texts,
// and the background under a control.

#include <cstdint>

class SYS_FONT;
class SYS_GUI_CONTROL;
class SYS_GUI_PANEL;
struct SYS_SURFACE;
struct SYS_TEXT_STYLE;

// Row of the running FrontEnd's remap tables; the identity while no FrontEnd exists.
const uint8_t* MenuRemap(int row);
// A menu text of the FrontEnd's library; "" without one.
const char* MenuText(uint16_t id);
// Repaints what lies under the control: a page's background through its screen, else the
// panel's own background. Composite widgets paint nothing of their own, so their children
// reach through them to the panel that holds them.
void RepaintUnder(const SYS_GUI_CONTROL& control, SYS_SURFACE& surface);
// Text in the style's look: the glyphs' own colours for a plain style, else twice, in the
// light colour one pixel left and in the text colour.
void DrawStyledText(const SYS_TEXT_STYLE& style, SYS_SURFACE& surface, int x, int y, const char* text);
// A heap copy for a control (SYS_MemAlloc); null for null.
char* CopyText(const char* text);
void FreeText(char*& text);

// The composite widgets' panels (MenuPanel): nothing painted under them or by them.
bool IsMenuPanel(const SYS_GUI_PANEL* panel);
