/*
 * Carries datagrams between game sessions in one process and records what each session tells its
 * application. A member's game sends through the function from SenderFor, which puts a packet in a
 * queue. Pump takes packets out, applies the chosen faults and hands them to the game attached to
 * the target port, or to the outbox. Events come back through the dispatcher into LineSink, which
 * stores them as text under its own mutex. A test therefore pumps first, then settles or waits,
 * then reads lines; RunUntil repeats this and advances the virtual clock.
 */
#include "tests/sdk/session/session_harness.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "sdk/src/session/datagram_codec.h"
#include "tests/sdk/wait_until.h"

CTavoGame::Send LoopNet::SenderFor(uint16_t port)
{
    // The function keeps a pointer to this net, so the net must outlive each game that sends
    // through it.
    return [this, port](const uint8_t* bytes, size_t length, uint32_t address, uint16_t toPort) {
        // Sending just queues a copy and never calls the receiver, so a game may send in the
        // middle of its own Receive. True means queued, even if Pump later drops the packet.
        std::lock_guard<std::mutex> hold(mutex_);
        queue_.push_back(Packet{kHarnessLoopback, port, address, toPort, std::vector<uint8_t>(bytes, bytes + length)});
        return true;
    };
}

// Replies sent during a Receive join the same queue, so one call can carry a whole exchange. The
// result counts packets handed to members plus dropped ones. Packets moved to the outbox are not
// counted, nor do they use up the limit.
size_t LoopNet::Pump(size_t limit)
{
    size_t delivered = 0;
    while (delivered < limit) {
        Packet packet;
        CTavoGame* to = nullptr;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (queue_.empty()) break;
            // Reordering takes any of the next few datagrams.
            const size_t pick = reorder_ ? Draw() % std::min<size_t>(queue_.size(), 8) : 0;
            packet = std::move(queue_[pick]);
            queue_.erase(queue_.begin() + static_cast<long>(pick));
            // A percentage of zero short-circuits before Draw, so a net without faults uses no
            // random numbers and delivers in the order of sending.
            if (dropPercent_ && Draw() % 100 < dropPercent_) {
                ++dropped_;
                // A dropped packet counts towards the limit, so a pump under loss still ends.
                ++delivered;
                continue;
            }
            // The copy goes to the back of the queue and is drawn for again when its turn comes,
            // so it can itself be dropped or doubled.
            if (duplicatePercent_ && Draw() % 100 < duplicatePercent_) queue_.push_back(packet);
            auto it = members_.find(packet.toPort);
            if (it == members_.end() || packet.toAddress != kHarnessLoopback) {
                outbox_.push_back(std::move(packet));
                continue;
            }
            to = it->second;
        }
        // The mutex is already released here. Receive may answer through SenderFor's function,
        // which takes the same non-recursive mutex and would otherwise deadlock.
        to->Receive(packet.bytes.data(), packet.bytes.size(), packet.fromAddress, packet.fromPort);
        ++delivered;
    }
    return delivered;
}

std::vector<LoopNet::Packet> LoopNet::TakeOutbox(uint16_t port)
{
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<Packet> taken, kept;
    // Packets for other ports keep their order and stay for a later call.
    for (Packet& packet : outbox_) (packet.toPort == port ? taken : kept).push_back(std::move(packet));
    outbox_.swap(kept);
    return taken;
}

void LoopNet::SetFaults(uint32_t dropPercent, uint32_t duplicatePercent, bool reorder, uint64_t seed)
{
    std::lock_guard<std::mutex> hold(mutex_);
    dropPercent_ = dropPercent;
    duplicatePercent_ = duplicatePercent;
    reorder_ = reorder;
    // The added 1 turns seed 0 into state 1; a zero state would stay zero through every shift in
    // Draw. Seed 3 gives 3 * 2654435761 + 1 = 7963307284.
    random_ = seed * 2654435761ull + 1;
}

// An xorshift generator with a final multiplication, of which the upper 32 bits are returned. It
// changes random_ without locking, so the caller must hold mutex_, as Pump does.
uint32_t LoopNet::Draw()
{
    random_ ^= random_ >> 12;
    random_ ^= random_ << 25;
    random_ ^= random_ >> 27;
    return static_cast<uint32_t>((random_ * 2685821657736338717ull) >> 32);
}

void LoopNet::DropQueued()
{
    std::lock_guard<std::mutex> hold(mutex_);
    queue_.clear();
}

std::string HexCode(uint32_t code)
{
    // Two characters for 0x, eight digits and the terminator need 11 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", code);
    return text;
}

std::vector<std::string> LineSink::Lines()
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Returns a copy, because the dispatcher may add lines while the test reads.
    return lines_;
}

size_t LineSink::Count(const std::string& prefix)
{
    std::lock_guard<std::mutex> hold(mutex_);
    size_t count = 0;
    // Searching backwards from position 0 can match at the start alone. It is a plain prefix test,
    // so "OnPlayerJoined 1" would also count "OnPlayerJoined 10 x".
    for (const std::string& line : lines_) count += line.rfind(prefix, 0) == 0;
    return count;
}

bool LineSink::WaitFor(const std::string& line, int limitMs)
{
    // Uses Count, so a prefix of the line is enough and a line noted before the call counts too.
    return WaitUntil([&] { return Count(line) > 0; }, limitMs);
}

void LineSink::Clear()
{
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.clear();
}

void LineSink::Note(const std::string& line)
{
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.push_back(line);
}

namespace {
std::string N(uint32_t value) { return " " + std::to_string(value); }
// The bytes need not end in a zero, so the length decides where the text stops.
std::string Data(const void* data, uint32_t length) { return " " + std::string(static_cast<const char*>(data), length); }
} // namespace

void LineSink::OnGamePropertyChanged(uint32_t s, uint32_t id) { Note("OnGamePropertyChanged" + N(s) + " " + HexCode(id)); }
void LineSink::OnPlayerPropertyChanged(uint32_t s, uint32_t slot, uint32_t id)
{
    Note("OnPlayerPropertyChanged" + N(s) + N(slot) + " " + HexCode(id));
}
void LineSink::OnGroupPropertyChanged(uint32_t s, uint32_t g, uint32_t id)
{
    Note("OnGroupPropertyChanged" + N(s) + N(g) + " " + HexCode(id));
}
void LineSink::OnPrivateChat(uint32_t s, const char* text) { Note("OnPrivateChat" + N(s) + " " + text); }
void LineSink::OnGroupChat(uint32_t s, const char* text) { Note("OnGroupChat" + N(s) + " " + text); }
void LineSink::OnGameChat(uint32_t s, const char* text) { Note("OnGameChat" + N(s) + " " + text); }
void LineSink::OnSessionClosed(uint32_t s, uint32_t reason) { Note("OnSessionClosed" + N(s) + " " + HexCode(reason)); }
void LineSink::OnGameStarted() { Note("OnGameStarted"); }
void LineSink::OnPlayerLeft(uint32_t s, uint32_t slot, uint32_t reason)
{
    Note("OnPlayerLeft" + N(s) + N(slot) + " " + HexCode(reason));
}
void LineSink::OnPlayerJoined(uint32_t slot, const char* name) { Note("OnPlayerJoined" + N(slot) + " " + name); }
void LineSink::OnJoinAccepted(uint32_t slot) { Note("OnJoinAccepted" + N(slot)); }
void LineSink::OnJoinRefused(uint32_t code) { Note("OnJoinRefused " + HexCode(code)); }
// The address is left out of the line. The answer comes from the public field, which a test can
// change to refuse players.
uint32_t LineSink::ApproveJoin(const char* name, uint32_t) { Note(std::string("ApproveJoin ") + name); return approve; }
void LineSink::OnEnumPlayer(uint32_t slot) { Note("OnEnumPlayer" + N(slot)); }
void LineSink::OnGameData(uint32_t s, uint32_t, const void* data, uint32_t length) { Note("OnGameData" + N(s) + Data(data, length)); }
void LineSink::OnGroupData(uint32_t g, uint32_t s, uint32_t, const void* data, uint32_t length)
{
    Note("OnGroupData" + N(g) + N(s) + Data(data, length));
}
void LineSink::OnPrivateData(uint32_t s, uint32_t, const void* data, uint32_t length)
{
    Note("OnPrivateData" + N(s) + Data(data, length));
}
void LineSink::OnFileOffered(uint32_t s, const char* name, uint32_t code)
{
    Note("OnFileOffered" + N(s) + " " + name + " " + HexCode(code));
}
void LineSink::OnFileRequested(uint32_t s, const char* name) { Note("OnFileRequested" + N(s) + " " + name); }
void LineSink::OnFileTransferNotice(uint32_t a, uint32_t b, const char* name)
{
    Note("OnFileTransferNotice" + N(a) + N(b) + " " + name);
}
void LineSink::OnFileTransferStatus(uint32_t a, uint32_t b, const char* name, uint32_t percent)
{
    Note("OnFileTransferStatus" + N(a) + N(b) + " " + name + N(percent));
}
void LineSink::OnFileTransferResult(uint32_t a, uint32_t b, const char* name, uint32_t code)
{
    Note("OnFileTransferResult" + N(a) + N(b) + " " + name + " " + HexCode(code));
}

HarnessMember::HarnessMember(LoopNet& net, uint16_t ownPort, os::Clock* clock) : port(ownPort)
{
    // The dispatcher runs before the game and session that are built on it, and the port is
    // attached last, so no packet arrives before the sink is set.
    dispatcher.Start();
    game = std::make_unique<CTavoGame>(dispatcher, net.SenderFor(ownPort), ownPort, clock);
    session = std::make_unique<CTavoGameSession>(*game, dispatcher);
    session->SetSink(&sink);
    net.Attach(ownPort, game.get());
}

HarnessMember::~HarnessMember()
{
    // The session goes first, while its dispatcher and sink still exist; the game is destroyed
    // with the remaining fields after the dispatcher has stopped.
    session.reset();
    dispatcher.Stop();
}

uint32_t HarnessMember::HostSession(const char* password)
{
    return session->Host(kHarnessAppB, kHarnessAppA, kHarnessSession, "Moor", password, "alice", "127.0.0.1", 0,
                         "info", 4);
}

uint32_t HarnessMember::JoinSession(uint16_t hostPort, const char* player, const char* password)
{
    // The host's name is "Moor" and this one is "moor", so each join also relies on names matching
    // regardless of case.
    return session->Join(kHarnessAppB, kHarnessAppA, kHarnessSession, "127.0.0.1", hostPort, player, "moor", password);
}

void HarnessMember::Settle()
{
    // A record leaves the queue a moment before its delivery is noted: look twice.
    for (int i = 0; i < 2; ++i) {
        // An empty queue is not enough, as the last record may still be in a sink call; a default
        // thread id means that no thread is delivering. After five seconds the wait gives up
        // without reporting it.
        WaitUntil([&] { return dispatcher.QueuedRecords() == 0 && dispatcher.Job().DeliveringThread() == std::thread::id(); },
                  5000);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

JoinedPair::JoinedPair(uint32_t start)
    : clock(start, os::VirtualClock::Mode::Manual), host(net, 6112, &clock), bob(net, 6113, &clock)
{
    host.HostSession();
    bob.JoinSession(6112, "bob");
    // One pump is enough for the whole join, since it also carries the replies that each delivery
    // causes.
    net.Pump();
    host.Settle();
    bob.Settle();
    joined = bob.sink.WaitFor("OnPlayerJoined 1 bob") && host.sink.WaitFor("OnPlayerJoined 1 bob");
}

bool JoinedPair::RunUntil(const std::function<bool()>& done, int ticks)
{
    for (int i = 0; i < ticks; ++i) {
        net.Pump();
        host.Settle();
        bob.Settle();
        // The condition is tested after delivery and before time moves, so something already true
        // costs no virtual time. The default 3000 ticks of 100 ms allow 300 virtual seconds.
        if (done()) return true;
        clock.Advance(100);
        host.game->Tick();
        bob.game->Tick();
    }
    return false;
}

std::vector<uint8_t> WireOf(std::vector<uint8_t> plain, uint32_t sequence, uint32_t receiverKey, uint32_t senderKey,
                            uint32_t sessionId)
{
    auto put = [&](size_t at, uint32_t value) {
        // Writes the lowest byte first: 0x01020304 becomes 04 03 02 01. The last word ends at byte
        // 20, so plain must hold at least 20 bytes; its first four are left as given.
        for (int i = 0; i < 4; ++i) plain[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(4, sequence);
    put(8, receiverKey);
    put(12, senderKey);
    put(16, sessionId);
    return session_datagram::CompressForWire(plain);
}
