/*
 * Carries the application's calls to the one CTavoGame behind it. Calls that need a running
 * session take this interface's lock, then the session's, and fail when the session is not open;
 * Join and Host go without this because they start one. Properties are routed to the session or to
 * a player by their id. Sinks are called with the session's lock released, between BeginDirectCall
 * and EndDirectCall, and changing the sink waits for such calls to finish.
 */
#include "sdk/src/session/game_session.h"

#include <cstring>

#include "platform/net/socket_api.h"
#include "sdk/src/session/session_datagrams.h"

namespace {

// What each call made through SESSION_CALL returns when the session is not open.
constexpr uint32_t kNoSession = kTavoNotInitialised;

// Building a std::string from a null pointer is undefined, so null becomes empty text here.
std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

} // namespace

CTavoGameSession::CTavoGameSession(CTavoGame& game, CDispatcherPool& dispatcher)
    : game_(game), dispatcher_(dispatcher), ghi_("GHI")
{
}

// Detaches the sink from dispatcher and session and waits for running direct calls before the
// members are destroyed.
CTavoGameSession::~CTavoGameSession() { ChangeSink(nullptr); }

// The id decides, not the slot: without the player bit the session itself is the container and the
// slot is ignored. For a player, the caller's hold keeps the object alive as long as the bare
// pointer is in use. An empty slot gives null.
CTavoPropertyContainer* CTavoGameSession::ContainerOf(uint32_t slot, uint32_t propertyId, PlayerRef& hold)
{
    if (!(propertyId & kTavoToPlayer)) return &game_;
    hold = game_.Players().Get(slot);
    return hold.get();
}

// Every operation below holds "GHI", then the session's lock, so a player's
// property send always finds the session's lock already taken.
#define SESSION_CALL(label)                                   \
    CNamedLockGuard holdInterface(ghi_, label);               \
    CTavoPropertyLockGuard holdSession(game_);                \
    if (!game_.IsOpen()) return kNoSession

// An empty slot gives kTavoFailed here, where the other property calls return kTavoNotFound.
uint32_t CTavoGameSession::SetIntProperty(uint32_t slot, uint32_t propertyId, int32_t value)
{
    SESSION_CALL("SetIntProperty");
    PlayerRef player;
    CTavoPropertyContainer* container = ContainerOf(slot, propertyId, player);
    if (!container) return kTavoFailed;
    container->SetInt(propertyId, value, true);
    return kTavoOk;
}

uint32_t CTavoGameSession::GetIntProperty(uint32_t slot, uint32_t propertyId, int32_t* value)
{
    SESSION_CALL("GetIntProperty");
    if (!value) return kTavoUnreadable;
    PlayerRef player;
    CTavoPropertyContainer* container = ContainerOf(slot, propertyId, player);
    if (!container) return kTavoNotFound;
    *value = container->GetInt(propertyId);
    return kTavoOk;
}

uint32_t CTavoGameSession::SetStringProperty(uint32_t slot, uint32_t propertyId, const char* text)
{
    SESSION_CALL("SetStringProperty");
    if (!text) return kTavoUnreadable;
    PlayerRef player;
    CTavoPropertyContainer* container = ContainerOf(slot, propertyId, player);
    if (!container) return kTavoNotFound;
    // Refused is the one result reported as an error; any other counts as success.
    return container->SetText(propertyId, text, true) == PropertySetResult::Refused ? kTavoOutOfRange : kTavoOk;
}

// Hands out the pointer from the container instead of a copy, and both locks are released on
// return. A caller that needs the text for longer should copy it.
uint32_t CTavoGameSession::GetStringProperty(uint32_t slot, uint32_t propertyId, const char** text)
{
    SESSION_CALL("GetStringProperty");
    if (!text) return kTavoUnreadable;
    PlayerRef player;
    CTavoPropertyContainer* container = ContainerOf(slot, propertyId, player);
    if (!container) return kTavoNotFound;
    *text = static_cast<const char*>(container->GetPointer(propertyId));
    return kTavoOk;
}

uint32_t CTavoGameSession::SetBlobProperty(uint32_t slot, uint32_t propertyId, const void* data, uint32_t length)
{
    SESSION_CALL("SetBlobProperty");
    // Null data is accepted with length 0, which sets an empty value.
    if (length && !data) return kTavoUnreadable;
    PlayerRef player;
    CTavoPropertyContainer* container = ContainerOf(slot, propertyId, player);
    if (!container) return kTavoNotFound;
    return container->SetBlob(propertyId, data, length, true) == PropertySetResult::Refused ? kTavoOutOfRange
                                                                                              : kTavoOk;
}

// Can be called twice, first for the size and then for the bytes. With 12 bytes stored, a null
// buffer sets the length to 12. A buffer of 8 gives kTavoBufferShort and leaves the 8 as it was. A
// buffer of 16 is filled and the length becomes 12.
uint32_t CTavoGameSession::GetBlobProperty(uint32_t slot, uint32_t propertyId, void* buffer, uint32_t* length)
{
    SESSION_CALL("GetBlobProperty");
    if (!length) return kTavoUnreadable;
    PlayerRef player;
    CTavoPropertyContainer* container = ContainerOf(slot, propertyId, player);
    if (!container) return kTavoNotFound;
    // Read under the same lock as the copy below, so the size cannot change between the test and
    // the copy.
    const uint32_t stored = container->GetLength(propertyId);
    if (!buffer) {
        *length = stored;
        return kTavoOk;
    }
    if (*length < stored) return kTavoBufferShort;
    container->Copy(propertyId, buffer, *length);
    *length = stored;
    return kTavoOk;
}

uint32_t CTavoGameSession::FindPlayer(const char* name, uint32_t* slot)
{
    SESSION_CALL("FindPlayer");
    if (!name || !slot) return kTavoUnreadable;
    const int32_t found = game_.Players().FindByName(name);
    if (found < 0) return kTavoNotFound;
    *slot = static_cast<uint32_t>(found);
    return kTavoOk;
}

// The pointer leads into the player's own name string, so it lasts no longer than that string
// stays unchanged.
uint32_t CTavoGameSession::GetPlayerName(uint32_t slot, const char** name)
{
    SESSION_CALL("GetPlayerName");
    if (!name) return kTavoUnreadable;
    PlayerRef player = game_.Players().Get(slot);
    if (!player) return kTavoNotFound;
    *name = player->name.c_str();
    return kTavoOk;
}

uint32_t CTavoGameSession::SendGroupChat(uint32_t group, const char* text)
{
    SESSION_CALL("SendGroupChat");
    if (!text) return kTavoUnreadable;
    return game_.SendChat(session_datagram::kTargetGroup, group, text);
}

// The slot travels as the target, and HandleChat at the receiver drops the text if it is not its
// own slot.
uint32_t CTavoGameSession::SendPrivateChat(uint32_t slot, const char* text)
{
    SESSION_CALL("SendPrivateChat");
    if (!text) return kTavoUnreadable;
    return game_.SendChat(session_datagram::kTargetPlayer, slot, text);
}

uint32_t CTavoGameSession::SendGameChat(const char* text)
{
    SESSION_CALL("SendGameChat");
    if (!text) return kTavoUnreadable;
    // The target is 0 because HandleChat does not read it for this kind.
    return game_.SendChat(session_datagram::kTargetAll, 0, text);
}

uint32_t CTavoGameSession::CloseSession(uint32_t reason)
{
    SESSION_CALL("CloseSession");
    return game_.CloseSession(reason);
}

uint32_t CTavoGameSession::StartGame()
{
    SESSION_CALL("StartGame");
    return game_.StartGame();
}

uint32_t CTavoGameSession::Leave()
{
    SESSION_CALL("Leave");
    return game_.Leave();
}

// Whether this side may remove the player is left to Kick; nothing about it is tested here.
uint32_t CTavoGameSession::KickPlayer(uint32_t slot, uint32_t reason)
{
    SESSION_CALL("KickPlayer");
    return game_.Kick(slot, reason);
}

// Takes no SESSION_CALL, since no session is open yet and that test would turn every join away.
uint32_t CTavoGameSession::Join(uint32_t applicationB, uint32_t applicationA, uint32_t sessionId,
                                const char* hostAddress, uint32_t hostPort, const char* playerName,
                                const char* sessionName, const char* password)
{
    uint32_t address = 0;
    // The port is tested at full width before it is narrowed, as 65536 would otherwise become 0.
    if (!hostAddress || !net::ParseDottedAddress(hostAddress, address) || hostPort == 0 || hostPort > 65535) {
        // A bad address is reported the way a refusal is, through the sink, while the call itself
        // returns kTavoOk. Callers must therefore not take that value as proof that a request went
        // out. Without a sink nothing is reported, and there is no direct call to end.
        if (ITavoGameSink* sink = game_.BeginDirectCall()) {
            sink->OnJoinRefused(kTavoFailed);
            game_.EndDirectCall();
        }
        return kTavoOk;
    }
    return game_.Join(applicationB, applicationA, sessionId, address, static_cast<uint16_t>(hostPort),
                      TextOrEmpty(playerName), TextOrEmpty(sessionName), TextOrEmpty(password));
}

uint32_t CTavoGameSession::Host(uint32_t applicationB, uint32_t applicationA, uint32_t sessionId,
                                const char* sessionName, const char* password, const char* playerName,
                                const char* ownAddress, uint32_t, const void* userData, uint32_t userDataLength)
{
    // The loopback address stands when the caller gives none or an empty text. Text that is
    // present but does not parse makes the call fail.
    uint32_t address = 0x7F000001;
    if (ownAddress && *ownAddress && !net::ParseDottedAddress(ownAddress, address)) return kTavoFailed;
    return game_.Host(applicationB, applicationA, sessionId, TextOrEmpty(sessionName), TextOrEmpty(password),
                      TextOrEmpty(playerName), address, userData, userDataLength);
}

uint32_t CTavoGameSession::GetPlayerCount(uint32_t* count)
{
    SESSION_CALL("GetPlayerCount");
    if (!count) return kTavoUnreadable;
    *count = game_.Players().Count();
    return kTavoOk;
}

// Collects the slots under the session's lock and calls the sink after releasing it, so the
// network side is not held up by the application. "GHI" stays held throughout. The list is a
// snapshot: a player may have left by the time its slot is reported.
uint32_t CTavoGameSession::EnumPlayers()
{
    std::vector<uint32_t> slots;
    ITavoGameSink* sink = nullptr;
    CNamedLockGuard holdInterface(ghi_, "EnumPlayers");
    {
        CTavoPropertyLockGuard holdSession(game_);
        if (!game_.IsOpen()) return kNoSession;
        for (const PlayerRef& player : game_.Players().Present()) slots.push_back(player->slot);
        sink = game_.BeginDirectCall();
    }
    // With no sink no direct call was begun, so none may be ended.
    if (!sink) return kTavoOk;
    for (uint32_t slot : slots) sink->OnEnumPlayer(slot);
    game_.EndDirectCall();
    return kTavoOk;
}

// The answer is the return code: kTavoOk for the host, kTavoFailed for a member, and kNoSession
// when no session is open.
uint32_t CTavoGameSession::IsHost()
{
    SESSION_CALL("IsHost");
    return game_.Hosting() ? kTavoOk : kTavoFailed;
}

void CTavoGameSession::ChangeSink(ITavoGameSink* sink)
{
    // No "GHI" here: the dispatcher's lock comes first, then the session's.
    {
        std::lock_guard<std::mutex> hold(sinkChange_);
        std::unique_ptr<CGameSinkTarget> next = sink ? std::make_unique<CGameSinkTarget>(sink) : nullptr;
        // The new target and the session's sink are switched in one step, so events and direct
        // calls do not go to different sinks.
        dispatcher_.ChangeTarget(next.get(), [&] { game_.SetSink(sink); });
        // The old target moves into next and is destroyed at the end of this block, after the
        // dispatcher has been given its replacement.
        target_.swap(next);
    }
    // Outside the change's own lock, so a sink may change the sink from a direct call.
    game_.WaitForDirectCalls();
}

uint32_t CTavoGameSession::SetSink(ITavoGameSink* sink)
{
    ChangeSink(sink);
    return kTavoOk;
}

uint32_t CTavoGameSession::RemoveSink(ITavoGameSink** oldSink)
{
    // Must be read before the change below, which clears it.
    if (oldSink) *oldSink = game_.Sink();
    ChangeSink(nullptr);
    return kTavoOk;
}

uint32_t CTavoGameSession::GetPlayerInfo(uint32_t slot, void* info)
{
    SESSION_CALL("GetPlayerInfo");
    if (!info) return kTavoUnreadable;
    PlayerRef player = game_.Players().Get(slot);
    if (!player) return kTavoNotFound;
    // Taken after the session's lock, the same order as in a property send.
    CTavoPropertyLockGuard holdPlayer(*player);
    TavoPlayerInfo block{};
    block.slot = player->slot;
    block.kind = player->kind;
    block.address = player->address;
    block.port = player->port;
    block.keepAliveDue = player->keepAliveDue;
    block.lastRoundTrip = player->lastRoundTrip;
    block.resendInterval = player->resendInterval;
    block.roundTripSum = player->roundTripSum;
    block.bytesSent = player->bytesSent;
    block.sequencedSent = player->sequencedSent;
    block.acknowledged = player->acknowledged;
    block.key = player->key;
    // The block starts out zeroed and the copy stops one byte short, so a long name is cut but
    // still ends in zero.
    std::strncpy(block.name, player->name.c_str(), sizeof block.name - 1);
    // Filled locally and copied at the end, so info needs room for a whole TavoPlayerInfo but no
    // particular alignment.
    std::memcpy(info, &block, sizeof block);
    return kTavoOk;
}

uint32_t CTavoGameSession::SendData(uint32_t flags, uint32_t length, const void* data)
{
    SESSION_CALL("SendData");
    return game_.SendUserData(session_datagram::kTargetAll, 0, flags, data, length);
}

// Despite its name this addresses one group. The send-to-host flag is cleared and the other flags
// pass through unchanged.
uint32_t CTavoGameSession::SendDataToAll(uint32_t group, uint32_t flags, uint32_t length, const void* data)
{
    SESSION_CALL("SendDataToAll");
    return game_.SendUserData(session_datagram::kTargetGroup, group, flags & ~kTavoSendToHost, data, length);
}

// HandleUserData at the receiver drops the data if the slot is not its own, and otherwise posts it
// as private data.
uint32_t CTavoGameSession::SendDataTo(uint32_t slot, uint32_t flags, uint32_t length, const void* data)
{
    SESSION_CALL("SendDataTo");
    return game_.SendUserData(session_datagram::kTargetPlayer, slot, flags, data, length);
}

uint32_t CTavoGameSession::SetGameState(uint32_t value)
{
    SESSION_CALL("SetGameState");
    return game_.SetGameState(value);
}

uint32_t CTavoGameSession::SetFileFolder(const char* folder)
{
    SESSION_CALL("SetFileFolder");
    if (!folder) return kTavoUnreadable;
    return game_.SetFileFolder(folder);
}

// Only the name is tested here; whether the slot can serve the file is for the session to decide,
// and its code is returned as it is.
uint32_t CTavoGameSession::RequestFile(uint32_t slot, const char* name)
{
    SESSION_CALL("RequestFile");
    if (!name) return kTavoUnreadable;
    return game_.RequestFile(slot, name);
}

uint32_t CTavoGameSession::OfferFile(uint32_t slot, const char* name)
{
    SESSION_CALL("OfferFile");
    if (!name) return kTavoUnreadable;
    return game_.OfferFile(slot, name);
}

uint32_t CTavoGameSession::SetUserData(const void* data, uint32_t length)
{
    SESSION_CALL("SetUserData");
    return game_.SetUserData(data, length);
}
