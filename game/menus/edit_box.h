#pragma once
// One-line text entry of the menus and the in-game chat: character keys act as they go
// down, through zones with hot keys; Enter and Escape report the box's own id to its
// owner. The box never holds more than its maximum length less one characters, and typing
// never makes its text wider than the box. In password mode it shows "*" per character,
// remembers nothing and wipes its buffer before it lets it go.

#include <cstdint>
#include <string>

#include "game/menus/menu_panel.h"

class TextLabel;

class EditBox : public MenuPanel {
public:
    static constexpr uint16_t kFirstCharZone = 50000;
    static constexpr uint16_t kEnter = 50100, kBackspace = 50101, kEscape = 50102, kInsert = 50103,
                              kDelete = 50104, kLeft = 50105, kRight = 50106, kHome = 50107, kEnd = 50108,
                              kUp = 50109;
    static constexpr int kCharKeys = 48;
    static constexpr uint8_t kCharKeyCodes[kCharKeys] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 43,
                                                         53, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                                         30, 31, 32, 33, 34, 35, 36, 37, 38, 44, 45, 46,
                                                         47, 48, 49, 50, 51, 52, 39, 40, 26, 27, 41, 57};
    static constexpr size_t kRememberedSize = 2000;
    static constexpr uint32_t kLargestMaximum = 65535;

    // Null tables: the page's row 0 and row 4.
    EditBox(const SYS_RECT& area, uint8_t style, uint16_t max_length, uint16_t command_id,
            const uint8_t* background_table, const uint8_t* caret_table, bool password = false);
    ~EditBox() override;
    int HandleEvent(uint16_t control_id, uint32_t code, uint32_t modifiers) override;
    void Close() override;

    void SetText(const char* text);
    const char* Text() const { return text_ ? text_ : ""; }
    void CaretToEnd();
    void Remember();
    void Insert(uint8_t character);

    uint16_t MaxLength() const { return maxLength_; }
    uint16_t Caret() const { return caret_; }
    bool Password() const { return password_; }
    const std::string& Remembered() const { return remembered_; }
    TextLabel* Label() const { return label_; }

private:
    void Refresh();
    void FreeBuffer();
    bool Allocate(uint16_t max_length);
    size_t Length() const;
    void CaretRight();
    void EditKey(uint16_t control_id);

    char* text_ = nullptr;  // maxLength_ bytes
    uint16_t maxLength_;
    uint16_t caret_ = 0;
    TextLabel* label_ = nullptr;
    uint16_t commandId_;
    bool password_;
    std::string remembered_;
    int32_t width_;
};
