#pragma once
// The library's one game session: its identity and state, the table of its
// players, the handling of every received session datagram, and the events
// it posts to the dispatcher, which alone calls the application's sink.
//
// Lock order (never taken the other way round):
//   "GHI" (the session interface) -> the session's own lock -> the player
//   table's lock (only while a slot is looked up) -> one player's lock.
// The dispatcher's lock is taken by SetSink and RemoveSink with no "GHI"
// held, and never under the session's lock. The sink is called directly only
// with no lock of the library held (ApproveJoin, OnEnumPlayer, OnJoinRefused).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "sdk/src/base/dispatcher_pool.h"
#include "sdk/src/session/player_container.h"

class ITavoGameSink;

class CTavoGame : public CTavoPropertyContainer, public CDatagramOutlet {
public:
    enum SessionState : uint32_t { kIdle = 0, kMember = 1, kJoining = 3, kHosting = 4 };
    static constexpr uint32_t kResetGameState = 4;
    static constexpr uint32_t kNoNewPlayersState = 6;
    static constexpr uint32_t kStartedState = 14;
    static constexpr uint32_t kJoinWaitMs = 15000;
    static constexpr uint32_t kClosedId = 0xFFFFFFFFu;
    static constexpr size_t kLongestUserData = 2048;
    static constexpr uint32_t kHostKind = 7;
    static constexpr uint32_t kMemberKind = 6;

    // Where the session's datagrams go out; the bound port tells this machine's own datagrams apart.
    using Send = std::function<bool(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port)>;
    // Query answers, handed on as they came with the sender filled in.
    using QueryAnswerRoute = std::function<void(std::vector<uint8_t> answer)>;

    CTavoGame(CDispatcherPool& dispatcher, Send send, uint16_t ownPort, os::Clock* clock = nullptr);
    ~CTavoGame() override;

    void SendChange(const CTavoPropertyItem& item) override;
    std::string DiagnosisName() const override { return "CTavoGame"; }
    bool SendDatagram(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) override;

    void SetQueryAnswerRoute(QueryAnswerRoute route);
    // Under the session's lock; the caller holds the dispatcher's.
    void SetSink(ITavoGameSink* sink);
    ITavoGameSink* Sink();
    // A sink call made with no lock held: Begin (under the session's lock) hands out the sink
    // and counts the call; a sink change then waits in WaitForDirectCalls until it ended, so a
    // removed sink is never called. A call from inside such a call does not wait for itself.
    ITavoGameSink* BeginDirectCall();
    void EndDirectCall();
    void WaitForDirectCalls();

    uint32_t Host(uint32_t applicationB, uint32_t applicationA, uint32_t sessionId, const std::string& sessionName,
                  const std::string& password, const std::string& playerName, uint32_t ownAddress,
                  const void* userData, uint32_t userDataLength);
    // 0, or the refusal already reported to the sink when the request could not leave.
    uint32_t Join(uint32_t applicationB, uint32_t applicationA, uint32_t sessionId, uint32_t hostAddress,
                  uint16_t hostPort, const std::string& playerName, const std::string& sessionName,
                  const std::string& password);
    uint32_t StartGame();
    uint32_t CloseSession(uint32_t reason);
    uint32_t Leave();
    uint32_t Kick(uint32_t slot, uint32_t reason);
    void RemovePlayer(uint32_t slot, uint32_t reason, bool tell);
    uint32_t SetGameState(uint32_t value);
    uint32_t SetUserData(const void* data, uint32_t length);

    // Chat to all (the own player included), a group or one player.
    uint32_t SendChat(uint32_t targetKind, uint32_t target, const std::string& text);
    // User data: to all (or the host alone with 0x400000 in the flags), a group or one player.
    uint32_t SendUserData(uint32_t targetKind, uint32_t target, uint32_t flags, const void* data, uint32_t length);
    // A type-7 datagram for a property of the player, unless it must stay here.
    void SendPlayerProperty(CTavoPlayer& player, const CTavoPropertyItem& item);

    // Every ~100 ms: deletes removed players, times the join, resends.
    void Tick();
    // A datagram as it came off the game data socket (not a ping: the receiver answers those).
    void Receive(const uint8_t* wire, size_t length, uint32_t address, uint16_t port);

    // File transfers between two members.
    uint32_t SetFileFolder(const std::string& folder);
    uint32_t RequestFile(uint32_t slot, const std::string& name);
    uint32_t OfferFile(uint32_t slot, const std::string& name);

    CPlayerContainer& Players() { return players_; }
    uint32_t SessionId();
    uint32_t State();
    uint32_t OwnSlot();
    bool Hosting();
    // False before a host or join, and once closed.
    bool IsOpen();
    uint32_t ResendsInLastTick() const { return lastTickResends_; }

private:
    struct Incoming {
        std::vector<uint8_t> bytes;
        uint32_t address;
        uint16_t port;
        PlayerRef sender;
    };

    void Reset();
    void Post(std::unique_ptr<CEventRecord> record);
    uint32_t Now() { return clock_->Now(); }
    uint32_t KeyOfSlot(uint32_t slot) const { return slot + sessionBase_; }
    PlayerRef OwnPlayer() { return players_.Get(ownSlot_); }
    PlayerRef EnterPlayer(uint32_t slot, const std::string& name, uint32_t address, uint16_t port, uint32_t kind);
    void SendTo(const PlayerRef& player, std::vector<uint8_t> plain, bool sequenced);
    // Every present player but the own one.
    void SendToOthers(const std::vector<uint8_t>& plain, bool sequenced);
    void SendToHost(std::vector<uint8_t> plain, bool sequenced);
    void SendRaw(const std::vector<uint8_t>& wire, uint32_t address, uint16_t port);
    void Acknowledge(const uint8_t* wire, uint32_t address, uint16_t port);
    bool FromOwnMachine(uint32_t address, uint16_t port) const;
    void CloseLocally(uint32_t sender, uint32_t reason);

    // Receiving.
    void ReceiveSequenced(const uint8_t* wire, size_t length, uint32_t address, uint16_t port);
    void ReceiveUnsequenced(const uint8_t* wire, size_t length, uint32_t address, uint16_t port);
    void ReceiveJoinReply(const uint8_t* wire, size_t length, uint32_t address, uint16_t port);
    void ReceiveQueryAnswer(const uint8_t* wire, size_t length, uint32_t address, uint16_t port);
    void AnswerQuery(const std::vector<uint8_t>& query, uint32_t address, uint16_t port);
    void AnswerNotPart(uint32_t address, uint16_t port);
    void HandleJoinRequest(const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port);
    uint32_t TestJoinRequest(const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port);
    void AcceptJoin(const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port);
    void RefuseJoin(uint32_t code, uint32_t address, uint16_t port);
    void Handle(const Incoming& in);
    void HandleAnnouncement(const Incoming& in);
    void HandleAddressCheckAnswer(const Incoming& in);
    void HandleAllConfirmed(const Incoming& in);
    void HandleAllAnnounced(const Incoming& in);
    void HandlePlayerJoined(const Incoming& in);
    void HandleChat(const Incoming& in);
    void HandlePlayerLeft(const Incoming& in);
    void HandleProperty(const Incoming& in);
    void HandleUserData(const Incoming& in);
    void HandleFileCheck(const Incoming& in);
    void HandleFileStart(const Incoming& in);
    void HandleFilePiece(const Incoming& in);
    void HandleFileProgress(const Incoming& in);
    void HandleFileResult(const Incoming& in);
    void SendNextPiece(const PlayerRef& receiver, uint32_t offset);
    void SendFileResult(uint32_t senderSlot, uint32_t receiverSlot, uint32_t transferId, uint32_t code,
                        const std::string& name);
    std::string FilePath(const std::string& name) const;
    // kTavoOk with the peer a file may go to or come from, else why not.
    uint32_t FilePeer(uint32_t slot, const std::string& name, PlayerRef& player);
    void SendAnnouncement(const PlayerRef& to, const CTavoPlayer& about, bool toNewcomer);

    CDispatcherPool& dispatcher_;
    Send send_;
    uint16_t ownPort_;
    os::Clock* clock_;
    QueryAnswerRoute queryAnswerRoute_;
    ITavoGameSink* sink_ = nullptr;
    std::mutex directMutex_;
    std::condition_variable directEnded_;
    uint32_t directCalls_ = 0;
    CPlayerContainer players_;

    uint32_t sessionId_ = 0;
    uint32_t sessionBase_ = 0;
    uint32_t hostAddress_ = 0;
    uint16_t hostPort_ = 0;
    uint32_t applicationA_ = 0;
    uint32_t applicationB_ = 0;
    uint32_t ownSlot_ = 0;
    uint32_t creationTime_ = 0;
    uint32_t gameState_ = kResetGameState;
    bool hosting_ = false;
    std::string sessionName_;
    std::string password_;
    std::string ownName_;
    std::vector<uint8_t> userData_;
    uint32_t state_ = kIdle;
    uint32_t expectedPlayers_ = 0;
    uint32_t joinDeadline_ = 0;
    std::string fileFolder_;
    uint64_t fileSizeLimit_;
    uint32_t lastTickResends_ = 0;
};
