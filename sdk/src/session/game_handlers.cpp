// The session datagrams of a member, once they passed the receiver's checks
// and are in turn: who may send each, and what it changes and posts.

#include "sdk/src/session/datagram_codec.h"
#include "sdk/src/session/tavo_game.h"
#include "tavo/tavo.h"

using namespace session_datagram;

namespace {

// Reads a little-endian word, so bytes 78 56 34 12 give 0x12345678. A datagram too short to hold
// the word reads as 0 instead of running past the vector.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    if (bytes.size() < at + 4) return 0;
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Types whose word +20 names the slot that sent them.
bool NamesItsSender(uint32_t type)
{
    // The handled types missing here do not have word +20 compared with the sender. Of these,
    // announcements, game starts and joins are held to the host by OnlyFromHost instead.
    switch (type) {
        case kChat: case kPlayerLeft: case kProperty: case kSessionClosed: case kAddressCheck:
        case kAddressCheckAnswer: case kAllPlayersConfirmed: case kAllPlayersAnnounced: case kFileCheck:
        case kFileTransferStart: case kFilePiece: case kUserData:
            return true;
        default:
            return false;
    }
}

// kSessionClosed is in both lists, so it must come from the host and also name the host's own
// slot.
bool OnlyFromHost(uint32_t type)
{
    return type == kPlayerAnnouncement || type == kGameStarted || type == kSessionClosed || type == kPlayerJoined;
}

} // namespace

// Runs with the session's lock held by Receive. Sequenced datagrams arrive here one at a time in
// the sender's order, user data without sequence as it comes. A handler may remove the sender or
// close the session, which is why ReceiveSequenced tests both after each call.
void CTavoGame::Handle(const Incoming& in)
{
    const uint32_t type = WordAt(in.bytes, 0);
    // No member speaks for another.
    if (NamesItsSender(type) && WordAt(in.bytes, 20) != in.sender->slot) return;
    // The kind is read from the stored player and not from this datagram. A joiner enters the host
    // with kHostKind in ReceiveJoinReply, and the host enters newcomers with kMemberKind in
    // AcceptJoin.
    if (OnlyFromHost(type) && !(in.sender->kind & CTavoPlayer::kHostKindBit)) return;
    switch (type) {
        case kPlayerAnnouncement: return HandleAnnouncement(in);
        case kChat: return HandleChat(in);
        case kPlayerLeft: return HandlePlayerLeft(in);
        case kProperty: return HandleProperty(in);
        case kGameStarted:
            // From this state on HandleJoinRequest turns newcomers away, even those the
            // application approves.
            gameState_ = kStartedState;
            return Post(std::make_unique<CEventRecord>(kEventGameStarted));
        case kSessionClosed: {
            const SessionClosed closed = Unpack<SessionClosed>(in.bytes);
            return CloseLocally(closed.senderSlot, closed.reason);
        }
        // The answer carries this side's slot, and HandleAddressCheckAnswer at the other end then
        // marks this player confirmed.
        case kAddressCheck: {
            SenderSlot answer{};
            answer.header.type = kAddressCheckAnswer;
            answer.senderSlot = ownSlot_;
            return SendTo(in.sender, Pack(answer), true);
        }
        case kAddressCheckAnswer: return HandleAddressCheckAnswer(in);
        case kAllPlayersConfirmed: return HandleAllConfirmed(in);
        case kPlayerJoined: return HandlePlayerJoined(in);
        case kAllPlayersAnnounced: return HandleAllAnnounced(in);
        case kFileCheck: return HandleFileCheck(in);
        case kFileTransferStart: return HandleFileStart(in);
        case kFilePiece: return HandleFilePiece(in);
        case kFileTransferResult: return HandleFileResult(in);
        case kFileTransferProgress: return HandleFileProgress(in);
        case kUserData: return HandleUserData(in);
        default: return;
    }
}

// Serves both ends of the join handshake. With toNewcomer set, this side is the newcomer learning
// who is already present. Without it, this side is an established member learning of a newcomer,
// and it answers that newcomer directly so that each has heard from the other.
void CTavoGame::HandleAnnouncement(const Incoming& in)
{
    const PlayerAnnouncement announcement = Unpack<PlayerAnnouncement>(in.bytes);
    // Tested before the slot is used for any lookup. The own slot is skipped so that nobody can
    // overwrite this side's own record.
    if (announcement.slot == ownSlot_ || announcement.slot >= CPlayerContainer::kUsableSlots) return;
    PlayerRef existing = players_.Get(announcement.slot);
    // Read before EnterPlayer and put back after it, so a repeated announcement keeps an earlier
    // confirmation and a new slot starts unconfirmed.
    const bool wasConfirmed = existing && existing->confirmed;
    PlayerRef player = EnterPlayer(announcement.slot, TextOf(announcement.name), announcement.address,
                                   static_cast<uint16_t>(announcement.port), announcement.playerKind);
    if (!player) return;
    player->confirmed = wasConfirmed;
    if (announcement.toNewcomer) {
        // Example: the host, one member and this newcomer make expectedPlayers_ 3. The join reply
        // already entered this side and the host, so the count is 2 until the member in slot 1 is
        // announced. At 3 the host is told, and HandleAllAnnounced there starts the address
        // checks.
        if (players_.Count() >= expectedPlayers_) {
            SenderSlot announced{};
            announced.header.type = kAllPlayersAnnounced;
            announced.senderSlot = ownSlot_;
            SendToHost(Pack(announced), true);
        }
        return;
    }
    SenderSlot answer{};
    answer.header.type = kAddressCheckAnswer;
    answer.senderSlot = ownSlot_;
    SendTo(player, Pack(answer), true);
}

// Counts the players who have answered this newcomer. ReceiveJoinReply marks the own record
// confirmed, so with three expected players the answers of the host and the one other member
// complete the count. The early return for a confirmed sender keeps a repeated answer from
// reporting everything again.
void CTavoGame::HandleAddressCheckAnswer(const Incoming& in)
{
    if (in.sender->confirmed) return;
    in.sender->confirmed = true;
    // The host only notes the answer; it reports a newcomer from HandleAllConfirmed.
    if (hosting_) return;
    std::vector<PlayerRef> present = players_.Present();
    uint32_t confirmed = 0;
    for (const PlayerRef& player : present) confirmed += player->confirmed;
    if (confirmed != expectedPlayers_) return;
    // Everyone answered: the players already there join in slot order, then the host hears of it.
    for (const PlayerRef& player : present) {
        // HandlePlayerJoined may have reported this player already, and the flag keeps that from
        // becoming a second event.
        if (player->slot == ownSlot_ || player->reportedJoined) continue;
        player->reportedJoined = true;
        auto record = std::make_unique<CEventRecord>(kEventPlayerJoined, player->slot);
        record->SetText(2, player->name.c_str());
        Post(std::move(record));
    }
    SenderSlot all{};
    all.header.type = kAllPlayersConfirmed;
    all.senderSlot = ownSlot_;
    SendToHost(Pack(all), true);
}

// Last step of a join, on the host: the newcomer has heard from everyone, so the others are told
// that it joined, the application gets its event, and the newcomer receives the properties set so
// far.
void CTavoGame::HandleAllConfirmed(const Incoming& in)
{
    if (!hosting_) return;
    CTavoPlayer& newcomer = *in.sender;
    newcomer.confirmed = true;
    PlayerJoined joined{};
    joined.header.type = kPlayerJoined;
    joined.slot = newcomer.slot;
    session_datagram::SetText(joined.name, newcomer.name);
    SendToOthers(Pack(joined), true);
    if (!newcomer.reportedJoined) {
        newcomer.reportedJoined = true;
        auto record = std::make_unique<CEventRecord>(kEventPlayerJoined, newcomer.slot);
        record->SetText(2, newcomer.name.c_str());
        Post(std::move(record));
    }
    // Sends to the newcomer alone, first the session's own properties and then those of each
    // player present. This waits until the newcomer knows every player, because HandleProperty
    // there looks the owner up by slot and treats an unknown one as an error.
    auto send = [&](std::vector<uint8_t> plain, bool sequenced) { SendTo(in.sender, std::move(plain), sequenced); };
    SendAllTo(ownSlot_, ownSlot_, send);
    for (const PlayerRef& player : players_.Present()) player->SendAllTo(player->slot, ownSlot_, send);
}

// The newcomer now has everyone's address. With host 0, member 1 and newcomer 2, the host answers
// for itself at once and announces 2 to member 1, whose HandleAnnouncement then answers 2
// directly. The newcomer is skipped.
void CTavoGame::HandleAllAnnounced(const Incoming& in)
{
    if (!hosting_) return;
    for (const PlayerRef& player : players_.Present()) {
        if (player == in.sender) continue;
        if (player->slot == ownSlot_) {
            SenderSlot answer{};
            answer.header.type = kAddressCheckAnswer;
            answer.senderSlot = ownSlot_;
            SendTo(in.sender, Pack(answer), true);
        } else {
            SendAnnouncement(player, *in.sender, false);
        }
    }
}

// Tells an established member that a newcomer finished joining. The player must already be known
// from an announcement; an unknown slot or one already reported is dropped without an event.
void CTavoGame::HandlePlayerJoined(const Incoming& in)
{
    const PlayerJoined joined = Unpack<PlayerJoined>(in.bytes);
    PlayerRef player = players_.Get(joined.slot);
    if (!player || player->reportedJoined) return;
    player->reportedJoined = true;
    player->confirmed = true;
    auto record = std::make_unique<CEventRecord>(kEventPlayerJoined, joined.slot);
    record->SetText(2, TextOf(joined.name).c_str());
    Post(std::move(record));
}

void CTavoGame::HandleChat(const Incoming& in)
{
    const Chat chat = Unpack<Chat>(in.bytes);
    uint32_t code = kEventGameChat;
    if (chat.targetKind == kTargetGroup) code = kEventGroupChat;
    else if (chat.targetKind == kTargetPlayer) code = kEventPrivateChat;
    else if (chat.targetKind != kTargetAll) return;
    // Only private chat is filtered by target. Group and game chat are posted whatever the target
    // word says.
    if (code == kEventPrivateChat && chat.target != ownSlot_) return;
    auto record = std::make_unique<CEventRecord>(code, chat.senderSlot);
    record->SetText(2, TextOf(chat.text).c_str());
    Post(std::move(record));
}

void CTavoGame::HandlePlayerLeft(const Incoming& in)
{
    const PlayerLeft left = Unpack<PlayerLeft>(in.bytes);
    // A member may only say that it leaves; the host may say it of anyone.
    if (left.slot != in.sender->slot && !(in.sender->kind & CTavoPlayer::kHostKindBit)) return;
    // Posted before the player is removed. The record keeps the speaker and the leaver apart: when
    // host 0 removes player 2 it carries 0, then 2, then the reason.
    Post(std::make_unique<CEventRecord>(kEventPlayerLeft, left.senderSlot, left.slot, left.reason));
    // The host put this member out. With the closed id and the idle state, Receive goes on taking
    // acknowledgements and query answers and drops the rest. A hosting side keeps its session.
    if (left.slot == ownSlot_) {
        if (!hosting_) {
            sessionId_ = kClosedId;
            state_ = kIdle;
        }
        return;
    }
    RemovePlayer(left.slot, left.reason, false);
}

void CTavoGame::HandleProperty(const Incoming& in)
{
    const Property property = Unpack<Property>(in.bytes);
    // The value follows directly behind the fixed part of the datagram.
    const uint8_t* value = in.bytes.data() + sizeof(Property);
    // The bits are tested in this order, so an id carrying several counts as a session property
    // first, then as a player's. The last argument of SetBlob is false here, while
    // CTavoGameSession passes true for values the application sets.
    if (property.propertyId & kPropertySession) {
        SetBlob(property.propertyId, value, property.valueLength, false);
        Post(std::make_unique<CEventRecord>(kEventGamePropertyChanged, property.senderSlot, property.propertyId));
    } else if (property.propertyId & kPropertyPlayer) {
        PlayerRef owner = players_.Get(property.target);
        if (!owner) {
            // It is the sender that is removed, not the unknown target: naming a player this side
            // lacks means the two no longer agree on who is in the session.
            RemovePlayer(in.sender->slot, kTavoNotPartOfSession, true);
            return;
        }
        owner->SetBlob(property.propertyId, value, property.valueLength, false);
        Post(std::make_unique<CEventRecord>(kEventPlayerPropertyChanged, property.senderSlot, property.target,
                                            property.propertyId));
    } else if (property.propertyId & kPropertyGroup) {
        // No group value is stored here; the event carries the sender, the group and the property
        // id.
        Post(std::make_unique<CEventRecord>(kEventGroupPropertyChanged, property.senderSlot, property.target,
                                            property.propertyId));
    }
}

// Picks the event by target kind as HandleChat does, and drops private data meant for another
// slot. The record also carries the send flags and the target, so a receiver of group data can
// tell which group was meant.
void CTavoGame::HandleUserData(const Incoming& in)
{
    const UserData data = Unpack<UserData>(in.bytes);
    uint32_t code = kEventGameData;
    if (data.targetKind == kTargetGroup) code = kEventGroupData;
    else if (data.targetKind == kTargetPlayer) code = kEventPrivateData;
    else if (data.targetKind != kTargetAll) return;
    if (code == kEventPrivateData && data.target != ownSlot_) return;
    auto record = std::make_unique<CEventRecord>(code, data.senderSlot, data.sendFlags, data.target);
    record->SetBlob(data.data, data.length);
    Post(std::move(record));
}
