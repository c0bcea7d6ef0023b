/*
 * Runs the lobby as a host and member message protocol driven by Step: Receive reads the queued
 * messages first, then HostStep or ClientStep moves the current wait forward. The host edits
 * table_ and broadcasts it whole, while members send requests and overwrite their copy with what
 * arrives. Start freezes the table and either collects ready answers or asks for the transfer
 * page, where BeginTransfer must run before messages can advance the transfer. That transfer is
 * stop and wait: acks_ holds one flag per slot, and the host goes on only when all six are set.
 * Fail drops the transport in the middle of a call, so callers test transport_ again afterwards.
 */
#include "game/menus/lan_lobby.h"

#include "platform/dplay/dplay_results.h"
#include "platform/os/path.h"
#include "sys/net/sys_net_errors.h"
#include "sys/net/sys_net_system_message.h"
#include "sys/sys_file.h"
#include "world/core/text_format.h"
#include "world/mission/mission_loader.h"
#include "world/session/game_session.h"
#include "world/session/net_message.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr uint16_t kTextFree = 89;
constexpr uint16_t kTextClosed = 90;
constexpr uint16_t kTextRemoved = 93;
// Resend intervals, measured from lastSend_. A resend renews lastSend_ but not waitSince_, so
// repeating a message does not postpone the wait limit.
constexpr uint32_t kStartResendMs = 1000;
constexpr uint32_t kTableResendMs = 200;
constexpr uint32_t kHeaderResendMs = 100;
constexpr uint32_t kChunkResendMs = 10;
constexpr uint32_t kEndResendMs = 100;
constexpr uint32_t kClientPauseMs = 2000;
constexpr uint32_t kMaxSavedSlot = 9;
// Offsets into the saved image, which itself begins kSaveImageOffset bytes into the file. The flag
// of player 2 is at 865 + 2 * 1022 = 2909 in the image, so at 2913 in the file.
constexpr size_t kPresentFlag = 865;
constexpr size_t kPlayerBlockBytes = 1022;
constexpr size_t kPlayerCountByte = 128;
constexpr int kShuffleDraws = 64;

// Notices that end a player: destroyed, or removed from a group.
bool IsDeparture(uint32_t type) { return type == 0x0005 || type == 0x0021 || type == 0x0106; }

// Exact payload size of each fixed-size type. CheckedPayload refuses a mismatch, which is why the
// handlers read payload bytes of these types without checking the length again. A new fixed-size
// type needs its entry here, or its handler must check the length itself.
uint32_t ExpectedPayload(uint32_t type)
{
    switch (type) {
    case LanLobby::kClose:
    case LanLobby::kTableRequest:
    case LanLobby::kEnd: return 0;
    case LanLobby::kTable:
    case LanLobby::kStart:
    case LanLobby::kSavedStart: return sizeof(LanSlotTable);
    case LanLobby::kSlotRequest:
    case LanLobby::kHeader: return 6;
    case LanLobby::kReady:
    case LanLobby::kTableReceived:
    case LanLobby::kHeaderReceived:
    case LanLobby::kEndReceived:
    case LanLobby::kStartPositions:
    case LanLobby::kWares: return 1;
    case LanLobby::kChunkReceived:
    case LanLobby::kMission: return 4;
    default: return 0xFFFFFFFF;  // chat and chunks have their own rules
    }
}

// Decides which sender check a message gets: FromHost for the types listed here, FromMember for
// the rest. A new message sent by the host must be added, or members will drop it.
bool HostsType(uint32_t type)
{
    switch (type) {
    case LanLobby::kClose:
    case LanLobby::kTable:
    case LanLobby::kStart:
    case LanLobby::kSavedStart:
    case LanLobby::kHeader:
    case LanLobby::kChunk:
    case LanLobby::kEnd:
    case LanLobby::kMission:
    case LanLobby::kStartPositions:
    case LanLobby::kWares: return true;
    default: return false;
    }
}

// Copied with memcpy because the field may lie at an odd address inside a message. Both ends use
// the machine's own byte order.
uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The message's payload when its header fits the bytes received and the type's size; null else.
const uint8_t* CheckedPayload(const uint8_t* message, size_t size, uint32_t& type, uint32_t& payloadSize)
{
    if (message == nullptr || size < LanLobby::kHeaderBytes) return nullptr;
    NetMessage h;
    std::memcpy(&h, message, sizeof h);
    type = h.type;
    payloadSize = h.payloadSize;
    // The size test above keeps this subtraction from wrapping. With 60 bytes received, a header
    // may claim at most 4 bytes of payload.
    if (payloadSize > size - LanLobby::kHeaderBytes) return nullptr;
    const uint32_t expected = ExpectedPayload(type);
    if (expected != 0xFFFFFFFF && payloadSize != expected) return nullptr;
    return message + LanLobby::kHeaderBytes;
}

// Writes to a neighbouring ".tmp" file and renames it over the target, so a failed write leaves
// the earlier file as it was. False means that nothing was replaced.
bool WriteWhole(const std::string& gamePath, const std::vector<uint8_t>& bytes)
{
    const std::string disk = os::ResolvePath(gamePath);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(disk).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    const std::string temp = disk + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure; otherwise the loop could spin without progress.
        // A short write just advances the offset and goes round again.
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    // close stands first so that the descriptor is released even when a write has already failed,
    // and its own error also prevents the rename.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), disk.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    os::ClearPathCache();
    return ok;
}

}  // namespace

LanLobby::LanLobby(LanSlotTable& table, LanLobbyView& view, os::Clock& clock, TextSource texts)
    : table_(table), view_(view), clock_(clock), texts_(std::move(texts))
{
    if (const char* ms = std::getenv("HEARTHMOOR_LAN_WAIT_MS")) {
        // The whole value must be a number from 1 to 4294967295: "5000" gives five seconds, while
        // "5s", "0" or an empty value keep the default.
        char* end = nullptr;
        const unsigned long v = std::strtoul(ms, &end, 10);
        if (end != ms && *end == 0 && v > 0 && v <= 0xFFFFFFFFul) waitLimitMs_ = uint32_t(v);
    }
}

LanLobby::~LanLobby() = default;

// Falls back to an empty string when there is no text source or no such text, so callers can pass
// the result on without a null test.
const char* LanLobby::Text(uint16_t id) const
{
    const char* t = texts_ ? texts_(id) : nullptr;
    return t ? t : "";
}

void LanLobby::SetTransport(std::unique_ptr<SYS_NET_DPLAY> transport)
{
    transport_ = std::move(transport);
    // Forgets the previous session's host, whose id would otherwise still pass FromHost.
    knownHost_ = 0;
    if (transport_) g_localTransportPlayer = transport_->localPlayer();
}

// Hands the live session over without the closing message that CloseLanSession sends as host.
// Afterwards transport_ is null and Step does nothing.
std::unique_ptr<SYS_NET_DPLAY> LanLobby::TakeTransport()
{
    SetWait(Wait::kNone);
    return std::move(transport_);
}

void LanLobby::CloseLanSession()
{
    if (transport_) {
        // Must go out before the reset, since SendLobbyMessage needs the transport.
        if (transport_->isHost()) SendLobbyMessage(kClose, nullptr, 0);
        transport_.reset();
    }
    SetWait(Wait::kNone);
    frozen_ = false;
    entered_ = false;
    buffer_.clear();
    buffer_.shrink_to_fit();
}

// Sends to the whole session, whoever the message is meant for; receivers sort it out by sender
// and type. False without a transport or when header and payload together exceed kMaxSend.
bool LanLobby::SendLobbyMessage(uint32_t type, const void* payload, size_t size)
{
    if (!transport_ || size > SYS_NET_DPLAY::kMaxSend - kHeaderBytes) return false;
    NetMessage h{};
    h.type = type;
    h.payloadSize = uint32_t(size);
    std::vector<uint8_t> message(kHeaderBytes + size);
    std::memcpy(message.data(), &h, sizeof h);
    if (size) std::memcpy(message.data() + kHeaderBytes, payload, size);
    return transport_->SendToAll(message.data(), message.size(), true);
}

// Clears the occupant only. Whether the slot is open, its index and its start position stay as
// they were, so callers that close a slot set open themselves.
void LanLobby::FreeSlot(LanSlot& s, uint16_t text)
{
    s.used = 0;
    s.host = 0;
    s.playerId = LanSlot::kNoPlayer;
    s.SetName(Text(text));
}

void LanLobby::InitSlotTable()
{
    frozen_ = false;
    entered_ = false;
    // Departures are remembered per set-up; ids left over from an earlier one would make ResetAcks
    // skip players.
    gone_.clear();
    table_ = LanSlotTable{};
    table_.mission = 0;
    table_.wares = 1;
    table_.startPositions = 0;
    for (uint8_t i = 0; i < 6; ++i) {
        table_.slots[i].slotIndex = i;
        FreeSlot(table_.slots[i], kTextFree);
    }
    if (IsHost()) {
        LanSlot& s = table_.slots[0];
        s.used = s.open = s.host = 1;
        s.playerId = LocalId();
        std::string name;
        if (transport_->GetPlayerName(s.playerId, name)) s.SetName(name.c_str());
        BroadcastSlotTable();
    }
    view_.ShowTable();
}

// Works as a toggle: a free slot is taken, the player's own slot is given up, and a slot held by
// somebody else is left alone. It does not look at open, so callers test that first.
void LanLobby::TakeSlot(uint32_t playerId, uint8_t slot)
{
    if (slot >= 6 || playerId == LanSlot::kNoPlayer) return;
    LanSlot& s = table_.slots[slot];
    if (!s.used) {
        // Leaves the player's former slot before the new one is filled, so that one player never
        // holds two.
        for (LanSlot& other : table_.slots)
            if (other.used && other.playerId == playerId) FreeSlot(other, kTextFree);
        s.used = 1;
        s.playerId = playerId;
        s.slotIndex = slot;
        s.host = IsHost() && playerId == LocalId();
        std::string name;
        if (transport_ && transport_->GetPlayerName(playerId, name)) s.SetName(name.c_str());
    } else if (s.playerId == playerId) {
        FreeSlot(s, kTextFree);
    } else {
        return;
    }
    BroadcastSlotTable();
    view_.ShowTable();
}

// Empties the slot but does not remove the player from the session, so the same player can ask for
// a slot again.
void LanLobby::KickSlot(uint8_t slot)
{
    if (slot >= 6 || !table_.slots[slot].used) return;
    LanSlot& s = table_.slots[slot];
    // The extra zero byte ends the name even if it fills the whole field. The copy is taken before
    // SetName overwrites the name, because the notice still needs it.
    char name[sizeof s.name + 1] = {};
    std::memcpy(name, s.name, sizeof s.name);
    s.used = 0;
    s.host = 0;
    s.playerId = LanSlot::kNoPlayer;
    const std::string line = FormatText(Text(kTextRemoved), {name});
    // The terminating zero is sent too, since OnLobbyMessage drops chat that does not end inside
    // its payload.
    SendLobbyMessage(kChat, line.c_str(), line.size() + 1);
    view_.AddChatLine(line);
    s.SetName(Text(kTextFree));
    BroadcastSlotTable();
    view_.ShowTable();
}

// Payload is the player id in four bytes, then the slot in two. The host compares the id with the
// transport's sender and ignores the request if they differ.
void LanLobby::RequestSlot(uint8_t slot)
{
    uint8_t payload[6];
    const uint32_t id = LocalId();
    const uint16_t index = slot;
    std::memcpy(payload, &id, 4);
    std::memcpy(payload + 4, &index, 2);
    SendLobbyMessage(kSlotRequest, payload, sizeof payload);
}

void LanLobby::RequestSlotTable() { SendLobbyMessage(kTableRequest, nullptr, 0); }

// Does nothing on a member, so the slot methods can call it without asking who is the host.
void LanLobby::BroadcastSlotTable()
{
    if (IsHost()) SendLobbyMessage(kTable, &table_, sizeof table_);
}

bool LanLobby::FreeSlotsNotIn(const std::vector<uint32_t>& players)
{
    if (!IsHost() || frozen_) return false;
    bool freed = false;
    for (LanSlot& s : table_.slots) {
        if (!s.used || std::find(players.begin(), players.end(), uint32_t{s.playerId}) != players.end()) continue;
        FreeSlot(s, kTextFree);
        freed = true;
    }
    // One broadcast covers all the slots freed in this pass; none is sent when nothing changed.
    if (freed) {
        BroadcastSlotTable();
        view_.ShowTable();
    }
    return freed;
}

// A member only sends a request and sees the change when the host's table comes back. For the
// host, a click on a used slot empties it, even its own, and a click on a free open slot moves the
// host there.
void LanLobby::ClickSlot(uint8_t slot)
{
    if (slot >= 6 || !transport_) return;
    if (!IsHost()) {
        RequestSlot(slot);
        return;
    }
    if (frozen_) return;
    const LanSlot& s = table_.slots[slot];
    if (s.used)
        KickSlot(slot);
    else if (s.open)
        TakeSlot(LocalId(), slot);
}

// Needs two or more players in open slots, the host among them. A host who has given up its slot
// cannot start, even with three members seated.
bool LanLobby::StartAllowed() const
{
    if (!IsHost() || frozen_) return false;
    int playing = 0;
    bool hostIn = false;
    for (const LanSlot& s : table_.slots) {
        if (!s.used || !s.open) continue;
        ++playing;
        if (s.host && s.playerId == LocalId()) hostIn = true;
    }
    return playing >= 2 && hostIn;
}

// Takes a map or a saved network game. A key that is out of range or whose file cannot be read
// leaves the table unchanged and broadcasts nothing.
void LanLobby::SelectMap(uint32_t key)
{
    if (!IsHost() || frozen_) return;
    const bool saved = key >= LanSlotTable::kFirstSavedMission;
    if (saved && key > LanSlotTable::kFirstSavedMission + kMaxSavedSlot) return;
    if (!saved) {
        SYS_FILE file(MissionLoader::NetworkFile(key).c_str());
        if (file.Size() == 0) return;
        const int16_t most = MissionLoader::ReadMaxPlayers(file);
        table_.mission = key;
        // Limits the map's figure to 1 to 6 slots: 4 stays 4, 8 becomes 6, and 0, a negative value
        // or anything above 254 becomes 1.
        table_.playerCount = uint8_t(std::clamp<int>(most > 254 ? 1 : most, 1, 6));
        for (uint8_t i = 0; i < 6; ++i) {
            LanSlot& s = table_.slots[i];
            if (i < table_.playerCount) {
                s.open = 1;
                if (!s.used) FreeSlot(s, kTextFree);
            } else {
                // A slot beyond the map's player count loses its occupant, who has to pick another
                // one. Slots that stay open keep theirs.
                FreeSlot(s, kTextClosed);
                s.open = 0;
            }
        }
    } else {
        const uint32_t before = table_.mission;
        table_.mission = key;
        // The key was stored before the read, so a failed read puts the old mission back. The read
        // itself changes nothing in the table until the file has proved long enough.
        if (!ReadSavedNetworkGame(uint16_t(key - LanSlotTable::kFirstSavedMission))) {
            table_.mission = before;
            return;
        }
    }
    view_.ShowTable();
    BroadcastSlotTable();
}

// Opens a slot for each player marked present in the saved image and closes the others. The file
// must hold at least 4 + 9041 = 9045 bytes. Players already seated in slots that stay open remain
// there.
bool LanLobby::ReadSavedNetworkGame(uint16_t slot)
{
    SYS_FILE file(GameSession::SaveFileName(slot, true).c_str());
    std::vector<uint8_t> head(kSaveImageOffset + kSaveImageBytes);
    if (file.Size() < head.size() || file.ReadExact(head.data(), uint32_t(head.size())) != 1)
        return false;
    const uint8_t* image = head.data() + kSaveImageOffset;
    table_.playerCount = std::min<uint8_t>(image[kPlayerCountByte], 6);
    for (uint8_t p = 0; p < 6; ++p) {
        LanSlot& s = table_.slots[p];
        if (image[kPresentFlag + kPlayerBlockBytes * p] != 0) {
            s.open = 1;
            if (!s.used) FreeSlot(s, kTextFree);
        } else {
            FreeSlot(s, kTextClosed);
            s.open = 0;
        }
    }
    return true;
}

// Gives each used slot a different start position below the player count. The result depends only
// on the seed and the table: with seed 0 and six places the first two draws are 0 and 2.
void LanLobby::ShuffleStartPositions(uint32_t seed)
{
    const uint8_t count = std::min<uint8_t>(table_.playerCount, 6);
    if (count == 0) return;
    std::array<bool, 6> taken{};
    uint8_t given = 0;
    uint32_t state = seed;
    auto draw = [&state, count] {
        // A linear congruential step; the 32-bit overflow is intended. The upper half is used
        // because the low bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        return uint8_t((state >> 16) % count);
    };
    for (LanSlot& s : table_.slots) {
        if (!s.used) continue;
        if (given == count) return;  // more players than the map has places
        uint8_t pick = draw();
        // Draws again while the place is taken, up to 64 draws in all, and then falls back to the
        // lowest free place. One exists, because given is still below count here.
        for (int n = 1; n < kShuffleDraws && taken[pick]; ++n) pick = draw();
        if (taken[pick]) pick = uint8_t(std::find(taken.begin(), taken.begin() + count, false) - taken.begin());
        taken[pick] = true;
        s.startPosition = pick;
        ++given;
    }
}

// Steps through 0 to 2 and stops at the ends: +1 at 2 stays 2. Only the single byte is sent, not
// the whole table.
void LanLobby::ChangeWares(int step)
{
    if (!IsHost() || frozen_) return;
    table_.wares = uint8_t(std::clamp(int(table_.wares) + step, 0, 2));
    SendLobbyMessage(kWares, &table_.wares, 1);
    view_.ShowTable();
}

void LanLobby::ChangeStartPositions(int step)
{
    if (!IsHost() || frozen_) return;
    table_.startPositions = uint8_t(std::clamp(int(table_.startPositions) + step, 0, 1));
    SendLobbyMessage(kStartPositions, &table_.startPositions, 1);
    view_.ShowTable();
}

// Puts '~' before every character of the name, so "Bob" saying "hi" becomes "~B~o~b~: hi".
bool LanLobby::SendLanChat(const char* playerName, const char* text)
{
    if (text == nullptr || *text == 0) return false;
    std::string line;
    for (const char* c = playerName ? playerName : ""; *c; ++c) {
        line += '~';
        line += *c;
    }
    line += "~: ";
    line += text;
    // The limit covers the marked-up name as well, so a long name shortens the text. The
    // terminator comes on top, giving a payload of at most 256 bytes.
    if (line.size() > kMaxChat) line.resize(kMaxChat);
    SendLobbyMessage(kChat, line.c_str(), line.size() + 1);
    view_.AddChatLine(line);
    return true;
}

// Every change of wait goes through here, so that both the wait limit and the resend interval
// start afresh.
void LanLobby::SetWait(Wait wait)
{
    wait_ = wait;
    waitSince_ = lastSend_ = clock_.Now();
}

// Starts a new round of answers. Empty slots, the local player and members who have left count as
// answered at once, so AllAcked waits only for those who can still reply.
void LanLobby::ResetAcks()
{
    for (uint8_t i = 0; i < 6; ++i) {
        const LanSlot& s = table_.slots[i];
        const bool gone = std::find(gone_.begin(), gone_.end(), uint32_t{s.playerId}) != gone_.end();
        acks_[i] = !s.used || s.playerId == LocalId() || gone;
    }
}

bool LanLobby::AllAcked() const { return std::all_of(acks_.begin(), acks_.end(), [](bool a) { return a; }); }

// The slot comes from the payload, so it must belong to the sender; nobody can answer for another
// player.
void LanLobby::Acknowledge(uint32_t sender, uint8_t slot)
{
    if (slot >= 6 || table_.slots[slot].playerId != sender || !table_.slots[slot].used) return;
    // Only a first answer extends the wait. Repeats from one member cannot hold off the limit
    // while another stays silent.
    if (!acks_[slot]) waitSince_ = clock_.Now();
    acks_[slot] = true;
}

uint8_t LanLobby::OwnSlot() const { return table_.FindPlayer(LocalId()); }

bool LanLobby::FromHost(uint32_t sender) const
{
    // The host's last messages may be read after the provider already named its successor.
    return transport_ && !transport_->isHost() && sender != 0 &&
           (sender == transport_->hostPlayer() || sender == knownHost_);
}

// Sender 0 is refused because system notices use it, and the host's own id because its messages
// are not requests.
bool LanLobby::FromMember(uint32_t sender) const
{
    return transport_ && transport_->isHost() && sender != 0 && sender != transport_->localPlayer();
}

// Joining is closed before the table is frozen, so no newcomer is left without a slot. For a saved
// game nothing is sent yet: the transfer page calls BeginTransfer, which sends the table.
void LanLobby::Start()
{
    if (!StartAllowed()) return;
    transport_->CloseJoining();
    frozen_ = true;
    if (table_.mission >= LanSlotTable::kFirstSavedMission) {
        view_.RequestPage(kPageTransfer);
        return;
    }
    ResetAcks();
    // Shuffled before the table goes out, since members take their positions from that message.
    // Resends carry the same table and do not shuffle again.
    if (table_.startPositions) ShuffleStartPositions(clock_.Now());
    SendLobbyMessage(kStart, &table_, sizeof table_);
    SetWait(Wait::kStartAcks);
}

// Resets all progress on both sides. The host reads and announces the game at once; a member first
// pauses and then reports that it has the table.
void LanLobby::BeginTransfer()
{
    chunksDone_ = 0;
    chunkCount_ = kNoChunks;
    transferSize_ = 0;
    cursor_ = 0;
    bufferWritten_ = false;
    buffer_.clear();
    stats_ = TransferStats{};
    stats_.startedMs = clock_.Now();
    if (!transport_) return;
    if (!IsHost()) {
        SetWait(Wait::kFirstPause);
        return;
    }
    if (!BeginHostTransfer()) SetWait(Wait::kNone);
}

bool LanLobby::BeginHostTransfer()
{
    SYS_FILE file(GameSession::SaveFileName(uint16_t(table_.mission - LanSlotTable::kFirstSavedMission), true).c_str());
    const uint32_t size = file.Size();
    if (size == 0 || size > kMaxTransfer) return false;
    buffer_.resize(size);
    if (file.ReadExact(buffer_.data(), size) != 1) return false;
    // The players nobody takes stay out of the resumed game.
    for (uint8_t p = 0; p < 6; ++p) {
        const size_t flag = kSaveImageOffset + kPresentFlag + kPlayerBlockBytes * p;
        // Clears the present flag of each player whose slot is empty. This happens before the file
        // is written and sent, so the host and the members resume from identical bytes.
        if (!table_.slots[p].used && flag < size) buffer_[flag] = 0;
    }
    if (!WriteWhole(resumeFile_, buffer_)) return false;
    transferSize_ = size;
    bool members = false;
    for (const LanSlot& s : table_.slots) members = members || (s.used && s.playerId != LocalId());
    // With nobody else seated there is nothing to transfer, and the host goes straight into the
    // game from the file just written.
    if (!members) {
        buffer_.clear();
        EnterGame();
        return true;
    }
    // Rounds up: 9045 bytes make 3 chunks, the last with 1045 bytes. The largest transfer,
    // 16777216 bytes, makes 4195, far below the kNoChunks marker.
    chunkCount_ = uint16_t((size + kChunkBytes - 1) / kChunkBytes);
    stats_.chunks = chunkCount_;
    stats_.bytes = size;
    ResetAcks();
    SendLobbyMessage(kSavedStart, &table_, sizeof table_);
    SetWait(Wait::kTableAcks);
    return true;
}

uint32_t LanLobby::Percent() const
{
    // On a member kNoChunks means either that no header has come or that the end has been
    // received; bufferWritten_ tells them apart. Otherwise 3 of 8 chunks show as 37.
    if (chunkCount_ == 0 || chunkCount_ == kNoChunks) return chunkCount_ == kNoChunks && bufferWritten_ ? 100 : 0;
    return uint32_t(chunksDone_) * 100 / chunkCount_;
}

void LanLobby::EnterGame()
{
    SetWait(Wait::kNone);
    // Stops the loop in Receive after the current message, leaving later ones queued in the
    // transport for the game.
    entered_ = true;
    stats_.endedMs = clock_.Now();
    view_.LeaveIntoGame();
}

// Closes the session and returns to the provider page. The transport is gone afterwards, so a
// caller must not go on using it.
void LanLobby::Fail(const std::string& status)
{
    CloseLanSession();
    view_.RequestPage(kPageProvider);
    view_.ShowStatus(status);
}

// A member abandons the session, while the host drops only those that did not answer. They are
// noted in gone_ so that later rounds do not wait for them either.
void LanLobby::GiveUpWaiting()
{
    if (!IsHost()) {
        Fail(NetErrorText(dplay::kTimeout));
        return;
    }
    // The members that never answered are put out of the session; the game's departure rule
    // keeps the others in step.
    for (uint8_t i = 0; i < 6; ++i) {
        if (acks_[i]) continue;
        transport_->DestroyPlayer(table_.slots[i].playerId);
        gone_.push_back(uint32_t{table_.slots[i].playerId});
        // Marking the slot answered lets HostStep take the next stage in the same call.
        acks_[i] = true;
    }
}

void LanLobby::Step()
{
    if (!transport_) return;
    // Noted before the messages are read, because reading them may already make the transport
    // report another host.
    const uint32_t host = transport_->hostPlayer();
    if (host != 0 && host != SYS_NET_DPLAY::kNoPlayer && host != transport_->localPlayer()) knownHost_ = host;
    Receive();
    // A message may have closed the session or ended the wait, so both are tested again before
    // stepping.
    if (!transport_ || wait_ == Wait::kNone) return;
    // Read after Receive, which may have renewed waitSince_; an earlier time would lie before the
    // start of the wait.
    const uint32_t now = clock_.Now();
    if (IsHost())
        HostStep(now);
    else
        ClientStep(now);
}

// Takes at least one step, even with a budget of 0, and stops early once the wait ends, the game
// is entered or the session is gone.
void LanLobby::StepFor(uint32_t budgetMs)
{
    const uint32_t start = clock_.Now();
    for (;;) {
        Step();
        if (!transport_ || entered_ || wait_ == Wait::kNone || os::Elapsed(start, clock_.Now()) >= budgetMs) return;
        clock_.Sleep(1);
    }
}

void LanLobby::Receive()
{
    // One at a time: once the game is entered, what follows is the game's.
    std::vector<uint8_t> m;
    uint32_t sender = 0;
    while (transport_ && !entered_ && transport_->GetMessage(m, sender)) {
        if (page_ == kPageTransfer)
            OnTransferMessage(m.data(), m.size(), sender);
        else
            OnLobbyMessage(m.data(), m.size(), sender);
    }
}

// Each stage does the same: when all have answered, it clears the flags, sends the next message
// and sets the next wait; otherwise it repeats the current message once its interval has passed.
// For a saved game the order is table, header, chunks, end.
void LanLobby::HostStep(uint32_t now)
{
    if (!AllAcked() && os::Elapsed(waitSince_, now) >= waitLimitMs_) GiveUpWaiting();
    const uint32_t sinceSend = os::Elapsed(lastSend_, now);
    switch (wait_) {
    case Wait::kStartAcks:
        if (AllAcked()) {
            EnterGame();
        } else if (sinceSend >= kStartResendMs) {
            SendLobbyMessage(kStart, &table_, sizeof table_);
            lastSend_ = now;
        }
        break;
    case Wait::kTableAcks:
        if (AllAcked()) {
            // Cleared before the header goes out, so answers to the table cannot count for the
            // header.
            ResetAcks();
            uint8_t header[6];
            std::memcpy(header, &chunkCount_, 2);
            std::memcpy(header + 2, &transferSize_, 4);
            SendLobbyMessage(kHeader, header, sizeof header);
            SetWait(Wait::kHeaderAcks);
        } else if (sinceSend >= kTableResendMs) {
            SendLobbyMessage(kSavedStart, &table_, sizeof table_);
            lastSend_ = now;
        }
        break;
    case Wait::kHeaderAcks:
        if (AllAcked()) {
            cursor_ = 0;
            view_.ShowStatus("");
            ResetAcks();
            SendChunk();
            SetWait(Wait::kChunkAcks);
        } else if (sinceSend >= kHeaderResendMs) {
            uint8_t header[6];
            std::memcpy(header, &chunkCount_, 2);
            std::memcpy(header + 2, &transferSize_, 4);
            SendLobbyMessage(kHeader, header, sizeof header);
            lastSend_ = now;
        }
        break;
    case Wait::kChunkAcks:
        if (AllAcked()) {
            // Moves past the chunk just confirmed, using the same length rule as SendChunk.
            // cursor_ and chunksDone_ must advance together, since one gives the data and the
            // other its index.
            cursor_ += std::min(kChunkBytes, buffer_.size() - cursor_);
            ++chunksDone_;
            ResetAcks();
            if (chunksDone_ >= chunkCount_) {
                // The host wrote its own file in BeginHostTransfer, and no chunk will be sent
                // again, so the memory can go.
                buffer_.clear();
                buffer_.shrink_to_fit();
                SendLobbyMessage(kEnd, nullptr, 0);
                SetWait(Wait::kEndAcks);
            } else {
                    SendChunk();
                SetWait(Wait::kChunkAcks);
            }
        } else if (sinceSend >= kChunkResendMs) {
            // Neither cursor_ nor chunksDone_ has moved, so this repeats the same chunk.
            SendChunk();
            lastSend_ = now;
        }
        break;
    case Wait::kEndAcks:
        if (AllAcked()) {
            EnterGame();
        } else if (sinceSend >= kEndResendMs) {
            SendLobbyMessage(kEnd, nullptr, 0);
            lastSend_ = now;
        }
        break;
    default: break;
    }
}

// Payload is the index and the length, two bytes each, then the data. For 9045 bytes, chunk 2
// starts at 8000 and carries 1045 bytes.
void LanLobby::SendChunk()
{
    const size_t length = std::min(kChunkBytes, buffer_.size() - cursor_);
    std::vector<uint8_t> payload(4 + length);
    const uint16_t index = chunksDone_, n = uint16_t(length);
    std::memcpy(payload.data(), &index, 2);
    std::memcpy(payload.data() + 2, &n, 2);
    std::memcpy(payload.data() + 4, buffer_.data() + cursor_, length);
    SendLobbyMessage(kChunk, payload.data(), payload.size());
}

// The member's side of the transfer. The two pauses return early and so skip the wait limit below;
// the stages that depend on the host break and reach it.
void LanLobby::ClientStep(uint32_t now)
{
    const uint32_t waited = os::Elapsed(waitSince_, now);
    const uint8_t own = OwnSlot();
    switch (wait_) {
    case Wait::kFirstPause:
        if (waited >= kClientPauseMs) {
            SendLobbyMessage(kTableReceived, &own, 1);
            SetWait(Wait::kHeaderWanted);
        }
        return;
    case Wait::kHeaderWanted:
        // OnTransferMessage sets the count when a valid header arrives, possibly already during
        // the first pause.
        if (chunkCount_ != kNoChunks) SetWait(Wait::kSecondPause);
        break;
    case Wait::kSecondPause:
        if (waited >= kClientPauseMs) {
            SendLobbyMessage(kHeaderReceived, &own, 1);
            // Sized before chunks are accepted, because StoreChunk copies into it and refuses data
            // when its size differs from transferSize_.
            buffer_.assign(transferSize_, 0);
            cursor_ = 0;
            view_.ShowStatus("");
            SetWait(Wait::kChunksWanted);
        }
        return;
    case Wait::kChunksWanted:
        // The file is on disk before the end message is accepted, so a member enters the game only
        // with a complete file to resume.
        if (chunksDone_ >= chunkCount_) {
            if (!WriteWhole(resumeFile_, buffer_)) {
                Fail("ERROR:Cannot write the saved game!");
                return;
            }
            bufferWritten_ = true;
            buffer_.clear();
            buffer_.shrink_to_fit();
            SetWait(Wait::kEndWanted);
        }
        break;
    case Wait::kEndWanted:
        // The end message resets the count to kNoChunks, which is the signal here. The answer is
        // of type kHeaderReceived, which the host also counts while it waits in kEndAcks.
        if (chunkCount_ == kNoChunks) {
            if (own < 6) SendLobbyMessage(kHeaderReceived, &own, 1);
            EnterGame();
            return;
        }
        break;
    default: return;
    }
    // A wait begun above (after writing the received file) is younger than `now`.
    if (transport_ && wait_ != Wait::kNone && os::Elapsed(waitSince_, clock_.Now()) >= waitLimitMs_)
        Fail(NetErrorText(dplay::kTimeout));
}

// Takes over the host's whole table. A mission beyond the last saved slot becomes 0: with saved
// games starting at 50, 59 is kept and 60 is not.
void LanLobby::ReplaceTable(const uint8_t* payload)
{
    std::memcpy(&table_, payload, sizeof table_);
    table_.Normalise();
    if (table_.mission >= LanSlotTable::kFirstSavedMission + kMaxSavedSlot + 1) table_.mission = 0;
}

void LanLobby::OnSystemNotice(const uint8_t* message, size_t size)
{
    if (size < sizeof(SYS_NET_SYSTEM_MESSAGE)) return;
    SYS_NET_SYSTEM_MESSAGE notice;
    std::memcpy(&notice, message, sizeof notice);
    view_.ShowStatus(SYS_NET_SYSTEM_MESSAGE::NameOf(notice.type));
    if (!IsDeparture(notice.type)) return;
    // A notice about the local player ends the session for a member on the set-up or transfer
    // page. It is never counted as another member's departure.
    if (notice.firstId == LocalId()) {
        if (!IsHost() && (page_ == kPageSetup || page_ == kPageTransfer)) Fail(SYS_NET_SYSTEM_MESSAGE::NameOf(notice.type));
        return;
    }
    // A member that leaves has nothing more to answer, in this wait or a later one.
    if (IsHost()) {
        gone_.push_back(notice.firstId);
        const uint8_t slot = table_.FindPlayer(notice.firstId);
        // Set directly instead of through Acknowledge: the departed player sends nothing, and
        // leaving does not extend the wait for the others.
        if (slot < 6 && wait_ != Wait::kNone) acks_[slot] = true;
    }
}

void LanLobby::OnLobbyMessage(const uint8_t* message, size_t size, uint32_t sender)
{
    // System notices are recognised by their first four bytes and must come from sender 0. A
    // player's message that begins with the marker is dropped.
    if (size >= 4 && U32(message) == SYS_NET_SYSTEM_MESSAGE::kMarker) {
        if (sender == 0) OnSystemNotice(message, size);
        return;
    }
    uint32_t type = 0, length = 0;
    const uint8_t* payload = CheckedPayload(message, size, type, length);
    if (payload == nullptr) return;
    // Chat is handled before the sender checks because both host and members send it.
    if (type == kChat) {
        if (page_ != kPageSetup || length == 0) return;
        const size_t text = strnlen(reinterpret_cast<const char*>(payload), length);
        if (text == length) return;  // not terminated inside its payload
        view_.AddChatLine(std::string(reinterpret_cast<const char*>(payload), std::min(text, kMaxChat)));
        return;
    }
    if (HostsType(type) ? !FromHost(sender) : !FromMember(sender)) return;
    switch (type) {
    case kClose:
        if (page_ == kPageSetup) Fail("");
        break;
    case kTable:
        ReplaceTable(payload);
        if (page_ == kPageSetup) view_.ShowTable();
        break;
    case kTableRequest:
        if (page_ == kPageSetup && !frozen_) BroadcastSlotTable();
        break;
    case kSlotRequest: {
        if (page_ != kPageSetup || frozen_) break;
        const uint16_t slot = U16(payload + 4);
        // The id in the payload must be the real sender, and the slot must be open, which TakeSlot
        // does not test. Asking for one's own slot gives it up.
        if (U32(payload) != sender || slot >= 6 || !table_.slots[slot].open) break;
        TakeSlot(sender, uint8_t(slot));
        break;
    }
    case kStart:
    case kSavedStart: {
        // The table is replaced first, because OwnSlot looks the local player up in it. A member
        // without a slot in the final table cannot take part and leaves the set-up page.
        ReplaceTable(payload);
        const uint8_t own = OwnSlot();
        if (own >= 6) {
            if (page_ == kPageSetup) Fail("");
            break;
        }
        frozen_ = true;
        if (type == kSavedStart) {
            view_.RequestPage(kPageTransfer);
            break;
        }
        // The answer goes out before EnterGame, after which the lobby reads no more messages. For
        // a saved game the first answer comes from ClientStep instead.
        SendLobbyMessage(kReady, &own, 1);
        EnterGame();
        break;
    }
    case kReady:
        if (wait_ == Wait::kStartAcks) Acknowledge(sender, payload[0]);
        break;
    case kMission: {
        const uint32_t mission = U32(payload);
        if (mission > LanSlotTable::kFirstSavedMission + kMaxSavedSlot) break;
        table_.mission = mission;
        if (page_ == kPageSetup) view_.ShowTable();
        break;
    }
    case kStartPositions:
        table_.startPositions = std::min<uint8_t>(payload[0], 1);
        if (page_ == kPageSetup) view_.ShowTable();
        break;
    case kWares:
        table_.wares = std::min<uint8_t>(payload[0], 2);
        if (page_ == kPageSetup) view_.ShowTable();
        break;
    default: break;
    }
}

// Accepts chunks strictly in order. True means that the chunk should be acknowledged, whether it
// was stored now or earlier; false leaves it unanswered, and the host sends it again.
bool LanLobby::StoreChunk(const uint8_t* payload, uint32_t size)
{
    const uint16_t index = U16(payload);
    const uint16_t length = U16(payload + 2);
    if (index >= chunkCount_ || index > chunksDone_ || size != 4u + length) return false;
    if (index < chunksDone_) return true;  // again: its acknowledgement was lost
    // Only the last chunk may be shorter than kChunkBytes, and the exact match keeps the copy
    // inside the buffer.
    const size_t expected = std::min(kChunkBytes, buffer_.size() - cursor_);
    if (length != expected || buffer_.size() != transferSize_) return false;
    std::memcpy(buffer_.data() + cursor_, payload + 4, length);
    cursor_ += length;
    ++chunksDone_;
    // Each new chunk restarts the wait limit, so it bounds the silence between chunks and not the
    // whole transfer. Repeats do not restart it.
    waitSince_ = clock_.Now();
    return true;
}

void LanLobby::OnTransferMessage(const uint8_t* message, size_t size, uint32_t sender)
{
    if (size >= 4 && U32(message) == SYS_NET_SYSTEM_MESSAGE::kMarker) {
        if (sender == 0) OnSystemNotice(message, size);
        return;
    }
    uint32_t type = 0, length = 0;
    const uint8_t* payload = CheckedPayload(message, size, type, length);
    if (payload == nullptr || type == kChat) return;
    if (HostsType(type) ? !FromHost(sender) : !FromMember(sender)) return;
    switch (type) {
    case kClose: Fail(""); break;
    case kHeader: {
        // Once the second pause has begun, repeated headers are ignored, so the size cannot change
        // under a buffer already allocated.
        if (wait_ != Wait::kHeaderWanted && wait_ != Wait::kFirstPause) break;
        const uint16_t count = U16(payload);
        const uint32_t total = U32(payload + 2);
        // The count must follow from the size: 9045 bytes are accepted with 3 chunks and refused
        // with 2 or 4.
        if (total == 0 || total > kMaxTransfer || count != (total + kChunkBytes - 1) / kChunkBytes) {
            Fail("ERROR:The saved game cannot be received!");
            break;
        }
        chunkCount_ = count;
        transferSize_ = total;
        stats_.chunks = count;
        stats_.bytes = total;
        break;
    }
    case kTableReceived:
        if (wait_ == Wait::kTableAcks) Acknowledge(sender, payload[0]);
        break;
    case kHeaderReceived:
        if (wait_ == Wait::kHeaderAcks || wait_ == Wait::kEndAcks) Acknowledge(sender, payload[0]);
        break;
    case kEndReceived:
        if (wait_ == Wait::kEndAcks) Acknowledge(sender, payload[0]);
        break;
    case kChunk: {
        // Chunks are still answered in kEndWanted. If the acknowledgement of the last one was
        // lost, the host repeats it, and StoreChunk confirms it by its index without touching the
        // emptied buffer.
        if (wait_ != Wait::kChunksWanted && wait_ != Wait::kEndWanted) break;
        if (length < 4) break;
        const uint8_t own = OwnSlot();
        if (!StoreChunk(payload, length) || own >= 6) break;
        uint8_t answer[4];
        const uint16_t slot = own;
        std::memcpy(answer, payload, 2);
        std::memcpy(answer + 2, &slot, 2);
        SendLobbyMessage(kChunkReceived, answer, sizeof answer);
        break;
    }
    case kChunkReceived: {
        const uint16_t slot = U16(payload + 2);
        // On the host chunksDone_ is the index of the chunk under way, so a late answer to chunk 4
        // does not count for chunk 5.
        if (wait_ == Wait::kChunkAcks && U16(payload) == chunksDone_ && slot < 6) Acknowledge(sender, uint8_t(slot));
        break;
    }
    case kEnd:
        // Ignored until the file has been written; the host repeats the message every 100 ms, so
        // an early one is not missed.
        if (wait_ == Wait::kEndWanted) chunkCount_ = kNoChunks;
        break;
    default: break;
    }
}
