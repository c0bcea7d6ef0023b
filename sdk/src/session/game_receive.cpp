// What the session does with a datagram as it comes off the game data
// socket: the checks of sender, session and order that run before any of
// its fields is believed, the acknowledgement, and the join handshake.

#include <strings.h>

#include "sdk/src/net/local_address.h"
#include "sdk/src/session/datagram_codec.h"
#include "sdk/src/session/tavo_game.h"
#include "tavo/tavo.h"

using namespace session_datagram;

namespace {

// Has no length test of its own. Receive admits nothing shorter than a header, and a read further
// in needs the exact size tested first, as ReceiveUnsequenced does for word +28.
uint32_t WordAt(const uint8_t* bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

} // namespace

// Sorts datagrams by type, and the order of the tests matters. Join requests leave before the lock
// is taken. Query answers come before the state tests, since a query needs no session.
// Acknowledgements come before the closed test, so that a closing side can still learn that its
// farewell arrived. What remains belongs to a member and is split by whether it carries a
// sequence.
void CTavoGame::Receive(const uint8_t* wire, size_t length, uint32_t address, uint16_t port)
{
    if (length < kHeaderLength || length > kLongestDatagram) return;
    const uint32_t type = WordAt(wire, 0);
    if (type == kPing || type == kPingAnswer) return;
    // Join requests ask the application, which is done with no lock held.
    if (type == kJoinRequest) return HandleJoinRequest(std::vector<uint8_t>(wire, wire + length), address, port);
    CTavoPropertyLockGuard hold(*this);
    if (type == kQueryAnswer) return ReceiveQueryAnswer(wire, length, address, port);
    if (state_ == kIdle && sessionId_ != kClosedId) return;
    if (type == kAcknowledgement) {
        if (length != kHeaderLength) return;
        PlayerRef player = players_.FindByKey(WordAt(wire, 8));
        // An acknowledgement repeats the receiver key of the datagram it answers, so the key finds
        // the player that was sent to, not this side. Address and port must match that player as
        // well.
        if (player && player->address == address && player->port == port) player->Acknowledged(WordAt(wire, 4), Now());
        return;
    }
    // A closed session only takes the acknowledgements of its last words.
    if (sessionId_ == kClosedId) return;
    if (type == kQuery) {
        // Only a hosting side answers a query, so one game is not reported once per member.
        if (state_ == kHosting && length == sizeof(Query)) AnswerQuery(std::vector<uint8_t>(wire, wire + length), address, port);
        return;
    }
    if (type == kJoinReply) return ReceiveJoinReply(wire, length, address, port);
    // Sequence, receiver key and sender key must all be nonzero. A zero in any of them leads to
    // the unsequenced path, which accepts far less.
    const bool sequenced = WordAt(wire, 4) && WordAt(wire, 8) && WordAt(wire, 12);
    if (sequenced) ReceiveSequenced(wire, length, address, port);
    else ReceiveUnsequenced(wire, length, address, port);
}

// Echoes the sequence and receiver key unchanged, which is what the acknowledgement branch of
// Receive looks up at the other end. It goes out raw and is not acknowledged in turn.
void CTavoGame::Acknowledge(const uint8_t* wire, uint32_t address, uint16_t port)
{
    Bare ack{};
    ack.header.type = kAcknowledgement;
    ack.header.sequence = WordAt(wire, 4);
    ack.header.receiverKey = WordAt(wire, 8);
    SendRaw(Pack(ack), address, port);
}

void CTavoGame::AnswerNotPart(uint32_t address, uint16_t port) { SendRaw(PackNotPartNotice(ownSlot_), address, port); }

// Checks the session, then the receiver key, then the sender key with its address, and only then
// touches the sender's sequence. A datagram failing any of these therefore cannot move the order
// of a real player.
void CTavoGame::ReceiveSequenced(const uint8_t* wire, size_t length, uint32_t address, uint16_t port)
{
    const uint32_t type = WordAt(wire, 0);
    Received received = ReceiveFromWire(wire, length, sessionId_);
    if (received.fault == Fault::WrongSession) {
        // A leave notice is never answered with another, or two sides that do not know each other
        // would trade notices without end.
        if (type != kPlayerLeft) AnswerNotPart(address, port);
        return;
    }
    if (received.fault != Fault::None) return;
    PlayerRef own = players_.FindByKey(WordAt(wire, 8));
    if (!own || own->slot != ownSlot_) {
        // The session id fits but the key is not this side's. From this machine that closes the
        // session locally; anyone else is only told that they are not part of it.
        if (FromOwnMachine(address, port)) CloseLocally(ownSlot_, kTavoNotPartOfSession);
        else if (type != kPlayerLeft) AnswerNotPart(address, port);
        return;
    }
    // Only the player itself, from where it joined, speaks with its key.
    PlayerRef sender = players_.FindByKey(WordAt(wire, 12));
    if (!sender || sender->slot == ownSlot_ || sender->address != address || sender->port != port) return;
    const uint32_t sequence = WordAt(wire, 4);
    // Refused gets no acknowledgement. A duplicate is acknowledged again, because the first
    // acknowledgement may have been lost. One that came early is acknowledged at once, so it has
    // to be kept: the sender has no more reason to repeat it.
    const CTavoPlayer::Order order = sender->Arrived(sequence);
    if (order == CTavoPlayer::Order::Refused) return;
    Acknowledge(wire, address, port);
    if (order == CTavoPlayer::Order::Duplicate) return;
    if (order == CTavoPlayer::Order::Kept) return sender->Keep(sequence, std::move(received.bytes));
    Handle(Incoming{std::move(received.bytes), address, port, sender});
    // Example: 5 is expected and 7 then 6 arrive, so both are kept. When 5 comes it is handled
    // above, and this loop hands out 6 and then 7 until TakeNext returns empty.
    for (;;) {
        // The datagram just handled may have removed the sender or closed the session, and what
        // was kept behind it must then not take effect.
        if (sender->removed || !IsOpen()) return;
        std::vector<uint8_t> next = sender->TakeNext();
        if (next.empty()) return;
        Handle(Incoming{std::move(next), address, port, sender});
    }
}

void CTavoGame::ReceiveUnsequenced(const uint8_t* wire, size_t length, uint32_t address, uint16_t port)
{
    const uint32_t type = WordAt(wire, 0);
    if (type == kPlayerLeft && length == sizeof(PlayerLeft) && WordAt(wire, 28) == kTavoNotPartOfSession) {
        // Told that this side is not part of a session: believed only of this machine.
        if (FromOwnMachine(address, port)) CloseLocally(ownSlot_, kTavoNotPartOfSession);
        return;
    }
    // Only user data travels without sequence, and only from a member.
    if (type != kUserData) return;
    // These datagrams carry no full set of keys, so the sender is found by address and port. They
    // are handled on arrival with no acknowledgement and no test for order or repeats; Handle
    // still compares the slot they name.
    PlayerRef sender = players_.FindByAddress(address, port);
    if (!sender || sender->slot == ownSlot_) return;
    Received received = ReceiveFromWire(wire, length, sessionId_);
    if (received.fault != Fault::None) return;
    Handle(Incoming{std::move(received.bytes), address, port, sender});
}

// Completes or ends the attempt to join. Only the host address and port this side is joining are
// heard.
void CTavoGame::ReceiveJoinReply(const uint8_t* wire, size_t length, uint32_t address, uint16_t port)
{
    if (address != hostAddress_ || port != hostPort_ || hosting_) return;
    Received received = ReceiveFromWire(wire, length, sessionId_);
    if (received.fault != Fault::None) return;
    const JoinReply reply = Unpack<JoinReply>(received.bytes);
    // Comes before the state test so that a repeated acceptance, whose first acknowledgement was
    // lost, is acknowledged again and then ignored. Refusals carry no sequence and get none.
    if (reply.header.sequence) Acknowledge(wire, address, port);
    if (state_ != kJoining) return;
    joinDeadline_ = 0;
    if (reply.result != 0) {
        state_ = kIdle;
        Post(std::make_unique<CEventRecord>(kEventJoinRefused, reply.result));
        return;
    }
    // Slot 0 is the host's, so no joiner can be given it. An acceptance needs a sequence because
    // the host's numbering is taken from it below.
    if (reply.slot == 0 || !reply.header.sequence) return;
    state_ = kMember;
    ownSlot_ = reply.slot;
    expectedPlayers_ = reply.playerCount;
    sessionId_ = reply.header.sessionId;
    sessionBase_ = reply.sessionBase;
    PlayerRef own = EnterPlayer(ownSlot_, ownName_, 0x7F000001, ownPort_, kMemberKind);
    // Nobody sends this side an answer about itself, yet HandleAddressCheckAnswer counts it among
    // the expected players.
    own->confirmed = true;
    PlayerRef host = EnterPlayer(0, "Host", address, port, kHostKind);
    // The reply did not pass through Arrived, so its number is marked as used here. If it was 1,
    // the first announcement is expected as 2.
    host->nextExpected = reply.header.sequence + 1;
    Post(std::make_unique<CEventRecord>(kEventJoinAccepted, ownSlot_));
}

void CTavoGame::ReceiveQueryAnswer(const uint8_t* wire, size_t length, uint32_t address, uint16_t port)
{
    std::vector<uint8_t> answer(wire, wire + length);
    if (length != sizeof(QueryAnswer) || CheckDatagram(answer) != Fault::None || !queryAnswerRoute_) return;
    QueryAnswer record = Unpack<QueryAnswer>(answer);
    // The address and port the datagram came from replace whatever the answer itself claims, so
    // the application joins where the answer was really sent from.
    record.senderAddress = address;
    record.senderPort = port;
    queryAnswerRoute_(Pack(record));
}

// A query for another application or from outside the local subnets gets no answer at all.
void CTavoGame::AnswerQuery(const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port)
{
    const Query query = Unpack<Query>(bytes);
    if (query.applicationIdA != applicationA_ || query.applicationIdB != applicationB_) return;
    if (!IsLocalNetworkSender(address, MachineSubnets())) return;
    QueryAnswer answer{};
    answer.type = kQueryAnswer;
    answer.gameState = gameState_;
    answer.sessionId = sessionId_;
    answer.applicationIdA = applicationA_;
    answer.applicationIdB = applicationB_;
    answer.playerCount = players_.Count();
    answer.creationTime = creationTime_;
    // Returned untouched: it is the asker's own clock, and the asker subtracts it to get the round
    // trip.
    answer.queryTick = query.senderTick;
    session_datagram::SetText(answer.sessionName, sessionName_);
    session_datagram::SetText(answer.hostName, ownName_);
    answer.userDataLength = static_cast<uint32_t>(userData_.size());
    std::copy(userData_.begin(), userData_.end(), answer.userData);
    SendRaw(Pack(answer), address, port);
}

// The refused side has no player record, so this goes out raw, without a sequence and without
// being repeated. It is compressed because ReceiveJoinReply opens it with ReceiveFromWire like
// other replies.
void CTavoGame::RefuseJoin(uint32_t code, uint32_t address, uint16_t port)
{
    JoinReply reply{};
    reply.header.type = kJoinReply;
    reply.header.sessionId = sessionId_;
    reply.result = code;
    SendRaw(CompressForWire(Pack(reply)), address, port);
}

// The first test that fails decides the code: session and application, then version, session name,
// password and at last room. It runs before the application is asked and again after, so it must
// not change anything.
uint32_t CTavoGame::TestJoinRequest(const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port)
{
    const JoinRequest request = Unpack<JoinRequest>(bytes);
    if (!sink_ || !hosting_ || request.header.sessionId != sessionId_ || request.applicationIdA != applicationA_ ||
        FromOwnMachine(address, port))
        return kTavoWrongSession;
    if (request.applicationIdB != applicationB_ || request.libraryVersion != session_datagram::kLibraryVersion)
        return kTavoWrongVersion;
    if (strcasecmp(TextOf(request.sessionName).c_str(), sessionName_.c_str()) != 0) return kTavoWrongSession;
    // Case is ignored for the session name and the password alike, so "Abc" matches "abc".
    if (strcasecmp(TextOf(request.password).c_str(), password_.c_str()) != 0) return kTavoWrongPassword;
    if (players_.Count() >= CPlayerContainer::kUsableSlots || gameState_ == kNoNewPlayersState) return kTavoSessionFull;
    return kTavoOk;
}

// Works in two locked halves with the application's decision between them. The first half checks
// the request and takes the sink; the second checks again, because the session may have filled,
// started or closed meanwhile.
void CTavoGame::HandleJoinRequest(const std::vector<uint8_t>& wire, uint32_t address, uint16_t port)
{
    ITavoGameSink* sink = nullptr;
    std::string name;
    std::vector<uint8_t> bytes;
    {
        CTavoPropertyLockGuard hold(*this);
        if (state_ != kHosting && !hosting_) return;
        if (sessionId_ == kClosedId) return;
        Received received = ReceiveFromWire(wire.data(), wire.size(), sessionId_);
        // Malformed requests get no answer: a reply to a forged sender is all they could earn.
        if (received.fault != Fault::None) return;
        bytes = std::move(received.bytes);
        const JoinRequest request = Unpack<JoinRequest>(bytes);
        name = TextOf(request.playerName);
        // A copy of a request already accepted (the network may duplicate it).
        if (PlayerRef known = players_.FindByAddress(address, port);
            known && known->slot != ownSlot_ && strcasecmp(known->name.c_str(), name.c_str()) == 0)
            return;
        if (const uint32_t code = TestJoinRequest(bytes, address, port)) return RefuseJoin(code, address, port);
        // Taken while the lock is held and ended after the call. In between, ChangeSink waits for
        // it, so the sink stays valid although no lock protects it.
        sink = BeginDirectCall();
    }
    const uint32_t approved = sink ? sink->ApproveJoin(name.c_str(), address) : 0;
    if (sink) EndDirectCall();
    CTavoPropertyLockGuard hold(*this);
    if (!approved || state_ != kHosting || gameState_ == kStartedState || sessionId_ == kClosedId)
        return RefuseJoin(kTavoNotApproved, address, port);
    if (const uint32_t code = TestJoinRequest(bytes, address, port)) return RefuseJoin(code, address, port);
    AcceptJoin(bytes, address, port);
}

// Needs the session's lock and a request that TestJoinRequest has passed.
void CTavoGame::AcceptJoin(const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port)
{
    const JoinRequest request = Unpack<JoinRequest>(bytes);
    // Unsequenced data is matched by address and port, so two players must not share them. An
    // earlier player from the same place, such as one that restarted under another name, is
    // removed first.
    for (const PlayerRef& earlier : players_.Present())
        if (earlier->address == address && earlier->port == port && earlier->slot != ownSlot_)
            RemovePlayer(earlier->slot, kTavoNotPartOfSession, true);
    const int32_t slot = players_.AddFirstFree(this, 0);
    if (slot < 0) return RefuseJoin(kTavoSessionFull, address, port);
    PlayerRef player = EnterPlayer(static_cast<uint32_t>(slot), TextOf(request.playerName), address, port, kMemberKind);
    JoinReply reply{};
    reply.header.type = kJoinReply;
    reply.sessionBase = sessionBase_;
    reply.slot = static_cast<uint32_t>(slot);
    reply.hostPlayerKind = kMemberKind;
    // Counted after the newcomer was entered: the host, one member and the newcomer give 3, which
    // becomes expectedPlayers_ on the other side.
    reply.playerCount = players_.Count();
    // The reply must go before the announcements. It takes the lower sequence number, and the
    // joiner starts expecting the host's datagrams right after it.
    SendTo(player, Pack(reply), true);
    for (const PlayerRef& other : players_.Present())
        if (other != player) SendAnnouncement(player, *other, true);
}

// The flag tells the receiver its part: 1 means it is the newcomer and learns of someone present,
// 0 means the player described is the newcomer and wants an answer.
void CTavoGame::SendAnnouncement(const PlayerRef& to, const CTavoPlayer& about, bool toNewcomer)
{
    PlayerAnnouncement announcement{};
    announcement.header.type = kPlayerAnnouncement;
    announcement.slot = about.slot;
    announcement.address = about.address;
    announcement.port = about.port;
    announcement.playerKind = about.kind;
    announcement.toNewcomer = toNewcomer ? 1 : 0;
    session_datagram::SetText(announcement.name, about.name);
    SendTo(to, Pack(announcement), true);
}
