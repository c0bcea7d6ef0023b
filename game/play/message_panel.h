#pragma once
// The strip over the bottom of the map view that shows one message of the log with the
// controls its kind needs: the chat entry and its recipients, the alliance marks, answer,
// go-to, delete and close. Only the recipient and alliance marks are handled here; every
// button goes on to the play screen.

#include <array>
#include <cstdint>

#include "game/play/message_panel_link.h"
#include "world/session/lan_slot_table.h"

class CheckLabel;
class EditBox;
class SYS_GUI_LABEL;
class TextButton;

class MessagePanel : public MessagePanelLink {
public:
    static constexpr uint8_t kChat = 3;
    static constexpr uint8_t kReceivedChat = 4;
    static constexpr uint8_t kAlliances = 5;
    static constexpr uint16_t kNoSlot = 65535;
    static constexpr int kPlayers = 6;
    static constexpr uint16_t kEntrySize = 199;
    static constexpr size_t kNameChars = 43;

    // The row of the screen-mode table gives the content margin.
    explicit MessagePanel(int resolution);
    ~MessagePanel() override;

    void PaintBackgroundRect(SYS_SURFACE& surface, const SYS_RECT& area, uint8_t style_index) override;
    void PaintBackground(SYS_SURFACE& surface) override;
    int HandleEvent(uint16_t control_id, uint32_t code, uint32_t modifiers) override;
    void Close() override;

    void Build(uint16_t slot) override;
    const char* EntryText() const override;
    const uint32_t* Recipients() const override { return recipients_.data(); }
    void RefreshPlayers() override;
    void ClearEntry();

    uint16_t Slot() const { return slot_; }
    EditBox* Entry() const { return entry_; }

private:
    void Reset();
    void RedrawAll();
    void ForgetEntry();
    int32_t Margin() const;
    int32_t Width() const { return rect.Width(); }
    // The lobby's slot names and used flags, copied under the session lock.
    void CopySlotTable();
    TextButton* AddButton(int32_t y, uint16_t id, uint16_t text, int16_t hint, uint8_t hotKey);
    void AddCheckLabels(uint16_t firstId, int32_t width);

    int resolution_;
    uint32_t backgroundRedraw_ = 0;
    uint16_t slot_ = kNoSlot;
    uint8_t kind_ = 0;
    SYS_GUI_LABEL* text_ = nullptr;
    TextButton* goTo_ = nullptr;
    std::array<CheckLabel*, kPlayers> recipientLabels_{};
    std::array<CheckLabel*, kPlayers> allianceLabels_{};
    EditBox* entry_ = nullptr;
    std::array<uint32_t, kPlayers> recipients_{};
    struct SlotCopy {
        bool used = false;
        char name[kNameChars + 1] = {};
    };
    std::array<SlotCopy, kPlayers> slots_{};
};
