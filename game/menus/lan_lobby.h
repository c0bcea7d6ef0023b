#pragma once
// The local-network lobby apart from its pages: the slot table that the host keeps and the
// members mirror, the lobby messages, the start of a game and the transfer of a saved network
// game in chunks. It owns the session's transport until a game takes it.
//
// Authority comes from the transport's sender ids, never from a payload: the host's messages
// count only from the session's host, the members' only on the host. Every wait of the start
// and of the transfer is a step of the frame (Step), so the menus keep drawing; a wait ends
// after the wait limit without a new acknowledgement.

#include "sys/net/sys_net_dplay.h"
#include "world/session/lan_slot_table.h"
#include "platform/os/clock.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the lobby asks of the pages.
class LanLobbyView {
public:
    virtual ~LanLobbyView() = default;
    // Slot buttons, mission and option labels, the start button.
    virtual void ShowTable() {}
    virtual void ShowStatus(const std::string& text) { (void)text; }
    virtual void AddChatLine(const std::string& text) { (void)text; }
    virtual void RequestPage(int page) { (void)page; }
    // Leave the menus into the network game (result mode 2 with the transport).
    virtual void LeaveIntoGame() {}
};

class LanLobby {
public:
    enum Type : uint32_t {
        kChat = 0, kClose = 1, kTable = 2, kTableRequest = 3, kSlotRequest = 4, kStart = 5, kReady = 6,
        kSavedStart = 7, kHeader = 8, kTableReceived = 9, kHeaderReceived = 10, kChunk = 11,
        kChunkReceived = 12, kEnd = 13, kEndReceived = 14, kMission = 16, kStartPositions = 17, kWares = 18,
    };
    enum Page : int { kPageName = 23, kPageProvider = 24, kPageJoin = 25, kPageHost = 26, kPageSetup = 27,
                      kPageTransfer = 28 };
    static constexpr size_t kHeaderBytes = 56;
    static constexpr size_t kChunkBytes = 4000;
    static constexpr uint32_t kMaxTransfer = 16 * 1024 * 1024;
    static constexpr uint16_t kNoChunks = 65535;
    static constexpr size_t kMaxChat = 255;
    static constexpr uint32_t kDefaultWaitMs = 30000;
    static constexpr size_t kSaveImageOffset = 4;
    static constexpr size_t kSaveImageBytes = 9041;
    static constexpr const char* kResumeFile = "data\\save\\temp.sav";

    using TextSource = std::function<const char*(uint16_t id)>;

    LanLobby(LanSlotTable& table, LanLobbyView& view, os::Clock& clock, TextSource texts);
    ~LanLobby();

    // The transport of the session: made for a provider, taken by the game.
    void SetTransport(std::unique_ptr<SYS_NET_DPLAY> transport);
    SYS_NET_DPLAY* transport() { return transport_.get(); }
    std::unique_ptr<SYS_NET_DPLAY> TakeTransport();
    // The host says goodbye (message 1), then the session is closed and the transport deleted.
    void CloseLanSession();

    // The page on show: some messages act only on the set-up page.
    void SetPage(int page) { page_ = page; }
    int page() const { return page_; }
    // HEARTHMOOR_LAN_WAIT_MS by default.
    void SetWaitLimit(uint32_t ms) { waitLimitMs_ = ms; }
    // Where the transferred game is written ("data\save\temp.sav", which the game resumes).
    void SetResumeFile(const std::string& gamePath) { resumeFile_ = gamePath; }

    bool IsHost() const { return transport_ && transport_->isHost(); }
    uint32_t LocalId() const { return transport_ ? transport_->localPlayer() : LanSlot::kNoPlayer; }

    void InitSlotTable();
    void TakeSlot(uint32_t playerId, uint8_t slot);
    void KickSlot(uint8_t slot);
    void RequestSlot(uint8_t slot);
    void RequestSlotTable();
    void BroadcastSlotTable();
    // Host: frees the used slots whose players are no longer in the session (not once the
    // table is frozen); true when any was freed.
    bool FreeSlotsNotIn(const std::vector<uint32_t>& players);
    // The slot button of slot i, host or client.
    void ClickSlot(uint8_t slot);
    bool StartAllowed() const;
    // The map list's choice (key: a map number, or 50 + a saved network game's slot).
    void SelectMap(uint32_t key);
    // False when the saved game is missing or too short.
    bool ReadSavedNetworkGame(uint16_t slot);
    void ShuffleStartPositions(uint32_t seed);
    // The option arrows (host only): +1 or -1.
    void ChangeWares(int step);
    void ChangeStartPositions(int step);
    // The chat line of the edit box, sent and shown; false when it was empty.
    bool SendLanChat(const char* playerName, const char* text);
    bool SendLobbyMessage(uint32_t type, const void* payload, size_t size);

    // The host's start command: joining closed, then either the start messages or page 28.
    void Start();
    // Page 28's builder: the host reads and sends, a member gets ready to receive.
    void BeginTransfer();
    // Once per frame on pages 23 to 28: messages, the waits of the start and the transfer.
    void Step();
    // Steps for up to the budget while a wait goes on: a transfer answers chunk by chunk, so
    // one step a frame would tie it to the frame rate.
    void StepFor(uint32_t budgetMs);

    void OnLobbyMessage(const uint8_t* message, size_t size, uint32_t sender);
    void OnTransferMessage(const uint8_t* message, size_t size, uint32_t sender);

    bool frozen() const { return frozen_; }
    bool entered() const { return entered_; }
    uint16_t chunksDone() const { return chunksDone_; }
    uint16_t chunkCount() const { return chunkCount_; }
    uint32_t transferSize() const { return transferSize_; }
    bool acknowledged(uint8_t slot) const { return slot < 6 && acks_[slot]; }
    // The transfer's progress, 0..100.
    uint32_t Percent() const;

    // The saved-game transfer's figures of the last run (for the closing report).
    struct TransferStats {
        uint32_t chunks = 0;
        uint32_t bytes = 0;
        uint32_t startedMs = 0;
        uint32_t endedMs = 0;
    };
    const TransferStats& transferStats() const { return stats_; }

private:
    enum class Wait : uint8_t {
        kNone, kStartAcks, kTableAcks, kHeaderAcks, kChunkAcks, kEndAcks,
        kFirstPause, kHeaderWanted, kSecondPause, kChunksWanted, kEndWanted,
    };

    const char* Text(uint16_t id) const;
    void FreeSlot(LanSlot& s, uint16_t text);
    void SetWait(Wait wait);
    void ResetAcks();
    bool AllAcked() const;
    void Acknowledge(uint32_t sender, uint8_t slot);
    uint8_t OwnSlot() const;
    bool FromHost(uint32_t sender) const;
    bool FromMember(uint32_t sender) const;
    void ReplaceTable(const uint8_t* payload);
    void OnSystemNotice(const uint8_t* message, size_t size);
    void Receive();
    void HostStep(uint32_t now);
    void ClientStep(uint32_t now);
    void GiveUpWaiting();
    void Fail(const std::string& status);
    void EnterGame();
    void SendChunk();
    bool BeginHostTransfer();
    bool StoreChunk(const uint8_t* payload, uint32_t size);

    LanSlotTable& table_;
    LanLobbyView& view_;
    os::Clock& clock_;
    TextSource texts_;
    std::unique_ptr<SYS_NET_DPLAY> transport_;
    uint32_t knownHost_ = 0;  // the session's host as last seen before a step
    int page_ = 0;
    uint32_t waitLimitMs_ = kDefaultWaitMs;
    std::string resumeFile_ = kResumeFile;

    bool frozen_ = false;
    bool entered_ = false;  // the game takes the session's messages from here on
    std::array<bool, 6> acks_{};
    std::vector<uint32_t> gone_;  // members that left the session since the set-up page began
    Wait wait_ = Wait::kNone;
    uint32_t waitSince_ = 0;   // start of the wait, or its last new acknowledgement
    uint32_t lastSend_ = 0;
    uint16_t chunksDone_ = 0;
    uint16_t chunkCount_ = kNoChunks;
    uint32_t transferSize_ = 0;
    std::vector<uint8_t> buffer_;
    size_t cursor_ = 0;
    bool bufferWritten_ = false;
    TransferStats stats_;
};
