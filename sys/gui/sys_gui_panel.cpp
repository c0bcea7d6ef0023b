/*
 * Owns a tree of controls and sub-panels, draws what is marked dirty and turns mouse and keyboard
 * state into events. Each input pass offers the state to the panel's controls, then runs Update,
 * then goes down into the sub-panels, and stops as soon as something takes the input. Events climb
 * from the panel through its parents until one has a screen to handle them. Because a handler may
 * delete controls or panels, a shared change counter tells the pass when its pointers may be
 * stale.
 */
#include "sys/gui/sys_gui_panel.h"

#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_keyboard.h"
#include "sys/sys_mouse.h"

namespace {

// Goes up whenever controls or panels are deleted or a panel closes. Only a difference from an
// earlier reading matters, not the value.
uint32_t g_guiChanges = 0;

void NoteChange() { ++g_guiChanges; }

void ClearFlags(SYS_GUI_CONTROL& control, uint16_t bits) { control.flags = static_cast<uint16_t>(control.flags & ~bits); }

void SetFlags(SYS_GUI_CONTROL& control, uint16_t bits) { control.flags = static_cast<uint16_t>(control.flags | bits); }

uint32_t ModifierBits(uint16_t alt, uint16_t shift, uint16_t ctrl)
{
    return (alt ? SYS_MOD_ALT : 0) | (shift ? SYS_MOD_SHIFT : 0) | (ctrl ? SYS_MOD_CTRL : 0);
}

uint32_t CurrentModifiers(const SYS_KEYBOARD* keyboard)
{
    if (keyboard == nullptr) return 0;
    return ModifierBits(keyboard->Alt(), keyboard->Shift(), keyboard->Ctrl());
}

uint32_t ModifiersAtPress(const SYS_KEYBOARD& keyboard)
{
    return ModifierBits(keyboard.AltAtPress(), keyboard.ShiftAtPress(), keyboard.CtrlAtPress());
}

// No later control or panel of the pass sees the button.
void TakeLeftPress(SYS_MOUSE& mouse)
{
    mouse.left = 0;
    mouse.SetPolled(true);
}

// Copies the list before anyone walks it. The list keeps its own position, which a nested walk
// would move, and handlers may alter the list meanwhile. The copy does not keep the objects alive.
template <typename T>
std::vector<T*> PointersOf(SYS_LIST& list)
{
    std::vector<T*> out;
    if (!list.First()) return out;
    do {
        out.push_back(reinterpret_cast<T*>(list.CurrentData()));
    } while (list.Next());
    return out;
}

SYS_LIST_VALUE ValueOf(const void* pointer) { return reinterpret_cast<SYS_LIST_VALUE>(pointer); }

}  // namespace

uint32_t SYS_GuiChangeCount() { return g_guiChanges; }

// What one dispatch pass of one panel works with.
struct SYS_GUI_PANEL::Pass {
    // Null when the topmost panel has no screen; hints and capture are then left out.
    SYS_GUI_SCREEN* screen;
    SYS_MOUSE& mouse;
    SYS_KEYBOARD* keyboard;
    uint32_t modifiers;
    uint32_t changesAtStart;

    // Once true, controls and panels noted earlier in the pass may be gone and must not be
    // touched.
    bool Changed() const { return SYS_GuiChangeCount() != changesAtStart; }
};

SYS_GUI_PANEL::~SYS_GUI_PANEL()
{
    // Fetched before Close, whose Reset cuts the parent and screen links needed to find it. The
    // screen's pointers to this panel are then cleared so that none outlives it.
    SYS_GUI_SCREEN* owner = OwnerScreen();
    SYS_GUI_PANEL::Close();
    if (owner != nullptr) {
        if (owner->modal == this) owner->modal = nullptr;
        if (owner->currentPanel == this) owner->currentPanel = nullptr;
        if (owner->root == this) owner->root = nullptr;
    }
    panels.Clear();
    controls.Clear();
}

void SYS_GUI_PANEL::Draw(SYS_SURFACE& surface)
{
    if (repaintBackground) {
        PaintBackground(surface);
        repaintBackground = 0;
    }
    for (SYS_GUI_CONTROL* control : Controls()) {
        if ((control->flags & SYS_CTRL_DIRTY) == 0) continue;
        control->Draw(surface);
        // A control marked with both flags is drawn in two successive Draw calls: the first clears
        // REDRAW_AGAIN and leaves DIRTY, the second clears DIRTY.
        if (control->flags & SYS_CTRL_REDRAW_AGAIN)
            ClearFlags(*control, SYS_CTRL_REDRAW_AGAIN);
        else
            ClearFlags(*control, SYS_CTRL_DIRTY);
    }
    const std::vector<SYS_GUI_PANEL*> subs = Panels();
    // Runs from the back of the list, so the first sub-panel is painted last and lies over the
    // others where they overlap.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) (*it)->Draw(surface);
}

void SYS_GUI_PANEL::PaintFill(SYS_SURFACE& surface, const SYS_RECT& area)
{
    const SYS_COLOUR_RECORD* record = ColourRecord(colour);
    if (record == nullptr) return;
    // FillRect lowers the rectangle it gets; the layout must not change by drawing.
    SYS_RECT copy = area;
    surface.FillRect(copy, static_cast<uint8_t>(record->Fill()));
}

void SYS_GUI_PANEL::PaintBackgroundRect(SYS_SURFACE& surface, const SYS_RECT& area, uint8_t)
{
    SYS_RECT moved = area;
    // The area comes in panel coordinates: with the panel at 100 and the area at 10, painting
    // starts at 110.
    moved.Offset(rect.left, rect.top);
    PaintFill(surface, moved);
}

void SYS_GUI_PANEL::PaintBackground(SYS_SURFACE& surface)
{
    if (panelFlags & SYS_PANEL_TRANSPARENT) return;
    PaintFill(surface, rect);
}

void SYS_GUI_PANEL::Update() {}

int SYS_GUI_PANEL::HandleEvent(uint16_t control_id, uint32_t code, uint32_t modifiers)
{
    // The nearest screen on the way up gets the event; with none at all it counts as not handled.
    if (screen != nullptr) return screen->HandleCommand(control_id, code, modifiers);
    if (parent != nullptr) return parent->HandleEvent(control_id, code, modifiers);
    return 0;
}

void SYS_GUI_PANEL::Close()
{
    // Children go before Reset, since deleting them needs the way up to the screen to drop its
    // capture and modal pointers. Reset also takes back the repaint request that the deletions
    // leave.
    DeletePanels();
    DeleteControls();
    Reset();
    NoteChange();
}

void SYS_GUI_PANEL::Init(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t colour_index)
{
    // Cuts the links to parent and screen, so Init must run before the panel is added to another
    // or given a screen. Existing children stay.
    Reset();
    rect = SYS_RECT::FromEdges(left, top, right, bottom);
    colour = colour_index;
    repaintBackground = 1;
}

void SYS_GUI_PANEL::Reset()
{
    parent = nullptr;
    screen = nullptr;
    redrawTwice = 0;
    repaintBackground = 0;
    panelFlags = 0;
}

void SYS_GUI_PANEL::AddControl(SYS_GUI_CONTROL* control)
{
    // The panel takes ownership and later uses delete, so the control must come from new.
    if (control == nullptr) return;
    control->panel = this;
    MarkDirty(*control);
    controls.Append(0, ValueOf(control));
}

void SYS_GUI_PANEL::AddPanel(SYS_GUI_PANEL* sub_panel)
{
    if (sub_panel == nullptr) return;
    sub_panel->parent = this;
    sub_panel->MarkAllDirty();
    panels.Append(0, ValueOf(sub_panel));
}

void SYS_GUI_PANEL::DeleteControl(SYS_GUI_CONTROL* control)
{
    // A control that is not in this panel's own list is left alone, not deleted.
    if (control == nullptr || !controls.RemoveData(ValueOf(control))) return;
    SYS_GUI_SCREEN* owner = OwnerScreen();
    // The next input pass would otherwise follow a pointer to a deleted control.
    if (owner != nullptr && owner->captured == control) owner->captured = nullptr;
    delete control;
    NoteChange();
}

void SYS_GUI_PANEL::DeletePanel(SYS_GUI_PANEL* sub_panel)
{
    if (sub_panel == nullptr || !panels.RemoveData(ValueOf(sub_panel))) return;
    SYS_GUI_SCREEN* owner = OwnerScreen();
    if (owner != nullptr && owner->modal == sub_panel) owner->modal = nullptr;
    delete sub_panel;
    NoteChange();
}

void SYS_GUI_PANEL::DropCaptureIfAmong(const std::vector<SYS_GUI_CONTROL*>& deleted)
{
    SYS_GUI_SCREEN* owner = OwnerScreen();
    if (owner == nullptr || owner->captured == nullptr) return;
    for (const SYS_GUI_CONTROL* control : deleted) {
        if (owner->captured == control) owner->captured = nullptr;
    }
}

void SYS_GUI_PANEL::DeleteControls()
{
    const std::vector<SYS_GUI_CONTROL*> deleted = Controls();
    // The list is emptied and the capture dropped before the first delete, so neither leads to a
    // dead control. The final MarkAllDirty has the background painted over the places left behind.
    controls.Clear();
    DropCaptureIfAmong(deleted);
    for (SYS_GUI_CONTROL* control : deleted) delete control;
    NoteChange();
    MarkAllDirty();
}

void SYS_GUI_PANEL::DeletePanels()
{
    const std::vector<SYS_GUI_PANEL*> deleted = Panels();
    // Emptied first, so the list never holds a deleted panel. The sub-panels still have their
    // parent link here, which lets their destructors find the screen.
    panels.Clear();
    for (SYS_GUI_PANEL* sub_panel : deleted) delete sub_panel;
    NoteChange();
    MarkAllDirty();
}

void SYS_GUI_PANEL::MarkDirty(SYS_GUI_CONTROL& control)
{
    SetFlags(control, SYS_CTRL_DIRTY);
    if (redrawTwice) SetFlags(control, SYS_CTRL_REDRAW_AGAIN);
}

void SYS_GUI_PANEL::MarkAllDirty()
{
    for (SYS_GUI_CONTROL* control : Controls()) MarkDirty(*control);
    for (SYS_GUI_PANEL* sub_panel : Panels()) sub_panel->MarkAllDirty();
    repaintBackground = 1;
}

SYS_TEXT_STYLE* SYS_GUI_PANEL::TextStyle(uint32_t index) const
{
    SYS_GUI_SCREEN* owner = OwnerScreen();
    return owner != nullptr ? owner->TextStyle(index) : nullptr;
}

SYS_COLOUR_RECORD* SYS_GUI_PANEL::ColourRecord(uint32_t index) const
{
    SYS_GUI_SCREEN* owner = OwnerScreen();
    return owner != nullptr ? owner->ColourRecord(index) : nullptr;
}

SYS_GUI_SCREEN* SYS_GUI_PANEL::OwnerScreen() const
{
    // Only the topmost panel's screen counts here; one set on a panel further down is passed over.
    const SYS_GUI_PANEL* top = this;
    while (top->parent != nullptr) top = top->parent;
    return top->screen;
}

std::vector<SYS_GUI_CONTROL*> SYS_GUI_PANEL::Controls() { return PointersOf<SYS_GUI_CONTROL>(controls); }

std::vector<SYS_GUI_PANEL*> SYS_GUI_PANEL::Panels() { return PointersOf<SYS_GUI_PANEL>(panels); }

bool SYS_GUI_PANEL::Holds(const SYS_GUI_CONTROL* control)
{
    // Looks at direct children only. A capture held in a sub-panel is found when HandleInput
    // reaches that sub-panel.
    for (const SYS_GUI_CONTROL* child : Controls()) {
        if (child == control) return true;
    }
    return false;
}

int SYS_GUI_PANEL::HandleInput(SYS_MOUSE* mouse, SYS_KEYBOARD* keyboard)
{
    if (mouse == nullptr) return 0;
    Pass pass{OwnerScreen(), *mouse, keyboard, CurrentModifiers(keyboard), SYS_GuiChangeCount()};

    // While a control elsewhere holds the capture, none of this panel's controls gets input.
    SYS_GUI_CONTROL* captured = pass.screen != nullptr ? pass.screen->captured : nullptr;
    if (captured != nullptr && Holds(captured)) return DispatchCapture(pass, *captured);
    if (captured == nullptr) {
        for (SYS_GUI_CONTROL* control : Controls()) {
            // A result of 1 also means that something was deleted, so the rest of the copied
            // pointers are not used.
            if (DispatchControl(pass, *control)) return 1;
        }
    }

    // Runs when no control ended the pass, and may itself delete panels, hence the check before
    // the sub-panels are listed.
    Update();
    if (pass.Changed()) return 1;
    const std::vector<SYS_GUI_PANEL*> subs = Panels();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if ((*it)->HandleInput(mouse, keyboard) || pass.Changed()) return 1;
    }
    return 0;
}

int SYS_GUI_PANEL::Send(Pass& pass, const SYS_GUI_CONTROL& control, uint32_t code, uint32_t modifiers)
{
    const int handled = HandleEvent(control.id, code, modifiers);
    // After a result of 1 the control may no longer exist, so callers return without touching it.
    return handled || pass.Changed() ? 1 : 0;
}

int SYS_GUI_PANEL::DispatchCapture(Pass& pass, SYS_GUI_CONTROL& captured)
{
    // Letting go anywhere counts as a click, even off the control. Flags and capture are cleared
    // before Send, because the handler may delete the control.
    if (pass.mouse.left == 0) {
        ClearFlags(captured, SYS_CTRL_LEFT_DOWN | SYS_CTRL_RIGHT_DOWN);
        pass.screen->captured = nullptr;
        Send(pass, captured, SYS_GUI_EVENT_CLICK, pass.modifiers);
        return 1;
    }
    captured.Drag(pass.mouse.x, pass.mouse.y);
    return 1;
}

int SYS_GUI_PANEL::DispatchControl(Pass& pass, SYS_GUI_CONTROL& control)
{
    const int32_t x = pass.mouse.x;
    const int32_t y = pass.mouse.y;
    if (control.flags & (SYS_CTRL_NO_INPUT | SYS_CTRL_DISABLED)) {
        // Controls that take no input, or are disabled, still show their hint under the mouse.
        if (control.hint != -1 && pass.screen != nullptr && control.HitTest(x, y))
            pass.screen->SetHint(control.hint);
        return 0;
    }
    if (pass.keyboard != nullptr) {
        bool skip_mouse = false;
        if (DispatchHotKey(pass, control, skip_mouse)) return 1;
        if (skip_mouse) return 0;
    }
    if (!control.HitTest(x, y)) {
        // A press is forgotten when the mouse leaves.
        constexpr uint16_t kOverOrPressed =
            SYS_CTRL_HOVER | SYS_CTRL_LEFT_DOWN | SYS_CTRL_RIGHT_DOWN | SYS_CTRL_MIDDLE_DOWN;
        if (control.flags & kOverOrPressed) {
            ClearFlags(control, kOverOrPressed);
            MarkDirty(control);
        }
        // LEAVE goes out only after a HOVER was sent. The flag is cleared first, as the control
        // may be gone after Send.
        if (control.flags & SYS_CTRL_HOVER_SENT) {
            ClearFlags(control, SYS_CTRL_HOVER_SENT);
            if (Send(pass, control, SYS_GUI_EVENT_LEAVE, pass.modifiers)) return 1;
        }
        return 0;
    }
    if (control.hint != -1 && pass.screen != nullptr) pass.screen->SetHint(control.hint);
    if ((control.flags & SYS_CTRL_HOVER) == 0) {
        SetFlags(control, SYS_CTRL_HOVER);
        MarkDirty(control);
    }
    if (DispatchLeft(pass, control)) return 1;
    if (DispatchOther(pass, control, pass.mouse.right, SYS_CTRL_RIGHT_DOWN, SYS_GUI_EVENT_RIGHT_CLICK)) return 1;
    // HOVER is sent again in each pass that gets here, not just on entry.
    if (control.flags & SYS_CTRL_NOTIFY_HOVER) {
        SetFlags(control, SYS_CTRL_HOVER_SENT);
        if (Send(pass, control, SYS_GUI_EVENT_HOVER, pass.modifiers)) return 1;
    }
    return DispatchOther(pass, control, pass.mouse.middle, SYS_CTRL_MIDDLE_DOWN, SYS_GUI_EVENT_MIDDLE_CLICK);
}

int SYS_GUI_PANEL::DispatchHotKey(Pass& pass, SYS_GUI_CONTROL& control, bool& skip_mouse)
{
    constexpr uint16_t kDrawnPressed = SYS_CTRL_HOTKEY_DOWN | SYS_CTRL_LEFT_DOWN | SYS_CTRL_RIGHT_DOWN;
    SYS_KEYBOARD& keyboard = *pass.keyboard;
    // While the key is held the control ignores the mouse, but the pass goes on to other controls.
    // On release the event carries the modifiers noted at the press, so letting go of Ctrl just
    // before the key still counts as Ctrl. With HOTKEY_ON_PRESS the event has already gone out.
    if (control.flags & SYS_CTRL_HOTKEY_DOWN) {
        skip_mouse = true;
        if (keyboard.IsDown(control.hotKey)) return 0;
        ClearFlags(control, kDrawnPressed);
        MarkDirty(control);
        if (control.flags & SYS_CTRL_HOTKEY_ON_PRESS) return 0;
        return Send(pass, control, SYS_GUI_EVENT_HOTKEY, ModifiersAtPress(keyboard));
    }
    if (control.hotKey == 0 || !keyboard.IsDown(control.hotKey)) return 0;
    SetFlags(control, kDrawnPressed);
    MarkDirty(control);
    if (control.flags & SYS_CTRL_HOTKEY_ON_PRESS) Send(pass, control, SYS_GUI_EVENT_HOTKEY, pass.modifiers);
    // Ends the pass whether or not the event was handled, without touching the control again.
    return 1;
}

int SYS_GUI_PANEL::DispatchLeft(Pass& pass, SYS_GUI_CONTROL& control)
{
    if (pass.mouse.left == 0) {
        // LEFT_DOWN is still set only if the mouse has not left since the press, so pressing,
        // moving off and returning with the button up gives no click.
        if ((control.flags & SYS_CTRL_LEFT_DOWN) == 0) return 0;
        ClearFlags(control, SYS_CTRL_LEFT_DOWN);
        MarkDirty(control);
        return Send(pass, control, SYS_GUI_EVENT_CLICK, pass.modifiers);
    }
    if ((control.flags & SYS_CTRL_REPEAT_LEFT) == 0) {
        if ((control.flags & SYS_CTRL_LEFT_DOWN) == 0) {
            SetFlags(control, SYS_CTRL_LEFT_DOWN);
            MarkDirty(control);
            TakeLeftPress(pass.mouse);
        }
        return 0;
    }
    MarkDirty(control);
    // From here on DispatchCapture serves the control: Drag while the button is held, one click
    // when it is released.
    if ((control.flags & SYS_CTRL_CAPTURE) && pass.screen != nullptr) {
        pass.screen->captured = &control;
        SetFlags(control, SYS_CTRL_LEFT_DOWN);
        TakeLeftPress(pass.mouse);
        return 1;
    }
    // Calls HandleEvent directly because Send would mix "handled" with "something was deleted",
    // and only a handled click may use up the press. Without capture this repeats in each pass
    // with the button down.
    const int handled = HandleEvent(control.id, SYS_GUI_EVENT_CLICK, pass.modifiers);
    if (handled) TakeLeftPress(pass.mouse);
    return handled || pass.Changed() ? 1 : 0;
}

int SYS_GUI_PANEL::DispatchOther(Pass& pass, SYS_GUI_CONTROL& control, uint32_t button, uint16_t down_flag,
                                 uint32_t code)
{
    // Serves the right and middle buttons alike, each with its own flag and event code. Unlike the
    // left button, the press is not used up, so later controls in the pass see it too.
    if (button == 0) {
        if ((control.flags & down_flag) == 0) return 0;
        ClearFlags(control, down_flag);
        MarkDirty(control);
        return Send(pass, control, code, pass.modifiers);
    }
    if ((control.flags & SYS_CTRL_REPEAT_OTHER) == 0) {
        if ((control.flags & down_flag) == 0) {
            SetFlags(control, down_flag);
            MarkDirty(control);
        }
        return 0;
    }
    MarkDirty(control);
    return Send(pass, control, code, pass.modifiers);
}
