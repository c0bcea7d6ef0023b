/*
 * Implements two scrolling menu lists, one of records with icons and numbers and one of plain text
 * lines, and the view that paints the records. Each list keeps its items beside a ListState with
 * count, top row and selection; HandleEvent changes that state and Refresh carries it to the
 * visible rows and the thumb frame. Row zones and thumb are created by the first Update, not by
 * the constructors. The text list passes a selection made by the user on to its owner under its
 * own id, while the record list just redraws itself and waits to be asked.
 */
#include "game/menus/list_boxes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "game/menus/menu_buttons.h"
#include "game/menus/menu_drawing.h"
#include "game/menus/remap_tables.h"
#include "game/menus/text_label.h"
#include "sys/gui/sys_gui_box.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/gui/sys_gui_zone.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_font.h"

namespace {

// The arrows are 20 pixels wide and start 21 from the right edge. In a box of width 300 the rows
// cover 0 to 278 and the arrows 279 to 298, with one column left free.
constexpr int kArrowWidth = 21;
constexpr int kRecordRowHeight = 16;
constexpr int kIconWidth = 28;
constexpr int kIconHeight = 14;

// A hot key counts as a click, so keys and mouse go through the same cases in both HandleEvent
// methods.
bool Acts(uint32_t code) { return code == SYS_GUI_EVENT_CLICK || code == SYS_GUI_EVENT_HOTKEY; }

// Accepts the null of a failed allocation and returns it unchanged, so the caller can add and keep
// a control in one step and test it later.
template <typename T>
T* Added(SYS_GUI_PANEL& panel, T* control)
{
    if (control != nullptr) panel.AddControl(control);
    return control;
}

void AddZone(SYS_GUI_PANEL& panel, const SYS_RECT& area, uint16_t id, uint8_t hot_key)
{
    auto* zone = new (std::nothrow) SYS_GUI_ZONE();
    if (zone == nullptr) return;
    zone->Init(area, id, hot_key);
    panel.AddControl(zone);
}

// Falls back to colour 0 when the panel has no such style.
uint16_t ThumbColour(const SYS_GUI_PANEL& panel, uint8_t style)
{
    const SYS_TEXT_STYLE* s = panel.TextStyle(style);
    return s ? s->text : 0;
}

}  // namespace

RowView::RowView(const SYS_RECT& area, uint8_t style_index, uint16_t rows, const SYS_BITMAP* icons)
    : rows_(rows), icons_(icons)
{
    Init(area, 0, style_index, -1);
    // The view lies under the row zones of its list, which are the controls meant to receive the
    // clicks.
    flags |= SYS_CTRL_NO_INPUT;
}

// Copies the record, so the view keeps no pointer into the list's items. A null record blanks the
// row, because Draw skips rows with an empty name.
void RowView::SetRow(uint16_t row, const RowRecord* record)
{
    if (row >= rows_.size()) return;
    rows_[row] = record ? *record : RowRecord{};
    rows_[row].name[sizeof rows_[row].name - 1] = 0;
    Invalidate();
}

void RowView::Draw(SYS_SURFACE& surface)
{
    // The background has to be restored first: the remap below changes the pixels already there,
    // and without fresh ones each redraw would apply the table once more.
    RepaintUnder(*this, surface);
    SYS_SURFACE area = SubSurface(surface);
    if (area.bits == nullptr) return;
    if (backgroundTable != nullptr) area.RemapRect(SYS_RECT::FromSize(0, 0, area.width, area.height), backgroundTable);
    const SYS_TEXT_STYLE* s = Style();
    if (s == nullptr || s->font == nullptr) return;
    const int line = s->font->LineHeight();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const RowRecord& row = rows_[i];
        // An empty name marks an unused row, so its icons and number are left out too.
        if (row.name[0] == 0) continue;
        const int y = static_cast<int>(i) * line;
        bool icon_drawn = false;
        if (row.leftIcon >= 0) {
            // Set before the bitmap is checked, so a row that names an icon keeps its text
            // indented to 30 even if the icon cannot be drawn.
            icon_drawn = true;
            const int64_t band = int64_t{row.leftIcon} * kIconHeight;
            if (icons_ != nullptr && icons_->HasPixels() && band + kIconHeight <= icons_->height &&
                icons_->width >= kIconWidth) {
                SYS_BITMAP piece;
                piece.Create(kIconWidth, kIconHeight, nullptr);
                if (piece.GrabFromBitmap(*icons_, 0, static_cast<int>(band))) piece.DrawOpaque(area, 0, y);
                piece.Free();
            }
        }
        char text[340];
        // A negative number means none; otherwise a name "Alpha" with 4 is shown as "Alpha [4]".
        // Longer text is cut to the buffer.
        if (row.number >= 0)
            std::snprintf(text, sizeof text, "%s [%d]", row.name, row.number);
        else
            std::snprintf(text, sizeof text, "%s", row.name);
        s->font->DrawPlain(area, icon_drawn ? 30 : 2, y, text);
        if (row.rightIcon >= 0 && icons_ != nullptr) {
            const int64_t band = int64_t{row.rightIcon} * kIconHeight;
            if (icons_->HasPixels() && band + kIconHeight <= icons_->height && icons_->width >= kIconWidth) {
                SYS_BITMAP piece;
                piece.Create(kIconWidth, kIconHeight, nullptr);
                if (piece.GrabFromBitmap(*icons_, 0, static_cast<int>(band)))
                    piece.DrawOpaque(area, rect.Width() - 30, y);
                piece.Free();
            }
        }
    }
}

// Creates the arrows and the row view; the rest waits for Update. The list id is not used, as this
// list sends no event of its own.
RecordListBox::RecordListBox(const SYS_RECT& area, uint16_t /*list_id*/, uint8_t style, const SYS_BITMAP* up,
                             const SYS_BITMAP* down, const SYS_BITMAP* icons)
    : style_(style), width_(area.Width()), height_(area.Height())
{
    Init(area.left, area.top, area.right, area.bottom, 0);
    const int w = width_;
    const int h = height_;
    Added(*this, new (std::nothrow) BitmapButton(SYS_RECT::FromSize(w - kArrowWidth, 0, 20, h / 2),
                                                 ListState::kUpArrow, up, style, 0));
    Added(*this, new (std::nothrow) BitmapButton(SYS_RECT::FromSize(w - kArrowWidth, h / 2, 20, h / 2),
                                                 ListState::kDownArrow, down, style, 0));
    // Only whole rows count: a height of 200 gives 12 rows and leaves 8 pixels over.
    state_.visible = static_cast<uint16_t>(h / kRecordRowHeight);
    view_ = Added(*this, new (std::nothrow) RowView(SYS_RECT::FromSize(0, 0, w - kArrowWidth, h), style,
                                                     state_.visible, icons));
    if (view_ != nullptr) view_->backgroundTable = MenuRemap(kRemapDarken);
}

RecordListBox::~RecordListBox() { items_.clear(); }

// Runs its body once, as buildPending_ is cleared at the end. Each visible row gets a zone whose
// id is kFirstRow plus its position on screen, not its item number, so the zones can stay when the
// list scrolls.
void RecordListBox::Update()
{
    if (!buildPending_) return;
    for (uint16_t i = 0; i < state_.visible; ++i)
        AddZone(*this, SYS_RECT::FromSize(0, kRecordRowHeight * i, width_ - kArrowWidth, kRecordRowHeight),
                static_cast<uint16_t>(ListState::kFirstRow + i), 0);
    thumb_ = new (std::nothrow) SYS_GUI_FRAME_BOX();
    if (thumb_ != nullptr) {
        thumb_->Init(SYS_RECT::FromSize(0, 0, width_ - kArrowWidth, kRecordRowHeight), ThumbColour(*this, style_));
        thumb_->style = style_;
        AddControl(thumb_);
    }
    buildPending_ = 0;
    Refresh();
}

// Returns 0 when the list is full or memory for the record runs out. The screen is not updated
// here, so the caller has to call Refresh after adding its rows.
int RecordListBox::Add(uint16_t key, int32_t left_icon, const char* name, int32_t right_icon, int32_t number,
                       uint32_t row_flags)
{
    if (state_.count >= kListMaxItems) return 0;
    std::unique_ptr<RowRecord> record(new (std::nothrow) RowRecord());
    if (!record) return 0;
    std::snprintf(record->name, sizeof record->name, "%s", name ? name : "");
    record->leftIcon = left_icon;
    record->rightIcon = right_icon;
    record->number = number;
    record->flags = row_flags;
    items_.push_back({key, std::move(record)});
    ++state_.count;
    return 1;
}

void RecordListBox::Clear()
{
    items_.clear();
    state_.count = state_.top = state_.selected = 0;
    Refresh();
}

void RecordListBox::Refresh()
{
    if (view_ == nullptr) return;
    for (uint16_t r = 0; r < state_.visible; ++r) {
        // Rows beyond the last item receive null and are blanked, which removes what stood there
        // before.
        const size_t j = size_t{state_.top} + r;
        view_->SetRow(r, j < items_.size() ? items_[j].record.get() : nullptr);
    }
    if (thumb_ != nullptr && state_.visible > 0) {
        // A selection outside the window keeps the thumb on the nearest edge row: with top 5 and
        // selection 2 the difference of -3 becomes row 0.
        const int row = std::clamp(int{state_.selected} - int{state_.top}, 0, state_.visible - 1);
        thumb_->rect = SYS_RECT::FromSize(0, kRecordRowHeight * row, width_ - kArrowWidth, kRecordRowHeight);
        thumb_->Invalidate();
        // What the thumb left behind is drawn again under it.
        view_->Invalidate();
    }
}

// A value past the last item is ignored, so an empty list accepts none. The new top shows after
// the next Refresh.
void RecordListBox::SetTop(uint16_t n)
{
    if (n < state_.count) state_.top = n;
}

// Takes any number; one past the end makes SelectedKey return kListNone and SelectedRecord null.
void RecordListBox::SetSelected(uint16_t n)
{
    state_.selected = n;
    Refresh();
}

uint16_t RecordListBox::SelectedKey()
{
    if (state_.selected >= items_.size()) return kListNone;
    return items_[state_.selected].key;
}

const RowRecord* RecordListBox::SelectedRecord()
{
    return state_.selected < items_.size() ? items_[state_.selected].record.get() : nullptr;
}

// Keeps the name rather than the position, so that RestoreSelection can find the entry after the
// list was filled anew. With nothing selected the earlier name is kept.
int RecordListBox::RememberSelection()
{
    const RowRecord* record = SelectedRecord();
    if (record == nullptr) return 0;
    std::snprintf(remembered_, sizeof remembered_, "%s", record->name);
    return 1;
}

void RecordListBox::RestoreSelection()
{
    for (size_t i = 0; i < items_.size(); ++i) {
        // Case is ignored and the first match wins; with no match, selection and scroll position
        // stay as they are.
        if (strcasecmp(items_[i].record->name, remembered_) != 0) continue;
        state_.selected = static_cast<uint16_t>(i);
        if (state_.selected < state_.top) state_.top = state_.selected;
        else if (state_.selected > state_.top + state_.visible) state_.top = static_cast<uint16_t>(state_.selected - 1);
        Refresh();
        return;
    }
}

int RecordListBox::HandleEvent(uint16_t control_id, uint32_t code, uint32_t modifiers)
{
    if (!Acts(code)) return MenuPanel::HandleEvent(control_id, code, modifiers);
    ListState& s = state_;
    if (control_id >= ListState::kFirstRow && control_id < ListState::kFirstRow + s.visible) {
        const uint32_t n = uint32_t{s.top} + (control_id - ListState::kFirstRow);
        // A click on a blank row below the last item leaves the selection alone.
        if (n < s.count) s.selected = static_cast<uint16_t>(n);
    } else if (control_id == ListState::kUpArrow) {
        if (s.top > 0) {
            --s.top;
            // Scrolling up drags the selection along at the lower edge: with 10 rows and top going
            // from 4 to 3, the last visible item is 12, so a selection of 13 becomes 12.
            if (s.visible > 0 && s.selected > s.top + s.visible - 1) s.selected = static_cast<uint16_t>(s.top + s.visible - 1);
        }
    } else if (control_id == ListState::kDownArrow) {
        // Scrolling goes on until the last item stands in the top row.
        if (s.top + 1 < s.count) {
            ++s.top;
            if (s.selected < s.top) s.selected = s.top;
        }
    } else {
        return MenuPanel::HandleEvent(control_id, code, modifiers);
    }
    Refresh();
    return 1;
}

void RecordListBox::Close()
{
    items_.clear();
    MenuPanel::Close();
    // These point to controls that were handed to the panel, so they are dropped once the panel
    // has closed.
    view_ = nullptr;
    thumb_ = nullptr;
    state_ = ListState{};
    // With this cleared, a later Update does not build zones and thumb again.
    buildPending_ = 0;
}

StringListBox::StringListBox(const SYS_RECT& area, uint16_t list_id, uint8_t style,
                             const uint8_t* background_table)
    : id_(list_id), style_(style), width_(area.Width()), height_(area.Height())
{
    Init(area.left, area.top, area.right, area.bottom, 0);
    const int w = width_;
    const int h = height_;
    Added(*this, new (std::nothrow) MenuButton(SYS_RECT::FromSize(w - kArrowWidth, 0, 20, 20), ListState::kUpArrow,
                                               "-", style, 0));
    Added(*this, new (std::nothrow) MenuButton(SYS_RECT::FromSize(w - kArrowWidth, h - 20, 20, 20),
                                               ListState::kDownArrow, "+", style, 0));
    // One label shows all visible rows; Refresh gives it their texts as a single string.
    body_ = Added(*this, new (std::nothrow) TextLabel(SYS_RECT::FromSize(0, 0, w - kArrowWidth, h), nullptr, style, 1, 1));
    if (body_ != nullptr) body_->backgroundTable = background_table;
    // These four zones have no size and exist for their hot keys alone, which reach HandleEvent
    // like the arrows do.
    AddZone(*this, SYS_RECT::FromSize(1200, 1200, 0, 0), ListState::kUpKey, 200);
    AddZone(*this, SYS_RECT::FromSize(1200, 1200, 0, 0), ListState::kDownKey, 208);
    AddZone(*this, SYS_RECT::FromSize(1200, 1200, 0, 0), ListState::kPageUpKey, 201);
    AddZone(*this, SYS_RECT::FromSize(1200, 1200, 0, 0), ListState::kPageDownKey, 209);
}

StringListBox::~StringListBox() { items_.clear(); }

// Returns 0 without a style or font, so callers have to test the value before dividing by it.
int StringListBox::LineHeight() const
{
    const SYS_TEXT_STYLE* s = TextStyle(style_);
    return s && s->font ? s->font->LineHeight() : 0;
}

void StringListBox::Update()
{
    const int line = LineHeight();
    // A font without height shows no rows.
    state_.visible = line > 0 ? static_cast<uint16_t>(std::min(height_ / line, 65535)) : 0;
    // The row count above is worked out on each Update, but zones and thumb are created just once,
    // for the number of rows found at that time.
    if (buildPending_) {
        for (uint16_t i = 0; i < state_.visible; ++i)
            AddZone(*this, SYS_RECT::FromSize(0, i * line, width_ - kArrowWidth, line),
                    static_cast<uint16_t>(ListState::kFirstRow + i), 0);
        thumb_ = new (std::nothrow) SYS_GUI_FRAME_BOX();
        if (thumb_ != nullptr) {
            thumb_->Init(SYS_RECT::FromSize(0, 0, width_ - kArrowWidth, std::max(line, 1)), ThumbColour(*this, style_));
            thumb_->style = style_;
            AddControl(thumb_);
        }
        // Must be cleared before Refresh, which does not place the thumb while building is
        // pending.
        buildPending_ = 0;
        Refresh();
    }
}

// Returns 0 when the list is full or memory runs out, and then the count still matches the items.
// Unlike the record list it refreshes after each entry.
int StringListBox::Add(uint16_t key, const char* text)
{
    if (state_.count >= kListMaxItems) return 0;
    try {
        items_.push_back({key, text ? text : ""});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ++state_.count;
    Refresh();
    return 1;
}

void StringListBox::Clear()
{
    items_.clear();
    state_.count = state_.top = state_.selected = 0;
    Refresh();
}

void StringListBox::Refresh()
{
    std::string shown;
    for (uint32_t r = 0; r < state_.visible; ++r) {
        const size_t j = size_t{state_.top} + r;
        if (j >= items_.size()) break;
        // Each row ends with '|', so two items "a" and "b" give "a|b|".
        shown += items_[j].text + "|";
    }
    if (body_ != nullptr) body_->SetText(shown.c_str());
    const int line = LineHeight();
    if (thumb_ != nullptr && !buildPending_ && line > 0) {
        const int row = int{state_.selected} - int{state_.top};
        thumb_->rect = SYS_RECT::FromSize(0, line * row, width_ - kArrowWidth, line);
        // A thumb outside the window is disabled, not moved to the edge as in the record list, and
        // enabled again once the selection is back in view.
        if (row >= 0 && row < state_.visible) thumb_->flags &= static_cast<uint16_t>(~SYS_CTRL_DISABLED);
        else thumb_->flags |= SYS_CTRL_DISABLED;
        thumb_->Invalidate();
    }
}

// Changes the selection without reporting it; an owner that needs to react must do so itself, as
// FrontEnd::FillMapList does.
void StringListBox::SetSelected(uint16_t n)
{
    state_.selected = n;
    Refresh();
}

uint16_t StringListBox::SelectedKey()
{
    if (state_.selected >= items_.size()) return kListNone;
    return items_[state_.selected].key;
}

// The list is redrawn before the owner hears of the click and reads SelectedKey. Calling the base
// method directly keeps id_ from being taken for one of the list's own row or arrow ids.
int StringListBox::Report(uint32_t modifiers)
{
    Refresh();
    MenuPanel::HandleEvent(id_, SYS_GUI_EVENT_CLICK, modifiers);
    return 1;
}

int StringListBox::HandleEvent(uint16_t control_id, uint32_t code, uint32_t modifiers)
{
    if (!Acts(code)) return MenuPanel::HandleEvent(control_id, code, modifiers);
    ListState& s = state_;
    const int visible = s.visible;
    switch (control_id) {
    case ListState::kUpKey:
        if (s.selected == 0) return 1;
        --s.selected;
        if (s.selected < s.top) s.top = s.selected;
        return Report(modifiers);
    case ListState::kDownKey:
        if (s.count == 0 || s.selected + 1 >= s.count) return 1;
        ++s.selected;
        // Scrolls just far enough to make the selection the last visible row: with 8 rows and top
        // 0, moving from 7 to 8 sets top to 1.
        if (visible > 0 && s.selected >= s.top + visible) s.top = static_cast<uint16_t>(s.selected - visible + 1);
        return Report(modifiers);
    case ListState::kPageUpKey:
        if (s.top == 0) return 1;
        // Stops at the first item: from top 5 with 8 rows the result is 0, and a selection of 10
        // is then pulled up to 7. The owner is told only if the selection moved.
        s.top = static_cast<uint16_t>(std::max(0, int{s.top} - visible));
        if (visible > 0 && s.selected >= s.top + visible) {
            s.selected = static_cast<uint16_t>(s.top + visible - 1);
            return Report(modifiers);
        }
        Refresh();
        return 1;
    case ListState::kPageDownKey:
        // Paging ends when the last item is already in view: with 20 items and 8 rows top goes 0,
        // 8, 16 and stays there.
        if (visible == 0 || s.top + visible >= s.count) return 1;
        s.top = static_cast<uint16_t>(s.top + visible);
        if (s.selected < s.top) {
            s.selected = s.top;
            return Report(modifiers);
        }
        Refresh();
        return 1;
    case ListState::kUpArrow:
        if (s.top == 0) return 1;
        --s.top;
        // An item that drops out at the lower edge hands the selection to the new last row, which
        // counts as a change and is reported.
        if (visible > 0 && s.selected >= s.top + visible) {
            s.selected = static_cast<uint16_t>(s.top + visible - 1);
            return Report(modifiers);
        }
        Refresh();
        return 1;
    case ListState::kDownArrow:
        // Unlike paging, the arrow goes on until the last item is in the top row.
        if (s.top + 1 >= s.count) return 1;
        ++s.top;
        if (s.selected < s.top) {
            s.selected = s.top;
            return Report(modifiers);
        }
        Refresh();
        return 1;
    default:
        break;
    }
    if (control_id >= ListState::kFirstRow && control_id < ListState::kFirstRow + visible) {
        const uint32_t n = uint32_t{s.top} + (control_id - ListState::kFirstRow);
        // Blank rows swallow the click; a click on a filled row is reported even if that row was
        // selected before.
        if (n >= s.count) return 1;
        s.selected = static_cast<uint16_t>(n);
        return Report(modifiers);
    }
    return MenuPanel::HandleEvent(control_id, code, modifiers);
}

void StringListBox::Close()
{
    items_.clear();
    MenuPanel::Close();
    // As in the record list, the pointers are dropped after the panel has closed, and the cleared
    // flag below prevents a second build.
    body_ = nullptr;
    thumb_ = nullptr;
    state_ = ListState{};
    buildPending_ = 0;
}
