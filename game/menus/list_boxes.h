/*
 * Keeps the items, selection and scroll position of two menu lists, and hands the rows in view to
 * a child control for drawing. ListState holds the positions; items_ holds the full contents, so a
 * list can be longer than its view. Callers give an item a 16-bit key of their own and get it back
 * through SelectedKey, so a key need not equal a row position. Both lists derive from MenuPanel
 * and so paint no background themselves.
 */
#pragma once
// Scrolling lists of the menus: RecordListBox (records with icons, shown by a RowView: the
// online rooms, games and users) and StringListBox (strings with keyboard navigation, shown
// by a TextLabel: the map list). Counts stop at 65534; 65535 is "none".

#include <cstdint>
#include <vector>

#include "game/menus/menu_panel.h"
#include "sys/gui/sys_gui_control.h"
#include <memory>
#include <string>

class BitmapButton;
class MenuButton;
class SYS_BITMAP;
class SYS_GUI_FRAME_BOX;
class TextLabel;

// With at most 65534 items the last index is 65533, so 65535 can't be mistaken for an item.
inline constexpr uint16_t kListNone = 65535;
inline constexpr uint16_t kListMaxItems = 65534;

// A default record is an empty row: no name, and -1 for both icons and the number.
struct RowRecord {
    // The terminator is included, which leaves 299 characters.
    char name[300] = {};
    int32_t leftIcon = -1;
    int32_t rightIcon = -1;
    int32_t number = -1;  // below 0: none
    uint32_t flags = 0;
};

class RowView : public SYS_GUI_CONTROL {
public:
    RowView(const SYS_RECT& area, uint8_t style, uint16_t rows, const SYS_BITMAP* icons);
    void Draw(SYS_SURFACE& surface) override;
    // Null empties the row; rows past the view are ignored.
    void SetRow(uint16_t row, const RowRecord* record);
    // Null past the view. The pointer leads into rows_, so copy the record if it must outlast a
    // change of the row.
    const RowRecord* Row(uint16_t row) const { return row < rows_.size() ? &rows_[row] : nullptr; }
    uint16_t RowCount() const { return static_cast<uint16_t>(rows_.size()); }

    const uint8_t* backgroundTable = nullptr;

private:
    std::vector<RowRecord> rows_;
    const SYS_BITMAP* icons_;  // not owned
};

// What both lists share: the scroll state and the arrow and row ids.
struct ListState {
    // These ids sit above the small ones the pages use. kFirstRow has to stay the highest: from
    // 64006 up to 65535 there is room for 1530 ids.
    static constexpr uint16_t kUpKey = 64000, kDownKey = 64001, kPageUpKey = 64002, kPageDownKey = 64003;
    static constexpr uint16_t kUpArrow = 64004, kDownArrow = 64005, kFirstRow = 64006;

    uint16_t top = 0;
    uint16_t selected = 0;
    uint16_t visible = 0;
    uint16_t count = 0;
};

class RecordListBox : public MenuPanel {
public:
    RecordListBox(const SYS_RECT& area, uint16_t id, uint8_t style, const SYS_BITMAP* up, const SYS_BITMAP* down,
                  const SYS_BITMAP* icons);
    ~RecordListBox() override;
    void Update() override;
    int HandleEvent(uint16_t control_id, uint32_t code, uint32_t modifiers) override;
    void Close() override;

    int Add(uint16_t key, int32_t left_icon, const char* name, int32_t right_icon, int32_t number, uint32_t flags);
    void Clear();
    void Refresh();
    void SetTop(uint16_t n);
    void SetSelected(uint16_t n);
    uint16_t SelectedKey();
    const RowRecord* SelectedRecord();
    int RememberSelection();
    void RestoreSelection();

    const ListState& State() const { return state_; }
    RowView* View() const { return view_; }

private:
    struct Item {
        uint16_t key;
        // Held by pointer, so that a record of over 300 bytes keeps its address when items_ grows.
        std::unique_ptr<RowRecord> record;
    };

    uint8_t style_;
    ListState state_;
    std::vector<Item> items_;
    RowView* view_ = nullptr;
    SYS_GUI_FRAME_BOX* thumb_ = nullptr;
    uint32_t buildPending_ = 1;
    // Kept outside items_, because callers Clear and refill the list between RememberSelection and
    // RestoreSelection. It has the size of RowRecord::name; change both together.
    char remembered_[300] = {};
    int32_t width_;
    int32_t height_;
};

class StringListBox : public MenuPanel {
public:
    StringListBox(const SYS_RECT& area, uint16_t id, uint8_t style, const uint8_t* background_table);
    ~StringListBox() override;
    void Update() override;
    int HandleEvent(uint16_t control_id, uint32_t code, uint32_t modifiers) override;
    void Close() override;

    int Add(uint16_t key, const char* text);
    void Clear();
    void Refresh();
    void SetSelected(uint16_t n);
    uint16_t SelectedKey();

    const ListState& State() const { return state_; }
    TextLabel* Body() const { return body_; }

private:
    struct Item {
        uint16_t key;
        std::string text;
    };
    int LineHeight() const;
    int Report(uint32_t modifiers);

    uint16_t id_;
    uint8_t style_;
    ListState state_;
    std::vector<Item> items_;
    TextLabel* body_ = nullptr;
    SYS_GUI_FRAME_BOX* thumb_ = nullptr;
    uint32_t buildPending_ = 1;
    int32_t width_;
    int32_t height_;
};
