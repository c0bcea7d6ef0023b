/*
 * Wraps a DirectPlay provider object and keeps its own copy of the session description, the found
 * sessions and the players. Init or InitWith must come first; most calls made without a provider
 * fail with an uninitialized error. After that a session is hosted or joined, messages are sent
 * and polled, and Close or Shutdown ends it. Results mostly pass through Check, which turns
 * failures into error text, while the polling calls store theirs directly because an empty queue
 * is normal.
 */
#include "sys/net/sys_net_dplay.h"

#include "sys/net/sys_net_errors.h"
#include "sys/net/sys_net_system_message.h"
#include "platform/dplay/provider_registry.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kEmptyMessage = "SYS_NET_DPLAY::GetMessage():Message Size is 0";

}  // namespace

SYS_NET_DPLAY::SYS_NET_DPLAY() { Clear(); }

SYS_NET_DPLAY::~SYS_NET_DPLAY() { Shutdown(); }

// Releases the provider without closing its session, which is why Shutdown calls Close first. This
// is also the one place where the error flag and text are reset.
void SYS_NET_DPLAY::Clear()
{
    provider_ = {};
    play_.reset();
    description_ = {};
    hasDescription_ = false;
    localPlayer_ = kNoPlayer;
    sessions_.clear();
    players_.clear();
    host_ = false;
    error_ = false;
    errorText_.clear();
    result_ = 0;
    errorResult_ = 0;
    name_.clear();
}

// A later success updates result_ but leaves the error text, flag and errorResult_ of an earlier
// failure standing.
bool SYS_NET_DPLAY::Check(uint32_t result)
{
    result_ = result;
    if (result == dplay::kOk) return true;
    SetErrorFromResult();
    return false;
}

void SYS_NET_DPLAY::SetErrorFromResult()
{
    errorResult_ = result_;
    SetErrorText(NetErrorText(result_));
}

void SYS_NET_DPLAY::SetErrorText(const char* text)
{
    if (!text || !*text) return;
    errorText_ = text;
    error_ = true;
}

void SYS_NET_DPLAY::SetName(const char* text) { name_ = text ? text : ""; }

bool SYS_NET_DPLAY::Init(const dplay::Guid& provider)
{
    return InitWith(provider, dplay::CreateProvider(provider));
}

bool SYS_NET_DPLAY::InitWith(const dplay::Guid& provider, std::unique_ptr<dplay::Provider> play)
{
    // Wipes the stored name and any earlier error as well, so SetName belongs after Init.
    Clear();
    provider_ = provider;
    play_ = std::move(play);
    // A null provider is reported as unavailable, and every later call then sees an empty play_.
    return Check(play_ ? dplay::kOk : dplay::kUnavailable);
}

void SYS_NET_DPLAY::Shutdown()
{
    ClearSessions();
    ClearPlayers();
    if (play_) {
        // Needs play_ still alive: it destroys the local player and then closes the session
        // through it.
        Close();
        play_.reset();
    }
    Clear();
}

bool SYS_NET_DPLAY::HostSession(const char* sessionName, const char* playerName, uint32_t maxPlayers,
                                const char* password)
{
    if (!play_) return Check(dplay::kUninitialized);
    dplay::SessionDesc d;
    // Includes the password bit that JoinSession demands of a session.
    d.flags = kHostedFlags;
    d.application = provider_;
    d.maxPlayers = maxPlayers;
    d.name = sessionName ? sessionName : "";
    d.password = password ? password : "";
    if (!Check(play_->Host(d))) return false;
    // Reads the description back because SetSessionDesc refuses to work without one; a failure
    // here does not stop the hosting.
    GetSessionDesc();
    host_ = true;
    return CreatePlayer(playerName, true);
}

bool SYS_NET_DPLAY::JoinSession(const dplay::Guid& instance, const char* password)
{
    if (!play_) return Check(dplay::kUninitialized);
    if (!Check(play_->Join(instance, provider_, password ? password : ""))) return false;
    // Only sessions hosted by this program are joined: they always ask for the version text.
    if (!GetSessionDesc() || !(description_.flags & dplay::kSessionPasswordRequired)) {
        // Close may destroy a player and overwrite result_, so the access-denied code is stored
        // only afterwards.
        Close();
        result_ = dplay::kAccessDenied;
        SetErrorFromResult();
        return false;
    }
    host_ = false;
    return true;
}

void SYS_NET_DPLAY::Close()
{
    DestroyLocalPlayer();
    if (play_) play_->Close();
    host_ = false;
}

bool SYS_NET_DPLAY::CreatePlayer(const char* shortName, bool)
{
    if (!play_) return Check(dplay::kUninitialized);
    uint32_t id = kNoPlayer;
    if (!Check(play_->CreatePlayer(shortName ? shortName : "", id))) return false;
    localPlayer_ = id;
    return true;
}

bool SYS_NET_DPLAY::DestroyPlayer(uint32_t id)
{
    // Having no player counts as success, so Close can run before a player was ever created.
    if (id == kNoPlayer) return true;
    if (!play_) return Check(dplay::kUninitialized);
    if (!Check(play_->DestroyPlayer(id))) return false;
    if (id == localPlayer_) localPlayer_ = kNoPlayer;
    return true;
}

void SYS_NET_DPLAY::DestroyLocalPlayer() { DestroyPlayer(localPlayer_); }

bool SYS_NET_DPLAY::GetSessionDesc()
{
    // Dropped before the query, so that after a failure description() returns null and not stale
    // data.
    hasDescription_ = false;
    description_ = {};
    if (!play_) return Check(dplay::kUninitialized);
    dplay::SessionDesc d;
    if (!Check(play_->GetSessionDesc(d))) return false;
    description_ = d;
    hasDescription_ = true;
    return true;
}

bool SYS_NET_DPLAY::SetSessionDesc()
{
    // A refusal here sets no error text, unlike a failure reported by the provider.
    if (!host_ || !play_ || !hasDescription_) return false;
    return Check(play_->SetSessionDesc(description_));
}

bool SYS_NET_DPLAY::CloseJoining()
{
    // Fetches the current description first, so that only the join flag changes when the whole
    // record is written back.
    if (!host_ || !GetSessionDesc()) return false;
    description_.flags |= dplay::kSessionJoinDisabled;
    return SetSessionDesc();
}

bool SYS_NET_DPLAY::EnumSessions(uint32_t timeout, uint32_t)
{
    ClearSessions();
    if (!play_) return Check(dplay::kUninitialized);
    std::vector<dplay::SessionDesc> found;
    if (!Check(play_->EnumSessions(provider_, timeout, found))) return false;
    for (const dplay::SessionDesc& d : found) {
        if (!EnumSessionsCallback(&d)) break;
    }
    // Null marks the end of the list; the callback adds nothing for it.
    EnumSessionsCallback(nullptr);
    return true;
}

bool SYS_NET_DPLAY::EnumSessionsCallback(const dplay::SessionDesc* desc)
{
    if (!desc) return false;
    AddSession(desc->instance, desc->name.c_str());
    return true;
}

// Adds to the stored list without clearing it, and an id already known ends the walk. With player
// 5 stored, a provider list of 5, 9 adds nothing, so call ClearPlayers first for a full list.
bool SYS_NET_DPLAY::EnumPlayers()
{
    if (!play_) return Check(dplay::kUninitialized);
    std::vector<dplay::PlayerEntry> found;
    if (!Check(play_->Players(found))) return false;
    for (const dplay::PlayerEntry& p : found) {
        if (!EnumPlayersCallback(p.id, p.name.c_str())) break;
    }
    return true;
}

bool SYS_NET_DPLAY::EnumPlayersCallback(uint32_t id, const char* shortName)
{
    if (IsKnownPlayer(id)) return false;
    // A player without a name yet is skipped, not taken as the end of the list.
    if (!shortName || !*shortName) return true;
    return AddPlayer(id, shortName);
}

bool SYS_NET_DPLAY::AddSession(const dplay::Guid& instance, const char* name)
{
    sessions_.push_back({instance, name ? name : ""});
    return true;
}

bool SYS_NET_DPLAY::AddPlayer(uint32_t id, const char* name)
{
    players_.push_back({id, name ? name : ""});
    return true;
}

void SYS_NET_DPLAY::ClearSessions() { sessions_.clear(); }

void SYS_NET_DPLAY::ClearPlayers() { players_.clear(); }

// The pointer stays valid only until the session list changes.
const char* SYS_NET_DPLAY::SessionNameAt(uint16_t n) const
{
    return n < sessions_.size() ? sessions_[n].name.c_str() : nullptr;
}

const dplay::Guid* SYS_NET_DPLAY::SessionGuidAt(uint16_t n) const
{
    return n < sessions_.size() ? &sessions_[n].instance : nullptr;
}

const char* SYS_NET_DPLAY::PlayerNameAt(uint16_t n) const
{
    return n < players_.size() ? players_[n].name.c_str() : nullptr;
}

uint32_t SYS_NET_DPLAY::PlayerIdAt(uint16_t n) const
{
    return n < players_.size() ? players_[n].id : kNoPlayer;
}

bool SYS_NET_DPLAY::IsKnownPlayer(uint32_t id) const
{
    return std::any_of(players_.begin(), players_.end(), [&](const dplay::PlayerEntry& p) { return p.id == id; });
}

// Asks the provider and not the stored list, so it also finds players that were never enumerated.
// The output string is left as it was on failure.
bool SYS_NET_DPLAY::GetPlayerName(uint32_t id, std::string& out)
{
    if (!play_) return Check(dplay::kUninitialized);
    std::vector<dplay::PlayerEntry> found;
    if (!Check(play_->Players(found))) return false;
    for (const dplay::PlayerEntry& p : found) {
        if (p.id == id) {
            out = p.name;
            return true;
        }
    }
    return Check(dplay::kInvalidPlayer);
}

bool SYS_NET_DPLAY::SendToAll(const void* data, size_t size, bool guaranteed)
{
    return SendTo(data, size, dplay::kAllPlayers, guaranteed);
}

bool SYS_NET_DPLAY::SendTo(const void* data, size_t size, uint32_t player, bool guaranteed)
{
    if (!play_) return Check(dplay::kUninitialized);
    if (!data || size == 0) return Check(dplay::kInvalidParams);
    // A message of exactly kMaxSend bytes still goes out.
    if (size > kMaxSend) return Check(dplay::kSendTooBig);
    return Check(play_->Send(localPlayer_, player, static_cast<const uint8_t*>(data), size, guaranteed));
}

bool SYS_NET_DPLAY::HasMessages(uint32_t)
{
    if (!play_) return false;
    uint32_t count = 0;
    // Stored without Check, so a failed poll raises no error text.
    result_ = play_->MessageCount(count);
    return result_ == dplay::kOk && count > 0;
}

// Copies the record's raw bytes, so that notices travel through the same buffer as player
// messages; the receiver tells them apart by sender 0.
std::vector<uint8_t> SYS_NET_DPLAY::ConvertSystemMessage(const dplay::Notice& notice)
{
    SYS_NET_SYSTEM_MESSAGE m = SYS_NET_SYSTEM_MESSAGE::Make(notice.type, notice.id1, notice.id2);
    std::vector<uint8_t> out(sizeof m);
    std::memcpy(out.data(), &m, sizeof m);
    return out;
}

bool SYS_NET_DPLAY::GetMessage(std::vector<uint8_t>& message, uint32_t& sender)
{
    message.clear();
    sender = 0;
    if (!play_) return false;
    dplay::Packet p;
    result_ = play_->Receive(p);
    if (result_ != dplay::kOk) {
        if (result_ != dplay::kNoMessages) SetErrorFromResult();
        return false;
    }
    if (p.from == dplay::kSystemSender) {
        // Set before the notice is handed on, so a handler already sees isHost() as true.
        if (p.notice.type == dplay::kNoticeHost) host_ = true;
        message = ConvertSystemMessage(p.notice);
        return true;
    }
    // An empty packet sets the error text although result_ stays at success.
    if (p.data.empty()) {
        SetErrorText(kEmptyMessage);
        return false;
    }
    sender = p.from;
    message = std::move(p.data);
    return true;
}

// Drains the queue until GetMessage returns false, and returns true even if a failure ended the
// loop; hasError() tells more. An empty packet also stops it, leaving later messages for the next
// call. Without a handler the messages are dropped.
bool SYS_NET_DPLAY::ReceiveAll(const Handler& handler)
{
    std::vector<uint8_t> message;
    uint32_t sender = 0;
    while (GetMessage(message, sender)) {
        if (handler) handler(message.data(), message.size(), sender);
    }
    return true;
}

uint32_t SYS_NET_DPLAY::hostPlayer()
{
    uint32_t id = play_ ? play_->HostPlayer() : 0;
    // Maps the provider's 0 to the class's own marker for no player.
    return id ? id : kNoPlayer;
}
