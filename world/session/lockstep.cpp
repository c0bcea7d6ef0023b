/*
 * Runs a network game in turns: clients send their commands to the host, the host merges them into
 * one list, and the machines run that list at the same tick. The main thread packs and executes
 * (StepOnce), the receive thread sends and receives (ReceivePass). They meet in the session header
 * under lock_: sendTurn asks the main thread to pack, mergedReady asks it to execute, and it
 * clears each when done. The host cycles through kCollect, kSend and kExecuting, a client through
 * kSend, kWait and kExecuting. Start must come before the first MainStep.
 */
#include "world/session/lockstep.h"

#include "world/session/command_queue.h"
#include "world/core/text_format.h"
#include "sys/byte_io.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeader = sizeof(NetMessage);
constexpr size_t kChatFlags = 6 * 4;
constexpr uint32_t kNoticeDestroyPlayer = 0x0005;
constexpr uint32_t kNoticeDeletePlayerFromGroup = 0x0021;
constexpr uint32_t kNoticeDeleteGroupFromGroup = 0x0106;
constexpr uint32_t kNoticeHost = 0x0101;
constexpr uint16_t kTextChat = 306;
constexpr uint16_t kTextLeft = 480;
constexpr uint16_t kTextOutOfStep = 481;
constexpr uint16_t kTextStalled = 482;
constexpr uint8_t kSlots = 6;

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The commands of a client's block that it may give: its own, never a departure, within the
// bytes received and the main list's size.
std::vector<uint8_t> OwnCommands(const uint8_t* payload, size_t size, uint8_t player)
{
    std::vector<Command> kept;
    if (payload && size >= 2) {
        ByteReader r(payload, size);
        // The count is the least of the number claimed, the commands that fit in the bytes
        // received, and 500: a block that claims 100 but carries 3 yields 3.
        size_t n = std::min<size_t>(r.U16(), std::min<size_t>((size - 2) / sizeof(Command), 500));
        for (size_t i = 0; i < n; ++i) {
            Command c;
            r.Record(c);
            if (c.player == player && c.code != kCommandPlayerLeft) kept.push_back(c);
        }
    }
    ByteWriter w;
    // The result is a well-formed packet even when nothing was kept or the payload was null: a
    // count of zero.
    w.U16(static_cast<uint16_t>(kept.size()));
    for (const Command& c : kept) w.Bytes(&c, sizeof c);
    return w.Take();
}

}  // namespace

Lockstep::Lockstep(GameSessionImage& image, std::array<std::vector<uint8_t>, 12>& payloads, CommandQueue*& queue,
                   LanSlotTable& table, NetTransport& transport, LockstepExecutor& executor, os::Clock& clock)
    : image_(image), payloads_(payloads), queue_(queue), table_(table), transport_(transport),
      executor_(executor), clock_(clock)
{
}

// The receive thread works on this object's members, so it has to end before they are destroyed.
Lockstep::~Lockstep() { StopNetThread(); }

// Gives the game's queue, or a private one made on first need when there is none, so that packing
// and loading do not meet a null pointer.
CommandQueue& Lockstep::Queue()
{
    if (queue_) return *queue_;
    if (!spare_) spare_ = std::make_unique<CommandQueue>();
    return *spare_;
}

void Lockstep::ClearFlags()
{
    GameSessionHeader& h = header();
    h.mergedReceived = h.mergedReady = h.sendTurn = h.mainWaiting = h.stallNotice = h.threadOutsideLock = 0;
}

void Lockstep::Start()
{
    os::LockGuard guard(lock_);
    GameSessionHeader& h = header();
    ClearFlags();
    // Both sides count from 1. A client sends block 1 and moves to 2; the host, at 1, accepts it,
    // moves to 2 while packing and sends list 2, which the client now expects. Messages of another
    // turn fail the comparison.
    h.sequence = 1;
    for (uint8_t s = 0; s < 12; ++s) ClearSlot(s);
    for (uint8_t p = 0; p < kSlots; ++p) image_.players[p].blockReceived = 0;
    if (IsHost()) {
        h.exchangeState = kCollect;
    } else {
        h.exchangeState = kSend;
        h.sendTurn = 1;
    }
    departed_.fill(false);
    announced_.fill(false);
    std::vector<uint32_t> players = transport_.Players();
    for (uint8_t s = 0; s < kSlots; ++s) {
        const LanSlot& slot = table_.slots[s];
        if (!slot.used || s == local()) continue;
        uint32_t id = slot.playerId;
        // A player already missing from the transport would send no block, and AllBlocksIn would
        // wait for it forever.
        if (std::find(players.begin(), players.end(), id) == players.end()) Depart(s, false);
    }
}

bool Lockstep::StartNetThread()
{
    if (running_) return true;
    running_ = true;
    stop_.Reset();
    header().threadHandle = 1;
    if (!thread_.Start([this] { ThreadBody(); })) {
        running_ = false;
        header().threadHandle = 0;
        return false;
    }
    return true;
}

// The caller must not hold lock_: a pass under way needs it to finish, and Join waits for that
// pass. firstStep_ is set too, since a thread that never saw a first step would otherwise wait on
// it forever.
void Lockstep::StopNetThread()
{
    running_ = false;
    stop_.Set();
    firstStep_.Set();
    if (thread_.Started()) thread_.Join();
    header().threadHandle = 0;
}

void Lockstep::ThreadBody()
{
    // No pass before the first step: the script and a resume read the table undisturbed.
    firstStep_.Wait();
    while (running_) {
        ReceivePass();
        stop_.Wait(10, clock_);
    }
}

// --- main thread ---

Lockstep::StepResult Lockstep::MainStep()
{
    BeginStep();
    for (;;) {
        Pass p = StepOnce();
        if (p == Pass::kDone) return StepResult::kGoOn;
        if (p == Pass::kLeave) return StepResult::kLeave;
        clock_.Sleep(1);
    }
}

void Lockstep::BeginStep()
{
    os::LockGuard guard(lock_);
    waiting_ = true;
    deadline_ = clock_.Now() + kStallMs;
    header().reservedFlag = 0;
    // Stamps the new commands before StepOnce can pack them; packing turns the stamps in given_
    // into in-flight entries for the turn.
    MarkGivenCommands();
    firstStep_.Set();
}

Lockstep::Pass Lockstep::StepOnce()
{
    std::deque<PendingNotice> notices;
    {
        os::LockGuard guard(lock_);
        TakeNotices(notices);
    }
    // Notices are shown with lock_ released, so the receive thread keeps running while one is
    // open.
    if (!ShowNotices(notices)) return Pass::kLeave;
    bool stalled = false;
    {
        os::LockGuard guard(lock_);
        GameSessionHeader& h = header();
        // Packing does not wait for the turn's tick: a client's block can leave while the ticks
        // before the next turn still run, which gives the exchange time to finish.
        if (h.sendTurn) {
            PackTurn();
            if (endAcknowledged_ && IsHost()) return Pass::kDone;
        }
        if (h.tick != h.nextTurnTick) return Pass::kDone;
        if (h.mergedReady) {
            RecordExecuted();
            executor_.ExecuteTurn();
            // Clearing mergedReady hands the exchange back to the receive thread: the host goes on
            // to collect, a client to send its next block. nextTurnTick moves on under the same
            // lock, so the next list is checked against the new turn.
            h.mergedReady = 0;
            h.nextTurnTick += kTurnTicks;
            ++stats_.turns;
            waiting_ = false;
            return Pass::kDone;
        }
        uint32_t now = clock_.Now();
        if (os::Reached(now, deadline_)) stalled = true;
        // Allows the receive thread one resend; the flag is raised again at each pass that still
        // finds no list.
        h.mainWaiting = 1;
    }
    if (stalled) {
        // F1 in the notice leaves at once, the host included: a host that waits for a silent
        // client could otherwise never leave.
        if (!executor_.ShowNotice(kNoticeStalled, TextOf(kTextStalled))) return Pass::kLeave;
        os::LockGuard guard(lock_);
        // Counted from the closing of the notice, so the time it stood open is not taken for a
        // stall.
        deadline_ = clock_.Now() + kStallMs;
    }
    if (!executor_.PumpEvents()) return Pass::kLeave;
    return Pass::kWaiting;
}

bool Lockstep::TakeNotices(std::deque<PendingNotice>& out)
{
    out.swap(notices_);
    return !out.empty();
}

bool Lockstep::ShowNotices(std::deque<PendingNotice>& notices)
{
    for (const PendingNotice& n : notices) {
        bool goOn = executor_.ShowNotice(n.kind, n.text);
        if (n.kind == kNoticeOutOfStep || !goOn) return false;
    }
    return true;
}

void Lockstep::PackTurn()
{
    ClearSlot(kOutgoing);
    if (IsHost()) {
        PackMerged();
    } else {
        PackClientBlock();
    }
    header().sendTurn = 0;
}

void Lockstep::PackMerged()
{
    GameSessionHeader& h = header();
    if (endRequest_) {
        // PackTurn has already cleared the outgoing slot, so HostPass finds no merged list to
        // send, and with nextTurnTick at 0 a game past tick 0 meets no further turn.
        endAcknowledged_ = true;
        h.nextTurnTick = 0;
        return;
    }
    for (uint8_t p = 0; p < kSlots; ++p) {
        uint8_t slot = static_cast<uint8_t>(kFirstBlock + p);
        if (p != local() && !departed_[p] && h.slots[slot].type == kNetBlock) {
            Queue().AppendPacket(payloads_[slot].data(), payloads_[slot].size());
        }
        // Every block slot is cleared, used or not, so a departed player's last block cannot enter
        // a later turn.
        ClearSlot(slot);
    }
    for (uint8_t p = 0; p < kSlots; ++p) {
        if (!departed_[p] || announced_[p] || !image_.players[p].present) continue;
        // A departure travels as a command in the merged list, so the machines handle it at the
        // same tick; announced_ keeps it to one command until BecomeHost clears the marks.
        announced_[p] = true;
        Command left{p, kCommandPlayerLeft, {0, 0, 0, 0}};
        ByteWriter w;
        w.U16(1);
        w.Bytes(&left, sizeof left);
        std::vector<uint8_t> block = w.Take();
        Queue().AppendPacket(block.data(), block.size());
    }
    Queue().MergePending();
    ++h.sequence;
    SetSlot(kOutgoing, kNetMergedBlock, h.sequence, Queue().PackMain());
    // SetSlot zeroes the whole header, so the turn's tick can be written only after it. OnMerged
    // compares it with the client's own nextTurnTick.
    WriteU32(h.slots[kOutgoing].unused, h.nextTurnTick);
    for (uint32_t t : given_) inflight_.push_back({t, h.nextTurnTick});
    given_.clear();
    lastPending_ = 0;
}

void Lockstep::PackClientBlock()
{
    GameSessionHeader& h = header();
    SetSlot(kOutgoing, kNetBlock, h.sequence, Queue().PackPending());
    ++h.sequence;
    for (uint32_t t : given_) inflight_.push_back({t, h.nextTurnTick});
    given_.clear();
    lastPending_ = 0;
}

// Commands beyond the count of the last call are new: with lastPending_ at 2 and 5 pending, three
// entries get the present tick.
void Lockstep::MarkGivenCommands()
{
    uint16_t pending = Queue().pendingCount();
    for (uint16_t i = lastPending_; i < pending; ++i) given_.push_back(header().tick);
    lastPending_ = pending;
}

void Lockstep::RecordExecuted()
{
    uint32_t turn = header().tick;
    for (const Inflight& f : inflight_) {
        if (f.turn != turn) continue;
        // A command given at tick 12 and run in the turn of tick 20 counts as 8.
        uint32_t latency = turn - f.given;
        if (stats_.latencyCount == 0 || latency < stats_.latencyMin) stats_.latencyMin = latency;
        stats_.latencyMax = std::max(stats_.latencyMax, latency);
        stats_.latencySum += latency;
        ++stats_.latencyCount;
    }
    // The signed difference keeps working when ticks wrap: turn 0xFFFFFFF0 seen from tick 4 gives
    // -20 and is dropped as past, though the plain number is larger.
    std::erase_if(inflight_, [&](const Inflight& f) { return static_cast<int32_t>(f.turn - turn) <= 0; });
}

LanSlotTable Lockstep::TableCopy()
{
    os::LockGuard guard(lock_);
    return table_;
}

LockstepStats Lockstep::stats()
{
    os::LockGuard guard(lock_);
    return stats_;
}

// --- receive thread ---

void Lockstep::ReceivePass()
{
    os::LockGuard guard(lock_);
    header().threadOutsideLock = 0;
    if (IsHost()) {
        HostPass();
    } else {
        ClientPass();
    }
    header().threadOutsideLock = 1;
}

bool Lockstep::Awaited(uint8_t p) const
{
    return p != image_.header.localPlayer && table_.slots[p].used && !departed_[p];
}

bool Lockstep::AllBlocksIn() const
{
    for (uint8_t p = 0; p < kSlots; ++p) {
        if (Awaited(p) && !image_.players[p].blockReceived) return false;
    }
    return true;
}

// Sends the last turn message again, at most once per raised mainWaiting. The type test keeps back
// a slot that is empty or holds the slot table from BecomeHost.
void Lockstep::ResendIfWaiting(uint32_t type)
{
    GameSessionHeader& h = header();
    if (!h.mainWaiting) return;
    h.mainWaiting = 0;
    if (h.slots[kOutgoing].type == type) SendMessage(kOutgoing, false);
}

void Lockstep::ReceiveMessages()
{
    transport_.ReceiveAll([this](const uint8_t* m, size_t size, uint32_t sender) { OnNetMessage(m, size, sender); });
}

void Lockstep::HostPass()
{
    GameSessionHeader& h = header();
    switch (h.exchangeState) {
    case kCollect:
        if (transport_.HasMessages()) ReceiveMessages();
        // A message just handled may have moved the state on, as a new slot table does, so it is
        // read again before the turn proceeds.
        if (!IsHost() || h.exchangeState != kCollect) break;
        if (AllBlocksIn()) {
            // Resends cannot set these again for the old turn: the host reads messages only in
            // kCollect, and by the next turn's kCollect PackMerged has raised the sequence.
            for (uint8_t p = 0; p < kSlots; ++p) image_.players[p].blockReceived = 0;
            h.sendTurn = 1;
            h.exchangeState = kSend;
        } else {
            // A client that missed the last list cannot send its next block, so the host repeats
            // the list while it waits for blocks.
            ResendIfWaiting(kNetMergedBlock);
        }
        break;
    case kSend:
        if (h.sendTurn) break;
        if (h.slots[kOutgoing].type == kNetMergedBlock) SendMessage(kOutgoing, false);
        h.mergedReady = 1;
        h.exchangeState = kExecuting;
        break;
    case kExecuting:
        if (!h.mergedReady) {
            h.exchangeState = kCollect;
        } else {
            ResendIfWaiting(kNetMergedBlock);
        }
        break;
    default:
        h.exchangeState = kCollect;
        break;
    }
}

void Lockstep::ClientPass()
{
    GameSessionHeader& h = header();
    switch (h.exchangeState) {
    case kWait:
        h.mergedReceived = 0;
        if (transport_.HasMessages()) ReceiveMessages();
        if (h.mergedReceived && !IsHost() && h.exchangeState == kWait) {
            h.mergedReady = 1;
            h.exchangeState = kExecuting;
        } else if (h.exchangeState == kWait) {
            // Other members' blocks and resends arrive all the time in a larger game, so
            // waiting for a pass without messages could keep a lost block from ever being sent.
            ResendIfWaiting(kNetBlock);
        }
        break;
    case kSend:
        if (h.sendTurn) break;
        if (h.slots[kOutgoing].type == kNetBlock) SendMessage(kOutgoing, false);
        h.exchangeState = kWait;
        break;
    case kExecuting:
        if (!h.mergedReady) {
            h.sendTurn = 1;
            h.exchangeState = kSend;
        } else {
            ResendIfWaiting(kNetBlock);
        }
        break;
    default:
        h.exchangeState = kSend;
        h.sendTurn = 1;
        break;
    }
}

void Lockstep::OnNetMessage(const uint8_t* message, size_t size, uint32_t sender)
{
    if (!message || size < 4) return;
    uint32_t type = ReadU32(message);
    if (type == kNetSystemNotice) {
        // Only the transport makes notices; a peer's message that looks like one is dropped.
        if (sender == 0) OnSystemNotice(message, size);
        return;
    }
    if (size < kHeader || sender == 0) return;
    NetMessage h;
    std::memcpy(&h, message, kHeader);
    const uint8_t* payload = message + kHeader;
    size_t available = size - kHeader;
    bool complete = h.payloadSize <= available;
    // A message shorter than its header claims goes on with a null payload and size 0, so a cut
    // block counts as received with no commands; chat and slot tables need the full payload.
    size_t payloadSize = complete ? h.payloadSize : 0;
    switch (type) {
    case kNetBlock: OnBlock(h, complete ? payload : nullptr, payloadSize, sender); break;
    case kNetMergedBlock: OnMerged(h, complete ? payload : nullptr, payloadSize, sender); break;
    case kNetChat:
        if (complete) OnChat(h, payload, payloadSize, sender);
        break;
    case kNetSlotTable:
        if (complete) OnSlotTable(payload, payloadSize, sender);
        break;
    default: break;
    }
}

void Lockstep::OnBlock(const NetMessage& h, const uint8_t* payload, size_t size, uint32_t sender)
{
    if (!IsHost()) return;
    uint8_t p = h.player;
    if (p >= kSlots || h.sequence != header().sequence || p == local() || departed_[p]) return;
    // The block counts only when the sender's transport id belongs to the slot it names, and only
    // once per turn, so resends have no effect.
    if (table_.FindPlayer(sender) != p || image_.players[p].blockReceived) return;
    SetSlot(static_cast<uint8_t>(kFirstBlock + p), kNetBlock, h.sequence, OwnCommands(payload, size, p));
    header().slots[kFirstBlock + p].player = p;
    image_.players[p].blockReceived = 1;
}

void Lockstep::OnMerged(const NetMessage& h, const uint8_t* payload, size_t size, uint32_t sender)
{
    if (IsHost() || sender != transport_.HostPlayerId() || h.sequence != header().sequence) return;
    if (outOfStep_) return;
    uint32_t turn = ReadU32(h.unused);
    if (turn != header().nextTurnTick) {
        // The old host's last list reached only some machines: running this one would split
        // the game in two, so this machine leaves.
        outOfStep_ = true;
        QueueNotice(kNoticeOutOfStep, TextOf(kTextOutOfStep));
        return;
    }
    header().mergedReceived = 1;
    Queue().LoadPacket(payload, size);
}

void Lockstep::OnChat(const NetMessage& h, const uint8_t* payload, size_t size, uint32_t sender)
{
    if (size < kChatFlags + 1 || local() >= kSlots) return;
    if (ReadU32(payload + 4 * local()) == 0) return;
    for (uint8_t i = 0; i < kChatSlots; ++i) {
        uint8_t slot = static_cast<uint8_t>(kFirstChat + i);
        // kNetSystemNotice marks a free slot, as ClearSlot leaves it. With all chat slots taken
        // the message is dropped.
        if (header().slots[slot].type != kNetSystemNotice) continue;
        std::vector<uint8_t> copy(payload, payload + size);
        // Cuts the text at its first zero or at kMaxChatText and adds a terminator, so
        // TakeChatText can read it as a C string. Of 30 bytes, 24 are flags; "hello" with its zero
        // fills the other 6.
        size_t textLength = 0;
        while (kChatFlags + textLength < copy.size() && copy[kChatFlags + textLength]) ++textLength;
        textLength = std::min(textLength, kMaxChatText);
        copy.resize(kChatFlags + textLength + 1);
        copy.back() = 0;
        SetSlot(slot, kNetChat, h.sequence, std::move(copy));
        header().slots[slot].player = h.player;
        chatSender_[i] = sender;
        return;
    }
}

void Lockstep::OnSlotTable(const uint8_t* payload, size_t size, uint32_t sender)
{
    if (sender != transport_.HostPlayerId() || size != sizeof(LanSlotTable)) return;
    LanSlotTable t;
    std::memcpy(&t, payload, sizeof t);
    t.Normalise();
    table_ = t;
    for (uint8_t s = 0; s < kSlots; ++s) {
        if (!table_.slots[s].used && s != local()) departed_[s] = true;
    }
    GameSessionHeader& h = header();
    ClearFlags();
    // The new host counts from 1 as well, and nextTurnTick stays, so OnMerged can tell whether
    // both stand at the same turn.
    h.sequence = 1;
    h.sendTurn = 1;
    h.exchangeState = kSend;
}

void Lockstep::OnSystemNotice(const uint8_t* message, size_t size)
{
    if (size < kHeader) return;
    uint32_t type = ReadU32(message + 4);
    uint32_t id = ReadU32(message + 48);
    if (type == kNoticeHost) {
        if (IsHost()) BecomeHost();
        return;
    }
    if (type == kNoticeDestroyPlayer || type == kNoticeDeletePlayerFromGroup || type == kNoticeDeleteGroupFromGroup) {
        // FindPlayer sees only used slots and Depart frees the slot, so a second notice about the
        // same player does nothing.
        uint8_t slot = table_.FindPlayer(id);
        if (slot < kSlots && slot != local()) Depart(slot, true);
    }
}

void Lockstep::BecomeHost()
{
    GameSessionHeader& h = header();
    ClearFlags();
    h.exchangeState = kCollect;
    for (uint8_t p = 0; p < kSlots; ++p) image_.players[p].blockReceived = 0;
    h.sequence = 1;
    for (uint8_t s = 0; s < kSlots; ++s) {
        if (table_.slots[s].used && table_.slots[s].host && s != local()) {
            Depart(s, false);
            break;
        }
    }
    if (local() < kSlots) table_.slots[local()].host = 1;
    // Every departure still present goes into this host's lists: the old host may have died
    // before it sent them.
    announced_.fill(false);
    // The copy is taken after the old host's slot is freed and this one marked, so clients get the
    // final table. It goes guaranteed because ResendIfWaiting never repeats it, and a client
    // restarts its count only when it arrives.
    std::vector<uint8_t> copy(sizeof table_);
    std::memcpy(copy.data(), &table_, sizeof table_);
    SetSlot(kOutgoing, kNetSlotTable, 0, std::move(copy));
    SendMessage(kOutgoing, true);
}

void Lockstep::Depart(uint8_t slot, bool notice)
{
    LanSlot& s = table_.slots[slot];
    // The name is taken before the slot is freed; afterwards nobody has it.
    if (notice && s.used) {
        // One byte longer than the field, so the name ends in a zero even when all 44 bytes are
        // used.
        char name[sizeof s.name + 1] = {};
        std::memcpy(name, s.name, sizeof s.name);
        QueueNotice(kNoticeLeft, FormatText(TextOf(kTextLeft).c_str(), {name}));
    }
    s.used = 0;
    s.host = 0;
    s.playerId = LanSlot::kNoPlayer;
    departed_[slot] = true;
}

void Lockstep::QueueNotice(uint8_t kind, std::string text)
{
    if (notices_.size() < kMaxNotices) notices_.push_back({kind, std::move(text)});
}

std::string Lockstep::TextOf(uint16_t id)
{
    const char* text = executor_.Text(id);
    return text ? text : "";
}

void Lockstep::SetSlot(uint8_t slot, uint32_t type, uint32_t sequence, std::vector<uint8_t> payload)
{
    NetMessage& m = header().slots[slot];
    std::memset(&m, 0, sizeof m);
    m.type = type;
    m.sequence = sequence;
    m.player = local();
    m.payloadSize = static_cast<uint32_t>(payload.size());
    m.payload = payload.empty() ? 0 : 1;
    payloads_[slot] = std::move(payload);
}

void Lockstep::ClearSlot(uint8_t slot)
{
    NetMessage& m = header().slots[slot];
    std::memset(&m, 0, sizeof m);
    m.type = kNetSystemNotice;
    payloads_[slot].clear();
}

bool Lockstep::SendMessage(uint8_t slot, bool guaranteed)
{
    if (slot >= 12) return false;
    NetMessage h = header().slots[slot];
    const std::vector<uint8_t>& payload = payloads_[slot];
    h.payloadSize = static_cast<uint32_t>(payload.size());
    h.payload = 0;  // an address means nothing to the peer
    std::vector<uint8_t> buffer(kHeader + payload.size());
    std::memcpy(buffer.data(), &h, kHeader);
    if (!payload.empty()) std::memcpy(buffer.data() + kHeader, payload.data(), payload.size());
    stats_.payloadBytesSent += buffer.size();
    return transport_.SendToAll(buffer.data(), buffer.size(), guaranteed);
}

// --- chat ---

bool Lockstep::SendChat(const char* text, const uint32_t recipients[6])
{
    if (!text || !recipients) return false;
    size_t length = std::min(std::strlen(text), kMaxChatText);
    std::vector<uint8_t> payload(kChatFlags + length + 1, 0);
    for (int p = 0; p < 6; ++p) WriteU32(payload.data() + 4 * p, recipients[p]);
    std::memcpy(payload.data() + kChatFlags, text, length);
    os::LockGuard guard(lock_);
    // Chat has its own outgoing slot, so the turn message in kOutgoing stays there for resending.
    SetSlot(kOutgoingChat, kNetChat, 0, std::move(payload));
    bool sent = SendMessage(kOutgoingChat, false);
    ClearSlot(kOutgoingChat);
    return sent;
}

bool Lockstep::TakeChatText(std::string& out)
{
    os::LockGuard guard(lock_);
    for (uint8_t i = 0; i < kChatSlots; ++i) {
        uint8_t slot = static_cast<uint8_t>(kFirstChat + i);
        if (header().slots[slot].type != kNetChat) continue;
        const std::vector<uint8_t>& payload = payloads_[slot];
        std::string text(reinterpret_cast<const char*>(payload.data() + kChatFlags));
        char name[sizeof(LanSlot::name) + 1] = {};
        // The name comes from the sender's transport id, not from the player number in the
        // message; a sender who has left gets an empty name.
        uint8_t from = table_.FindPlayer(chatSender_[i]);
        if (from < kSlots) std::memcpy(name, table_.slots[from].name, sizeof table_.slots[from].name);
        out = FormatText(TextOf(kTextChat).c_str(), {name, text.c_str()});
        ClearSlot(slot);
        return true;
    }
    return false;
}
