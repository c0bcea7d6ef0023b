/*
 * Ties one root panel to the tables and shared pointers that its panels and controls reach through
 * it. Create must run before controls or panels are added, since the forwarding calls do nothing
 * without a root. Input goes down to the modal panel or the root.
 */
#include "sys/gui/sys_gui_screen.h"

void SYS_GUI_SCREEN::Draw(SYS_SURFACE& surface)
{
    if (root != nullptr) root->Draw(surface);
}

int SYS_GUI_SCREEN::HandleCommand(uint16_t, uint32_t, uint32_t) { return 1; }

void SYS_GUI_SCREEN::Activate()
{
    if (root != nullptr) root->MarkAllDirty();
}

void SYS_GUI_SCREEN::PaintBackground(SYS_SURFACE&, const SYS_RECT&) {}

void SYS_GUI_SCREEN::Create(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Must come before Reset, which only overwrites the root pointer and would leak the old panel
    // tree. Styles and colour records are wiped too, so set them after Create.
    DeleteRoot();
    Reset();
    rect = SYS_RECT::FromEdges(left, top, right, bottom);
    root = new SYS_GUI_PANEL();
    root->Init(left, top, right, bottom, 0);
    // Without this link the panels find no text styles, and unhandled events never reach
    // HandleCommand.
    root->screen = this;
    currentPanel = root;
}

void SYS_GUI_SCREEN::Destroy()
{
    DeleteRoot();
    Reset();
}

void SYS_GUI_SCREEN::Reset()
{
    spare = 0;
    root = nullptr;
    currentPanel = nullptr;
    captured = nullptr;
    modal = nullptr;
    hint = -1;
    for (SYS_TEXT_STYLE& style : textStyles_) style = SYS_TEXT_STYLE{};
    for (SYS_COLOUR_RECORD& record : colourRecords_) record = SYS_COLOUR_RECORD{};
}

void SYS_GUI_SCREEN::DeleteRoot()
{
    if (root != nullptr) {
        root->DeletePanels();
        delete root;
    }
    root = nullptr;
    currentPanel = nullptr;
}

void SYS_GUI_SCREEN::AddControl(SYS_GUI_CONTROL* control)
{
    if (root != nullptr) root->AddControl(control);
}

void SYS_GUI_SCREEN::AddPanel(SYS_GUI_PANEL* panel)
{
    if (root != nullptr) root->AddPanel(panel);
}

void SYS_GUI_SCREEN::DeleteControl(SYS_GUI_CONTROL* control)
{
    if (root != nullptr) root->DeleteControl(control);
}

void SYS_GUI_SCREEN::DeletePanel(SYS_GUI_PANEL* panel)
{
    if (root == nullptr) return;
    // Compared before the delete, while the pointer is still valid.
    const bool was_current = currentPanel == panel;
    root->DeletePanel(panel);
    if (was_current) currentPanel = nullptr;
}

int SYS_GUI_SCREEN::SetTextStyle(uint32_t index, const SYS_TEXT_STYLE& style)
{
    // Indices 0 to 19 pass; 20 is refused, and so is a negative number, which becomes a huge
    // unsigned one.
    if (index >= kTextStyles) return 0;
    textStyles_[index] = style;
    return 1;
}

int SYS_GUI_SCREEN::SetColourRecord(uint32_t index, const SYS_COLOUR_RECORD& record)
{
    if (index >= kColourRecords) return 0;
    colourRecords_[index] = record;
    return 1;
}

SYS_TEXT_STYLE* SYS_GUI_SCREEN::TextStyle(uint32_t index)
{
    return index < kTextStyles ? &textStyles_[index] : nullptr;
}

SYS_COLOUR_RECORD* SYS_GUI_SCREEN::ColourRecord(uint32_t index)
{
    return index < kColourRecords ? &colourRecords_[index] : nullptr;
}

int SYS_GUI_SCREEN::HandleInput(SYS_MOUSE* mouse, SYS_KEYBOARD* keyboard)
{
    hint = -1;
    if (modal != nullptr) {
        const int handled = modal->HandleInput(mouse, keyboard);
        if (handled) return handled;
    }
    if (root == nullptr) return 0;
    // The modal pointer is read again here: if it was cleared during a pass that returned 0, the
    // root gets the keyboard at once.
    return root->HandleInput(mouse, modal != nullptr ? nullptr : keyboard);
}
