/*
 * Builds its controls anew for each message: Build deletes the old ones, wraps the text, copies
 * the player names and adds what the message kind calls for. Marks are then kept current by
 * RefreshPlayers, which reads the recipient flags held here and the alliances held by the session.
 * The chat entry is also the screen's modal element while it lives, so ForgetEntry has to run
 * before the entry is deleted or its pointer cleared.
 */
#include "game/play/message_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "game/menus/edit_box.h"
#include "game/play/check_label.h"
#include "game/play/control_drawing.h"
#include "game/play/play_screen.h"
#include "game/play/text_button.h"
#include "game/resources/gui_resources.h"
#include "sys/gui/sys_gui_label.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_font.h"
#include "sys/sys_memory.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"
#include "world/session/lockstep.h"
#include "world/session/message_log.h"

namespace {

constexpr int32_t kMargins[4] = {40, 50, 50, 50};
constexpr uint8_t kTextStyle = 5;
constexpr uint8_t kButtonStyle = 5;
constexpr uint8_t kCheckStyle = 6;
constexpr uint16_t kEntryId = 36;
constexpr uint16_t kFirstRecipientId = 30;
constexpr uint16_t kFirstAllianceId = 37;
constexpr uint16_t kAllianceCommand = 28;
constexpr uint8_t kDeleteKey = 211;
constexpr uint8_t kEscapeKey = 1;
constexpr uint8_t kNoPosition = 254;

// The panel's colour number doubles as the number of a picture record, which just a PlayScreen can
// look up; under another kind of screen there is no picture.
const SYS_BITMAP* Picture(const SYS_GUI_PANEL& panel)
{
    const auto* screen = dynamic_cast<const PlayScreen*>(panel.OwnerScreen());
    return screen ? screen->RecordImage(panel.colour) : nullptr;
}

}  // namespace

MessagePanel::MessagePanel(int resolution) : resolution_(resolution) { Reset(); }

MessagePanel::~MessagePanel() { ForgetEntry(); }

// A resolution outside the table uses row 1, the same fallback as PlayScreen::Sprites.
int32_t MessagePanel::Margin() const { return kMargins[resolution_ >= 0 && resolution_ < 4 ? resolution_ : 1]; }

// Drops the pointers without deleting anything, so the controls must be gone or about to go. The
// recipient flags are left alone: a chat message built again in the same panel keeps its chosen
// recipients.
void MessagePanel::Reset()
{
    backgroundRedraw_ = 0;
    slot_ = kNoSlot;
    kind_ = 0;
    text_ = nullptr;
    goTo_ = nullptr;
    recipientLabels_ = {};
    allianceLabels_ = {};
    entry_ = nullptr;
}

void MessagePanel::ForgetEntry()
{
    // The screen's modal pointer points into this panel's subtree while the entry lives.
    SYS_GUI_SCREEN* screen = OwnerScreen();
    // A modal element that is not this panel's entry is left in place.
    if (screen && entry_ && screen->modal == entry_) screen->modal = nullptr;
}

void MessagePanel::Close()
{
    // Has to come first, while entry_ can still be compared with the modal pointer; Reset clears
    // it.
    ForgetEntry();
    SYS_GUI_PANEL::Close();
    Reset();
}

// Paints the whole picture once for each RedrawAll; later calls do nothing until the flag is set
// again.
void MessagePanel::PaintBackground(SYS_SURFACE& surface)
{
    if (!backgroundRedraw_) return;
    if (const SYS_BITMAP* image = Picture(*this)) image->DrawOpaque(surface, rect.left, rect.top);
    backgroundRedraw_ = 0;
}

void MessagePanel::PaintBackgroundRect(SYS_SURFACE& surface, const SYS_RECT& area, uint8_t)
{
    if (const SYS_BITMAP* image = Picture(*this)) ControlDrawing::PictureArea(surface, *image, rect, area);
}

void MessagePanel::RedrawAll()
{
    backgroundRedraw_ = 1;
    repaintBackground = 1;
    MarkAllDirty();
}

void MessagePanel::CopySlotTable()
{
    LanSlotTable table;
    {
        // Without a lockstep the guard stays empty and nothing is locked. Otherwise the lock is
        // held for the table copy alone and released at the end of this block, before the names
        // are worked on.
        std::unique_lock<os::RecursiveLock> guard;
        if (g_session && g_session->lockstep()) guard = std::unique_lock<os::RecursiveLock>(g_session->lockstep()->lock());
        table = g_lanSlotTable;
    }
    for (int s = 0; s < kPlayers; ++s) {
        slots_[size_t(s)].used = table.slots[s].used != 0;
        // At most 43 characters go into a zeroed buffer of 44, so the last byte stays as
        // terminator. strnlen stops at the end of the source field even if that has no terminator.
        std::memset(slots_[size_t(s)].name, 0, sizeof slots_[size_t(s)].name);
        std::memcpy(slots_[size_t(s)].name, table.slots[s].name,
                    std::min(kNameChars, strnlen(table.slots[s].name, sizeof table.slots[s].name)));
    }
}

TextButton* MessagePanel::AddButton(int32_t y, uint16_t id, uint16_t text, int16_t hint, uint8_t hotKey)
{
    auto* b = new TextButton(SYS_RECT::FromSize(Width() - 110, y, 100, 24), id, Gui::Text(text), kButtonStyle, hint,
                             hotKey);
    AddControl(b);
    return b;
}

// The first id selects both the layout and the array that keeps the labels. Each label's id is the
// first id plus the player's slot, which HandleEvent turns back into the slot. The local player
// and unused slots get no label.
void MessagePanel::AddCheckLabels(uint16_t firstId, int32_t width)
{
    const uint8_t local = g_session ? g_session->localPlayer() : 0;
    int shown = 0;
    for (int s = 0; s < kPlayers; ++s) {
        if (!slots_[size_t(s)].used || s == local) continue;
        SYS_RECT r;
        // Recipients are packed by the number shown, so skipped slots leave no gap. Alliances go
        // by slot instead: slot 4 lands in column 1, row 1, at margin + 230 and 80 + 24 = 104.
        if (firstId == kFirstRecipientId) r = SYS_RECT::FromSize(Margin() + 90 * shown, 128, width, 16);
        else r = SYS_RECT::FromSize(Margin() + 230 * (s / 3), 80 + 24 * (s % 3), width, 16);
        auto* label = new CheckLabel(r, uint16_t(firstId + s), slots_[size_t(s)].name, kCheckStyle, false);
        AddControl(label);
        (firstId == kFirstRecipientId ? recipientLabels_ : allianceLabels_)[size_t(s)] = label;
        ++shown;
    }
}

void MessagePanel::Build(uint16_t slot)
{
    ForgetEntry();
    DeletePanels();
    DeleteControls();
    Reset();
    slot_ = slot;
    const LogMessage* m = g_messageLog ? g_messageLog->Get(slot) : nullptr;
    const char* message = g_messageLog ? g_messageLog->Text(slot) : nullptr;
    kind_ = m && message ? m->kind : 0;
    const int32_t w = Width();
    const int32_t L = Margin();
    const SYS_TEXT_STYLE* style = TextStyle(kTextStyle);
    // Wrapped to the same width as the label below. Without a style, font or message it stays null
    // and the raw text is used.
    char* wrapped = style && style->font && message ? style->font->WordWrap(message, w - 167, true) : nullptr;
    text_ = new SYS_GUI_LABEL();
    text_->Init(SYS_RECT::FromSize(L + 7, 46, w - 167, 80), wrapped ? wrapped : message, kTextStyle, 1);
    AddControl(text_);
    SYS_MemFree(wrapped);
    CopySlotTable();
    if (!m || !message) {
        AddButton(56, 43, 282, 283, kEscapeKey);
    } else if (kind_ == kChat) {
        // The entry is a panel, placed in screen coordinates, hence the added rect corner; the
        // labels and buttons are given positions relative to this panel.
        entry_ = new EditBox(SYS_RECT::FromSize(rect.left + L, rect.top + 86, 420, 30), kCheckStyle, kEntrySize, kEntryId,
                             Gui::ColourRow(0), Gui::ColourRow(4));
        AddPanel(entry_);
        if (SYS_GUI_SCREEN* screen = OwnerScreen()) screen->modal = entry_;
        AddCheckLabels(kFirstRecipientId, 90);
        AddButton(56, 29, 278, 279, 0);
        RefreshPlayers();
        AddButton(86, 43, 282, 283, kEscapeKey);
    } else if (kind_ == kReceivedChat) {
        AddButton(56, 46, 284, 285, 0);
        AddButton(86, 28, 276, 277, kDeleteKey);
        AddButton(116, 43, 282, 283, kEscapeKey);
    } else if (kind_ == kAlliances) {
        AddCheckLabels(kFirstAllianceId, 230);
        RefreshPlayers();
        AddButton(86, 43, 282, 283, kEscapeKey);
    } else {
        goTo_ = AddButton(56, 44, 280, 281, 0);
        // A column of 255 means that the message belongs to no place on the map.
        if (m->x > kNoPosition) goTo_->Enable(0);
        AddButton(86, 28, 276, 277, kDeleteKey);
        AddButton(116, 43, 282, 283, kEscapeKey);
    }
    RedrawAll();
}

const char* MessagePanel::EntryText() const { return entry_ ? entry_->Text() : nullptr; }

void MessagePanel::ClearEntry()
{
    if (entry_) entry_->SetText("");
}

// Shows both directions of an alliance: the word after the name tells whether that player is
// allied to us, the check mark whether we are allied to them. Missing labels are skipped, so the
// same method serves each kind of message.
void MessagePanel::RefreshPlayers()
{
    if (slot_ == kNoSlot || !g_session) return;
    const uint8_t local = g_session->localPlayer();
    for (int s = 0; s < kPlayers; ++s) {
        if (CheckLabel* r = recipientLabels_[size_t(s)]) r->SetChecked(recipients_[size_t(s)] != 0);
        CheckLabel* a = allianceLabels_[size_t(s)];
        if (!a) continue;
        const bool alliedToUs = g_session->player(uint8_t(s)).allied[local & 7] != 0;
        const char* word = Gui::Text(alliedToUs ? 288 : 289);
        char text[128];
        std::snprintf(text, sizeof text, "'%s' %s", slots_[size_t(s)].name, word ? word : "");
        a->SetText(text);
        a->SetChecked(g_session->player(local).allied[s] != 0);
    }
}

int MessagePanel::HandleEvent(uint16_t id, uint32_t code, uint32_t modifiers)
{
    if (id >= kFirstRecipientId && id < kFirstRecipientId + kPlayers) {
        uint32_t& flag = recipients_[size_t(id - kFirstRecipientId)];
        // Recipient flags belong to this panel, so they change at once.
        flag = flag ? 0 : 1;
        RefreshPlayers();
        return 1;
    }
    if (id >= kFirstAllianceId && id < kFirstAllianceId + kPlayers) {
        if (g_session && g_commandQueue) {
            const uint8_t local = g_session->localPlayer();
            const uint8_t other = uint8_t(id - kFirstAllianceId);
            // An alliance is game state, so the click queues a command with the opposite of the
            // present value. The mark stays as it is until a later RefreshPlayers finds the
            // session changed.
            g_commandQueue->Push(local, kAllianceCommand, other, g_session->player(local).allied[other] ? 0 : 1);
        }
        return 1;
    }
    return SYS_GUI_PANEL::HandleEvent(id, code, modifiers);
}
