/*
 * Turns hot key events into edits of a text buffer and mirrors the result in a label. The
 * constructor adds the label and one zone per key; HandleEvent sorts events by zone id and passes
 * them to Insert or EditKey, which change the text and the caret, and Refresh then copies both to
 * the label. The buffer can be missing after a failed allocation or after Close, so the methods
 * test for it or go through Length and Text, which take it as empty.
 */
#include "game/menus/edit_box.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/menus/menu_drawing.h"
#include "game/menus/remap_tables.h"
#include "game/menus/text_label.h"
#include "game/resources/key_translation.h"
#include "platform/input/key_codes.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/gui/sys_gui_zone.h"
#include "sys/sys_font.h"
#include "sys/sys_memory.h"

namespace {

constexpr uint16_t kZoneFlags = SYS_CTRL_REPEAT_LEFT | SYS_CTRL_REPEAT_OTHER | SYS_CTRL_HOTKEY_ON_PRESS;

struct EditKeyZone {
    uint16_t id;
    uint8_t key;
};
constexpr EditKeyZone kEditKeys[] = {
    {EditBox::kEnter, 28},  {EditBox::kBackspace, 14}, {EditBox::kEscape, 1}, {EditBox::kInsert, 210},
    {EditBox::kDelete, 211}, {EditBox::kRight, 205},    {EditBox::kLeft, 203}, {EditBox::kHome, 199},
    {EditBox::kEnd, 207},   {EditBox::kUp, 200},
};

// The zone lies at (2000, 2000), far outside the 800 x 600 menus, so that it answers to its key
// and not to the mouse.
void AddKeyZone(SYS_GUI_PANEL& panel, uint16_t id, uint8_t key)
{
    auto* zone = new (std::nothrow) SYS_GUI_ZONE();
    if (zone == nullptr) return;
    zone->Init(SYS_RECT::FromSize(2000, 2000, 10, 10), id, key);
    zone->flags |= kZoneFlags;
    panel.AddControl(zone);
}

}  // namespace

EditBox::EditBox(const SYS_RECT& area, uint8_t style, uint16_t max_length, uint16_t command_id,
                 const uint8_t* background_table, const uint8_t* caret_table, bool password)
    : maxLength_(max_length), commandId_(command_id), password_(password), width_(area.Width())
{
    Init(area.left, area.top, area.right, area.bottom, 0);
    label_ = new (std::nothrow) TextLabel(SYS_RECT::FromSize(0, 0, area.Width(), area.Height()), nullptr, style, 1, 0);
    if (label_ != nullptr) {
        label_->backgroundTable = background_table;
        label_->caretTable = caret_table;
        AddControl(label_);
    }
    for (int k = 0; k < kCharKeys; ++k) AddKeyZone(*this, static_cast<uint16_t>(kFirstCharZone + k), kCharKeyCodes[k]);
    for (const EditKeyZone& z : kEditKeys) AddKeyZone(*this, z.id, z.key);
    Allocate(maxLength_);
    Refresh();
}

EditBox::~EditBox() { FreeBuffer(); }

void EditBox::FreeBuffer()
{
    // The null test lets the destructor run this again after Close.
    if (text_ == nullptr) return;
    // A password must not outlive the box in freed memory.
    volatile char* wipe = text_;
    // Volatile writes keep the compiler from dropping a wipe of memory that is about to be freed.
    // The loop relies on maxLength_ still being the size of this buffer.
    for (uint32_t i = 0; i < maxLength_; ++i) wipe[i] = 0;
    SYS_MemFree(text_);
    text_ = nullptr;
}

bool EditBox::Allocate(uint16_t max_length)
{
    if (max_length == 0) return false;
    auto* buffer = static_cast<char*>(SYS_MemAlloc(max_length));
    if (buffer == nullptr) return false;
    std::memset(buffer, 0, max_length);
    // The old buffer goes only once the new one exists, so a failed allocation keeps the old text,
    // and before maxLength_ changes, because the wipe needs the old size.
    FreeBuffer();
    text_ = buffer;
    maxLength_ = max_length;
    return true;
}

size_t EditBox::Length() const { return text_ ? std::strlen(text_) : 0; }

void EditBox::Close()
{
    FreeBuffer();
    MenuPanel::Close();
    // With no label, Insert and Refresh do nothing from here on.
    label_ = nullptr;
    caret_ = 0;
}

// Puts the caret at the start and does not check the width, unlike Insert. The text must not point
// into this box's own buffer, which Allocate frees before the copy.
void EditBox::SetText(const char* text)
{
    caret_ = 0;
    if (text == nullptr) {
        if (text_ != nullptr) std::memset(text_, 0, maxLength_);
        Refresh();
        return;
    }
    const size_t needed = std::strlen(text) + 1;
    // The maximum may grow but never shrinks: a box of 20 given 30 characters becomes 31, and a
    // text of 70000 is cut to 65534 characters plus the terminator.
    const uint32_t maximum = std::max<uint32_t>(maxLength_, static_cast<uint32_t>(std::min<size_t>(needed, kLargestMaximum)));
    if (Allocate(static_cast<uint16_t>(maximum))) {
        std::strncpy(text_, text, maxLength_ - 1);
        text_[maxLength_ - 1] = 0;
    }
    Refresh();
}

void EditBox::CaretToEnd()
{
    caret_ = static_cast<uint16_t>(Length());
    Refresh();
}

void EditBox::Remember()
{
    // An empty entry does not replace the one remembered before.
    if (password_ || Length() == 0) return;
    remembered_.assign(text_, std::min(Length(), kRememberedSize - 1));
}

// Up to the end of the text, which is at most the maximum less one.
void EditBox::CaretRight()
{
    if (caret_ + 1 < maxLength_ && caret_ < Length()) ++caret_;
}

void EditBox::Insert(uint8_t character)
{
    if (text_ == nullptr || label_ == nullptr) return;
    const SYS_TEXT_STYLE* s = label_->Style();
    const SYS_FONT* font = s ? s->font : nullptr;
    if (character != ' ' && (font == nullptr || font->Glyph(character) == nullptr)) return;
    // A full box takes nothing: the character would push the last one out.
    if (caret_ >= maxLength_ || Length() + 1 >= maxLength_) return;
    // The change is tried on a copy and reaches the buffer only if it fits the width; a password
    // is measured as the stars it is shown as.
    std::string next(text_, Length());
    next.insert(std::min<size_t>(caret_, next.size()), 1, static_cast<char>(character));
    if (next.size() > size_t{maxLength_} - 1) next.resize(size_t{maxLength_} - 1);
    const std::string measured = password_ ? std::string(next.size(), '*') : next;
    if (font == nullptr || font->TextWidth(measured.c_str(), 0, false) <= width_) {
        std::memcpy(text_, next.c_str(), next.size() + 1);
    }
    CaretRight();
}

void EditBox::EditKey(uint16_t control_id)
{
    const size_t length = Length();
    switch (control_id) {
    case kBackspace:
        if (caret_ > 0 && caret_ <= length) {
            // Moves the tail with its terminator. In "abcd" with the caret at 2, three bytes move
            // from 2 to 1, giving "acd" and caret 1.
            std::memmove(text_ + caret_ - 1, text_ + caret_, length - caret_ + 1);
            --caret_;
        }
        break;
    case kDelete:
        if (caret_ < length) std::memmove(text_ + caret_, text_ + caret_ + 1, length - caret_);
        break;
    case kLeft:
        if (caret_ > 0) --caret_;
        break;
    case kRight: CaretRight(); break;
    case kHome: caret_ = 0; break;
    case kEnd: caret_ = static_cast<uint16_t>(length); break;
    case kUp:
        if (!remembered_.empty()) {
            // Copied before the clear, which would empty the string. An entry can be recalled
            // once, until Remember stores another.
            const std::string recalled = remembered_;
            remembered_.clear();
            SetText(recalled.c_str());
        }
        break;
    default: break;
    }
}

int EditBox::HandleEvent(uint16_t control_id, uint32_t code, uint32_t modifiers)
{
    if (code != SYS_GUI_EVENT_HOTKEY) return MenuPanel::HandleEvent(control_id, code, modifiers);
    if (control_id >= kFirstCharZone && control_id < kFirstCharZone + kCharKeys) {
        // Zone ids run parallel to kCharKeyCodes, so the id less kFirstCharZone finds the key.
        Insert(TranslateKey(modifiers, kCharKeyCodes[control_id - kFirstCharZone]));
    } else if (control_id == kEnter || control_id == kEscape) {
        Refresh();
        // Both keys lie inside the kEnter..kUp range, so they must be caught before the test for
        // that range below.
        return MenuPanel::HandleEvent(commandId_, code, modifiers);
    } else if (control_id >= kEnter && control_id <= kUp) {
        // EditKey has no case for kInsert, so that key is taken without effect.
        if (text_ != nullptr) EditKey(control_id);
    } else {
        return MenuPanel::HandleEvent(control_id, code, modifiers);
    }
    Refresh();
    return 1;
}

void EditBox::Refresh()
{
    if (label_ == nullptr) return;
    // One star stands for one character, so the caret position holds for the stars as well.
    const std::string shown = password_ ? std::string(Length(), '*') : std::string(Text());
    label_->SetText(shown.c_str());
    label_->SetCaret(caret_);
}
