/*
 * Runs one session's outgoing side: hosting, joining, starting, closing, removing players, and
 * sending chat, user data and property changes. A request is packed into a datagram and handed to
 * each receiving player, which fills the header and comes back through SendDatagram to the send
 * function. Those sends skip the own player, so what the local application should hear is posted
 * separately as an event record. The session fields are shared under one lock that a thread may
 * take again while holding it, as Kick does through RemovePlayer. Tick must run regularly: it
 * drives resends, time-outs and player deletion.
 */
#include "sdk/src/session/tavo_game.h"

#include <cstring>
#include <ctime>

#include "sdk/src/base/tavo_settings.h"
#include "sdk/src/session/datagram_codec.h"
#include "tavo/tavo.h"

using namespace session_datagram;

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

} // namespace

CTavoGame::CTavoGame(CDispatcherPool& dispatcher, Send send, uint16_t ownPort, os::Clock* clock)
    : dispatcher_(dispatcher), send_(std::move(send)), ownPort_(ownPort), clock_(clock ? clock : &os::CurrentClock()),
      fileSizeLimit_(ReadFileSizeLimit())
{
    Reset();
}

CTavoGame::~CTavoGame() { players_.DeleteAll(); }

// Leaves the player table, the sink, the query route and the file folder alone, so Host and Join
// empty the table themselves first.
void CTavoGame::Reset()
{
    CTavoPropertyLockGuard hold(*this);
    sessionId_ = 0;
    // Keys are slot plus this base: with a base of 50000, slot 3 gets key 50003. Taking the clock
    // tends to give a later session other keys than an earlier one.
    sessionBase_ = Now();
    hosting_ = false;
    sessionName_.clear();
    password_.clear();
    ownName_.clear();
    userData_.clear();
    applicationA_ = applicationB_ = 0;
    ownSlot_ = 0;
    creationTime_ = static_cast<uint32_t>(std::time(nullptr));
    gameState_ = kResetGameState;
    state_ = kIdle;
    expectedPlayers_ = 0;
    joinDeadline_ = 0;
}

bool CTavoGame::SendDatagram(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port)
{
    return send_ && send_(bytes, length, address, port);
}

void CTavoGame::SetQueryAnswerRoute(QueryAnswerRoute route)
{
    CTavoPropertyLockGuard hold(*this);
    queryAnswerRoute_ = std::move(route);
}

// A direct call already begun keeps using the old sink, so the caller must go through
// WaitForDirectCalls before the old one may be destroyed.
void CTavoGame::SetSink(ITavoGameSink* sink)
{
    CTavoPropertyLockGuard hold(*this);
    sink_ = sink;
}

ITavoGameSink* CTavoGame::Sink()
{
    CTavoPropertyLockGuard hold(*this);
    return sink_;
}

namespace {
// Direct sink calls the current thread is inside.
thread_local uint32_t t_directDepth = 0;
} // namespace

// Reading the sink and counting the call happen under one hold of the session's lock, so SetSink
// cannot slip in between. On null nothing was counted, and EndDirectCall must not follow.
ITavoGameSink* CTavoGame::BeginDirectCall()
{
    CTavoPropertyLockGuard hold(*this);
    if (!sink_) return nullptr;
    std::lock_guard<std::mutex> count(directMutex_);
    ++directCalls_;
    ++t_directDepth;
    return sink_;
}

void CTavoGame::EndDirectCall()
{
    std::lock_guard<std::mutex> count(directMutex_);
    --directCalls_;
    --t_directDepth;
    directEnded_.notify_all();
}

void CTavoGame::WaitForDirectCalls()
{
    std::unique_lock<std::mutex> count(directMutex_);
    // The thread's own depth is allowed for: with two calls running, one of them on this thread,
    // it waits only until the count is down to 1. Without that, a wait from inside a sink's own
    // callback would never end.
    directEnded_.wait(count, [&] { return directCalls_ <= t_directDepth; });
}

void CTavoGame::Post(std::unique_ptr<CEventRecord> record) { dispatcher_.Post(std::move(record)); }

uint32_t CTavoGame::SessionId()
{
    CTavoPropertyLockGuard hold(*this);
    return sessionId_;
}

uint32_t CTavoGame::State()
{
    CTavoPropertyLockGuard hold(*this);
    return state_;
}

uint32_t CTavoGame::OwnSlot()
{
    CTavoPropertyLockGuard hold(*this);
    return ownSlot_;
}

bool CTavoGame::Hosting()
{
    CTavoPropertyLockGuard hold(*this);
    return hosting_;
}

bool CTavoGame::IsOpen()
{
    CTavoPropertyLockGuard hold(*this);
    return state_ != kIdle && sessionId_ != kClosedId;
}

bool CTavoGame::FromOwnMachine(uint32_t address, uint16_t port) const
{
    // Other programs on this machine use other ports: only this socket is "own".
    return address == kLoopback && port == ownPort_;
}

// ownSlot_ must already be right, since ownKeyHere is derived from it. Returns null when the table
// has no player to give for the slot.
PlayerRef CTavoGame::EnterPlayer(uint32_t slot, const std::string& name, uint32_t address, uint16_t port,
                                 uint32_t kind)
{
    PlayerRef player = players_.Enter(slot, this, KeyOfSlot(slot));
    if (!player) return nullptr;
    player->Enter(slot, name, address, port, Now());
    player->key = KeyOfSlot(slot);
    player->ownKeyHere = KeyOfSlot(ownSlot_);
    player->kind = kind;
    return player;
}

void CTavoGame::SendTo(const PlayerRef& player, std::vector<uint8_t> plain, bool sequenced)
{
    if (!player || player->slot == ownSlot_) return;
    player->Send(std::move(plain), sequenced, sessionId_, Now(), *this);
}

void CTavoGame::SendToOthers(const std::vector<uint8_t>& plain, bool sequenced)
{
    // Each player gets its own copy, because Send writes that player's sequence number and keys
    // into the header.
    for (const PlayerRef& player : players_.Present()) SendTo(player, plain, sequenced);
}

void CTavoGame::SendToHost(std::vector<uint8_t> plain, bool sequenced)
{
    // The lowest bit marks the host: kind 7 has it, kind 6 does not. On the host itself the match
    // is the own player, so SendTo drops the datagram.
    for (const PlayerRef& player : players_.Present())
        if (player->kind & CTavoPlayer::kHostKindBit) return SendTo(player, std::move(plain), sequenced);
}

void CTavoGame::SendRaw(const std::vector<uint8_t>& wire, uint32_t address, uint16_t port)
{
    if (!wire.empty()) SendDatagram(wire.data(), wire.size(), address, port);
}

uint32_t CTavoGame::Host(uint32_t applicationB, uint32_t applicationA, uint32_t sessionId,
                         const std::string& sessionName, const std::string& password, const std::string& playerName,
                         uint32_t ownAddress, const void* userData, uint32_t userDataLength)
{
    // Both checks come before anything is torn down, so a bad argument leaves a running session as
    // it was.
    if (userDataLength > kLongestUserData) return kTavoOutOfRange;
    if (userDataLength && !userData) return kTavoUnreadable;
    CTavoPropertyLockGuard hold(*this);
    players_.DeleteAll();
    Reset();
    sessionName_ = sessionName.substr(0, kSessionNameLength - 1);
    password_ = password.substr(0, kPasswordLength - 1);
    ownName_ = playerName.substr(0, kPlayerNameLength - 1);
    applicationA_ = applicationA;
    applicationB_ = applicationB;
    sessionId_ = sessionId;
    hostAddress_ = ownAddress;
    hostPort_ = ownPort_;
    const auto* data = static_cast<const uint8_t*>(userData);
    userData_.assign(data, data + userDataLength);
    hosting_ = true;
    state_ = kHosting;
    ownSlot_ = 0;
    // The host takes slot 0 of its own table. EnterPlayer clears confirmed, so the flag can only
    // be set afterwards.
    PlayerRef own = EnterPlayer(0, ownName_, ownAddress, ownPort_, kHostKind);
    own->confirmed = true;
    own->reportedJoined = true;
    return kTavoOk;
}

// The request is sent once, outside the players' resend queues, as the table has just been
// emptied. A return of kTavoOk does not mean the join succeeded: a failed send is told through
// OnJoinRefused, and a missing answer through the time-out in Tick.
uint32_t CTavoGame::Join(uint32_t applicationB, uint32_t applicationA, uint32_t sessionId, uint32_t hostAddress,
                         uint16_t hostPort, const std::string& playerName, const std::string& sessionName,
                         const std::string& password)
{
    ITavoGameSink* sink = nullptr;
    {
        CTavoPropertyLockGuard hold(*this);
        players_.DeleteAll();
        Reset();
        applicationA_ = applicationA;
        applicationB_ = applicationB;
        sessionId_ = sessionId;
        hostAddress_ = hostAddress;
        hostPort_ = hostPort;
        ownName_ = playerName.substr(0, kPlayerNameLength - 1);
        sessionName_ = sessionName.substr(0, kSessionNameLength - 1);
        password_ = password.substr(0, kPasswordLength - 1);
        JoinRequest request{};
        request.header.type = kJoinRequest;
        request.header.sessionId = sessionId;
        request.applicationIdA = applicationA;
        request.applicationIdB = applicationB;
        request.libraryVersion = session_datagram::kLibraryVersion;
        session_datagram::SetText(request.sessionName, sessionName_);
        session_datagram::SetText(request.password, password_);
        session_datagram::SetText(request.playerName, ownName_);
        state_ = kJoining;
        const std::vector<uint8_t> wire = CompressForWire(Pack(request));
        if (!wire.empty() && SendDatagram(wire.data(), wire.size(), hostAddress, hostPort)) {
            joinDeadline_ = Now() + kJoinWaitMs;
            return kTavoOk;
        }
        state_ = kIdle;
        // The sink is fetched under the lock but called after the block ends, so the application
        // can call back into the session without this lock being held.
        sink = BeginDirectCall();
    }
    if (sink) {
        sink->OnJoinRefused(kTavoFailed);
        EndDirectCall();
    }
    return kTavoOk;
}

// Moves state_ to kMember but leaves hosting_ set, so Kick, CloseSession and SetUserData still
// work on the host; SetGameState is refused from here on.
uint32_t CTavoGame::StartGame()
{
    CTavoPropertyLockGuard hold(*this);
    if (!hosting_) return kTavoFailed;
    gameState_ = kStartedState;
    state_ = kMember;
    Bare started{};
    started.header.type = kGameStarted;
    SendToOthers(Pack(started), true);
    Post(std::make_unique<CEventRecord>(kEventGameStarted));
    return kTavoOk;
}

// Call with the session's lock held and after the last sends: each send writes sessionId_ into its
// header, and this overwrites it.
void CTavoGame::CloseLocally(uint32_t sender, uint32_t reason)
{
    Post(std::make_unique<CEventRecord>(kEventSessionClosed, sender, reason));
    sessionId_ = kClosedId;
    state_ = kIdle;
    hosting_ = false;
}

uint32_t CTavoGame::CloseSession(uint32_t reason)
{
    CTavoPropertyLockGuard hold(*this);
    if (!hosting_) return kTavoFailed;
    SessionClosed closed{};
    closed.header.type = kSessionClosed;
    closed.senderSlot = ownSlot_;
    closed.reason = reason;
    SendToOthers(Pack(closed), true);
    // The players stay until the next host or join, so the notice is resent until it is acknowledged.
    CloseLocally(ownSlot_, reason);
    return kTavoOk;
}

// Works for host and member alike. The own player is not among the others, so its event is posted
// here. The player table stays, which lets Tick resend the notice after the session is closed.
uint32_t CTavoGame::Leave()
{
    CTavoPropertyLockGuard hold(*this);
    PlayerLeft left{};
    left.header.type = kPlayerLeft;
    left.senderSlot = ownSlot_;
    left.slot = ownSlot_;
    left.reason = 0;
    SendToOthers(Pack(left), true);
    Post(std::make_unique<CEventRecord>(kEventPlayerLeft, ownSlot_, ownSlot_, 0));
    sessionId_ = kClosedId;
    state_ = kIdle;
    hosting_ = false;
    return kTavoOk;
}

uint32_t CTavoGame::Kick(uint32_t slot, uint32_t reason)
{
    CTavoPropertyLockGuard hold(*this);
    if (!hosting_) return kTavoFailed;
    if (slot == ownSlot_ || !players_.IsPresent(slot)) return kTavoNotFound;
    RemovePlayer(slot, reason, true);
    Post(std::make_unique<CEventRecord>(kEventPlayerLeft, ownSlot_, slot, reason));
    return kTavoOk;
}

void CTavoGame::RemovePlayer(uint32_t slot, uint32_t reason, bool tell)
{
    CTavoPropertyLockGuard hold(*this);
    PlayerRef player = players_.Get(slot);
    if (!player) return;
    if (tell) {
        PlayerLeft left{};
        left.header.type = kPlayerLeft;
        left.senderSlot = ownSlot_;
        left.slot = slot;
        left.reason = reason;
        SendToOthers(Pack(left), true);
    }
    CTavoPropertyLockGuard holdPlayer(*player);
    // Set after the notice went out, since Send drops anything for a removed player and the one
    // leaving would not get it. The object itself is deleted by a later Tick.
    player->removed = true;
}

uint32_t CTavoGame::SetGameState(uint32_t value)
{
    CTavoPropertyLockGuard hold(*this);
    if (!hosting_ || gameState_ == kStartedState) return kTavoFailed;
    gameState_ = value;
    return kTavoOk;
}

uint32_t CTavoGame::SetUserData(const void* data, uint32_t length)
{
    if (length > kLongestUserData) return kTavoOutOfRange;
    if (length && !data) return kTavoUnreadable;
    CTavoPropertyLockGuard hold(*this);
    if (!hosting_) return kTavoFailed;
    const auto* bytes = static_cast<const uint8_t*>(data);
    userData_.assign(bytes, bytes + length);
    return kTavoOk;
}

// Chat for another player is sent without a local event. Chat to all, to a group or to the own
// slot posts one here, since no datagram goes to the own player.
uint32_t CTavoGame::SendChat(uint32_t targetKind, uint32_t target, const std::string& text)
{
    CTavoPropertyLockGuard hold(*this);
    Chat chat{};
    chat.header.type = kChat;
    chat.senderSlot = ownSlot_;
    chat.targetKind = targetKind;
    chat.target = target;
    session_datagram::SetText(chat.text, text);
    if (targetKind == kTargetPlayer) {
        if (target > kSlotCount) return kTavoFailed;
        PlayerRef player = players_.Get(target);
        if (!player) return kTavoNotFound;
        if (target != ownSlot_) {
            SendTo(player, Pack(chat), true);
            return kTavoOk;
        }
    } else {
        SendToOthers(Pack(chat), true);
    }
    const uint32_t code = targetKind == kTargetAll ? kEventGameChat
                          : targetKind == kTargetGroup ? kEventGroupChat : kEventPrivateChat;
    auto record = std::make_unique<CEventRecord>(code, ownSlot_);
    // Read back from the datagram, so the local event shows the text as it was packed for the
    // others.
    record->SetText(2, TextOf(chat.text).c_str());
    Post(std::move(record));
    return kTavoOk;
}

// kTavoOk does not mean the data arrived. Unlike chat, data for the own slot is dropped and no
// local event is posted.
uint32_t CTavoGame::SendUserData(uint32_t targetKind, uint32_t target, uint32_t flags, const void* data,
                                 uint32_t length)
{
    if (length == 0) return kTavoFailed;
    if (length > kUserDataLength) return kTavoOutOfRange;
    if (!data) return kTavoUnreadable;
    CTavoPropertyLockGuard hold(*this);
    UserData datagram{};
    datagram.header.type = kUserData;
    datagram.senderSlot = ownSlot_;
    datagram.targetKind = targetKind;
    datagram.target = target;
    datagram.sendFlags = flags;
    datagram.length = length;
    std::memcpy(datagram.data, data, length);
    // In sequence means numbered, queued and resent until acknowledged; otherwise the datagram
    // goes out once and may be lost.
    const bool sequenced = (flags & kTavoInSequence) != 0;
    if (targetKind == kTargetPlayer) {
        PlayerRef player = players_.Get(target);
        if (!player) return kTavoNotFound;
        SendTo(player, Pack(datagram), sequenced);
    } else if (targetKind == kTargetAll && (flags & kTavoSendToHost)) {
        SendToHost(Pack(datagram), sequenced);
    } else {
        SendToOthers(Pack(datagram), sequenced);
    }
    return kTavoOk;
}

void CTavoGame::SendChange(const CTavoPropertyItem& item)
{
    // Called under the session's own lock by the property setters.
    if (item.length > CTavoPropertyContainer::kLongestSentValue) return;
    Property record{};
    record.header.type = kProperty;
    record.senderSlot = ownSlot_;
    record.target = 0;
    record.propertyId = item.id;
    std::vector<uint8_t> plain = PackProperty(record, item.region.data(), item.length);
    if (plain.empty()) return;
    const bool sequenced = (item.id & kTavoInSequence) != 0;
    // Sending to all wins when both bits are set; with neither, the change stays on this machine.
    if (item.id & kTavoSendToAll) SendToOthers(plain, sequenced);
    else if (item.id & kTavoSendToHost) SendToHost(plain, sequenced);
}

void CTavoGame::SendPlayerProperty(CTavoPlayer& player, const CTavoPropertyItem& item)
{
    if ((item.id & kTavoNeverSent) || player.removed || item.length > CTavoPropertyContainer::kLongestSentValue)
        return;
    CTavoPropertyLockGuard hold(*this);
    Property record{};
    record.header.type = kProperty;
    record.senderSlot = ownSlot_;
    // Tells the receivers which player the property belongs to; SendChange puts 0 here for the
    // session.
    record.target = player.slot;
    record.propertyId = item.id;
    std::vector<uint8_t> plain = PackProperty(record, item.region.data(), item.length);
    if (plain.empty()) return;
    const bool sequenced = (item.id & kTavoInSequence) != 0;
    if (item.id & kTavoSendToAll) SendToOthers(plain, sequenced);
    else if (item.id & kTavoSendToHost) SendToHost(plain, sequenced);
}

void CTavoGame::Tick()
{
    CTavoPropertyLockGuard hold(*this);
    // Done first, so a player marked removed further down stays in the table until the next tick.
    players_.DeleteRemoved();
    const uint32_t now = Now();
    if (state_ == kJoining && joinDeadline_ && os::Reached(now, joinDeadline_)) {
        state_ = kIdle;
        joinDeadline_ = 0;
        Post(std::make_unique<CEventRecord>(kEventJoinRefused, kTavoTimedOut));
    }
    // A closed session only finishes its last words: no keep-alives, and a
    // player is let go once it acknowledged everything.
    const bool open = sessionId_ != kClosedId && state_ != kIdle;
    std::vector<uint32_t> silent;
    uint32_t resends = 0;
    for (const PlayerRef& player : players_.Present()) {
        if (player->slot == ownSlot_) continue;
        if (!open && player->ResendQueueLength() == 0) {
            CTavoPropertyLockGuard holdPlayer(*player);
            player->removed = true;
            continue;
        }
        const CTavoPlayer::TickOutcome outcome = player->Tick(now, sessionId_, *this, open);
        resends += outcome.resent;
        if (outcome.timedOut) silent.push_back(player->slot);
    }
    lastTickResends_ = resends;
    // Acted on with no player's lock held.
    for (uint32_t slot : silent) {
        // A closed session drops a silent player quietly: no notice to the others and no event.
        RemovePlayer(slot, kTavoTimedOut, open);
        if (open) Post(std::make_unique<CEventRecord>(kEventPlayerLeft, ownSlot_, slot, kTavoTimedOut));
    }
}
