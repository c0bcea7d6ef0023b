/*
 * Runs many clients from one poll loop over non-blocking sockets. Input is gathered per client,
 * cut into frames, deciphered and passed to Dispatch unless a configured fault takes its place;
 * answers are enciphered into an out-queue that is written later in the pass. A client moves from
 * Opening through Hello and UdpCheck to Identify, and its key must be seeded by the hello before
 * any frame is ciphered. Drop only marks a client and closes its socket, and Reap erases it at the
 * end of the pass, so references stay valid while handlers run.
 */
#include "tools/lobbyd/lobby_service.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/socket_api.h"
#include "tools/lobbyd/wire.h"

namespace {

constexpr uint8_t kLobbyStream = 0x19;
constexpr uint16_t kHelloId = 0xFFFE;
constexpr size_t kHeaderBytes = 4;
constexpr size_t kProbeBytes = 20;
constexpr uint32_t kUdpProbe = 255;
constexpr uint32_t kStatusProbe = 254;
// Room for two frames of the largest length a 16-bit field can give.
constexpr size_t kMaxInBuffer = 65535 * 2;

uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Reads a little-endian word: 01 02 00 00 gives 513. Each byte is widened before its shift, so a
// high top byte can't reach the sign bit of an int.
uint32_t Word(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

LobbyService::LobbyService(ServiceOptions options, ServerLog& log)
    : options_(std::move(options)), log_(log), store_(log, options_.hashIterations)
{
    // Reads options_ because the parameter has been moved from by now.
    for (const RoomConfig& r : options_.config.rooms) rooms_.push_back(Room{r, {}});
}

LobbyService::~LobbyService()
{
    for (auto& [n, c] : clients_) net::CloseSocket(c->fd);
    net::CloseSocket(listener_);
    net::CloseSocket(updateListener_);
    net::CloseSocket(udp_);
}

int LobbyService::OpenListener(uint16_t port)
{
    uint32_t address = 0;
    // Only loopback: this server is for tests on this machine.
    if (!net::ParseDottedAddress(options_.address, address) || (address >> 24) != 127) {
        log_.Line("refusing to listen on " + options_.address + ": not a loopback address");
        return -1;
    }
    int error = 0;
    int fd = net::OpenSocket(SOCK_STREAM, error);
    // The listener must not block, because Accept keeps calling until no connection is left.
    if (fd < 0 || !net::SetAddressReuse(fd, error) || !net::Bind(fd, address, port, error) ||
        !net::Listen(fd, 256, error) || !net::SetNonBlocking(fd, error)) {
        log_.Line("cannot listen on " + options_.address + ":" + std::to_string(port) + ": " +
                  std::to_string(error));
        net::CloseSocket(fd);
        return -1;
    }
    return fd;
}

// Relies on OpenListener having checked the address first; Run opens this socket only after both
// listeners succeeded.
int LobbyService::OpenUdp()
{
    uint32_t address = 0;
    net::ParseDottedAddress(options_.address, address);
    int error = 0;
    int fd = net::OpenSocket(SOCK_DGRAM, error);
    if (fd < 0 || !net::Bind(fd, address, options_.port, error) || !net::SetNonBlocking(fd, error)) {
        log_.Line("cannot bind udp " + options_.address + ":" + std::to_string(options_.port));
        net::CloseSocket(fd);
        return -1;
    }
    return fd;
}

int LobbyService::Run(volatile std::sig_atomic_t& stop)
{
    store_.Open(options_.storeFolder);
    listener_ = OpenListener(options_.port);
    // Each socket is opened only if the one before it succeeded, so one test below covers all
    // three. On failure the destructor closes those already open.
    updateListener_ = listener_ >= 0 ? OpenListener(kUpdatePort) : -1;
    udp_ = updateListener_ >= 0 ? OpenUdp() : -1;
    if (listener_ < 0 || updateListener_ < 0 || udp_ < 0) return 1;
    log_.Line("listening " + options_.address + ":" + std::to_string(options_.port));
    const uint64_t deadline = NowMs() + uint64_t{options_.timeoutSeconds} * 1000;
    while (!stop) {
        const uint64_t now = NowMs();
        if (!options_.serve && now >= deadline) {
            log_.Line("timeout");
            return 2;
        }
        // The three fixed sockets come first, so the client at order[i] has its result at waits[i
        // + 3]. Clients accepted during this pass have no entry until the next one.
        std::vector<pollfd> waits = {{listener_, POLLIN, 0}, {udp_, POLLIN, 0}, {updateListener_, POLLIN, 0}};
        std::vector<uint32_t> order;
        for (auto& [n, c] : clients_) {
            short events = POLLIN;
            // Asks for writability only while bytes are queued; an idle socket is nearly always
            // writable and would make poll return at once.
            if (c->out.size() > c->outStart) events |= POLLOUT;
            waits.push_back({c->fd, events, 0});
            order.push_back(n);
        }
        const int ready = poll(waits.data(), waits.size(), PollTimeout(now));
        // An interrupted poll is no failure: the pass goes on to the timers, and the loop then
        // sees `stop` if a signal set it.
        if (ready < 0 && errno != EINTR) return 1;
        if (ready > 0) {
            if (waits[0].revents) Accept(listener_, Stage::Opening);
            if (waits[1].revents) ReceiveUdp();
            if (waits[2].revents) Accept(updateListener_, Stage::Update);
            for (size_t i = 0; i < order.size(); ++i) {
                Client* c = ByNumber(order[i]);
                if (!c || c->dropped) continue;
                const short r = waits[i + 3].revents;
                // Hang-ups and errors go through a read as well, so that bytes still waiting are
                // taken and the receive result decides on the drop.
                if (r & (POLLIN | POLLHUP | POLLERR)) ReadClient(*c);
                if (!c->dropped && (r & POLLOUT)) WriteClient(*c);
            }
        }
        RunTimers(NowMs());
        // Sends what the handlers and timers queued in this pass without waiting for another poll.
        // A failed write only marks the client, so the map doesn't change under this loop.
        for (auto& [n, c] : clients_)
            if (!c->dropped && c->out.size() > c->outStart) WriteClient(*c);
        Reap();
    }
    log_.Line("stopped");
    return 0;
}

// Sleeps until the nearest timer but never over 100 ms, which bounds the delay of echoes and login
// faults, not looked at here. At 1000 with a UDP deadline of 1040 the result is 40; an overdue
// timer gives 0.
int LobbyService::PollTimeout(uint64_t now) const
{
    uint64_t next = now + 100;
    for (const auto& [n, c] : clients_) {
        if (c->stage == Stage::UdpCheck) next = std::min(next, c->udpDeadline);
        for (const Delayed& d : c->delayed) next = std::min(next, d.when);
        if (!c->slowAnswer.empty()) next = std::min(next, c->nextPiece);
    }
    return static_cast<int>(next > now ? next - now : 0);
}

void LobbyService::Accept(int listener, Stage first)
{
    for (;;) {
        uint32_t peer = 0;
        uint16_t port = 0;
        int error = 0;
        const int fd = net::Accept(listener, peer, port, error);
        if (fd < 0) return;
        net::SetNonBlocking(fd, error);
        auto c = std::make_unique<Client>();
        c->fd = fd;
        c->number = nextClient_++;
        c->address = peer;
        c->stage = first;
        // One flag per fault, at the same index as in options_.faults; RunTimers uses them to fire
        // each login fault once per client.
        c->loginFaultsFired.assign(options_.faults.size(), false);
        log_.Line("connection " + std::to_string(c->number) + " from " + net::DottedAddress(peer));
        clients_[c->number] = std::move(c);
    }
}

void LobbyService::ReceiveUdp()
{
    for (;;) {
        uint8_t probe[64];
        uint32_t address = 0;
        uint16_t port = 0;
        int error = 0;
        const long n = net::ReceiveFrom(udp_, probe, sizeof probe, address, port, error);
        if (n < 0) return;
        // The buffer is larger than a probe, so a longer datagram shows its excess length here
        // instead of being cut to 20 bytes and accepted.
        if (static_cast<size_t>(n) != kProbeBytes) continue;
        const uint32_t type = Word(probe);
        const uint32_t value = Word(probe + 4);
        const uint32_t seed = Word(probe + 8);
        if (type == kStatusProbe) {
            log_.Line("status probe from port " + std::to_string(port));
            continue;
        }
        if (type != kUdpProbe) continue;
        for (auto& [number, c] : clients_) {
            // The value handed out in the hello answer and the client's own seed must both match,
            // which ties a datagram to its TCP connection. Clients past UdpCheck are skipped, so a
            // repeated probe gets no second answer.
            if (c->stage != Stage::UdpCheck || c->udpValue != value || c->seed != seed) continue;
            log_.Line("udp probe " + std::to_string(number) + " from port " + std::to_string(port));
            // Code 1 means the probe came from the expected source port. Any other port gives code
            // 2 and is reported back to the client.
            if (port == options_.config.udpExpectedPort) UdpAnswer(*c, 1, 0);
            else UdpAnswer(*c, 2, port);
        }
    }
}

void LobbyService::UdpAnswer(Client& c, uint32_t code, uint32_t port)
{
    WireWriter w;
    w.U32(code).U32(c.udpValue).U32(0).U32(port);
    Send(c, 39, w.Payload());
    // Leaving UdpCheck stops both later probes and the deadline in RunTimers from answering again.
    c.stage = Stage::Identify;
}

void LobbyService::ReadClient(Client& c)
{
    uint8_t buffer[16384];
    int error = 0;
    // One read per pass, so a busy client can't starve the others; poll reports the rest again.
    const long n = net::Receive(c.fd, buffer, sizeof buffer, 0, error);
    if (n == 0 || (n < 0 && !net::IsWouldBlock(error))) {
        Drop(c, n == 0 ? "closed by client" : "receive error");
        return;
    }
    if (n < 0) return;
    c.in.insert(c.in.end(), buffer, buffer + n);
    if (c.in.size() > kMaxInBuffer) {
        Drop(c, "input overflow");
        return;
    }
    TakeFrames(c);
}

// Consumes as many whole frames as the buffer holds and leaves a partial one for the next read.
// `at` marks the consumed part, which is erased once at the end rather than after each frame.
void LobbyService::TakeFrames(Client& c)
{
    if (TakeFileRequest(c)) return;
    size_t at = 0;
    while (!c.dropped) {
        if (c.stage == Stage::Opening) {
            if (at >= c.in.size()) break;
            if (c.in[at] != kLobbyStream) {
                Drop(c, "not a lobby stream");
                return;
            }
            ++at;
            c.stage = Stage::Hello;
            continue;
        }
        if (c.in.size() - at < kHeaderBytes) break;
        const uint8_t* frame = c.in.data() + at;
        const uint16_t id = static_cast<uint16_t>(frame[0] | (frame[1] << 8));
        const uint16_t length = static_cast<uint16_t>(frame[2] | (frame[3] << 8));
        // The length includes the header, so anything below 4 is impossible; a length of 0 would
        // leave `at` in place and loop forever.
        if (length < kHeaderBytes) {
            Drop(c, "broken frame");
            return;
        }
        if (c.in.size() - at < length) break;
        if (c.stage == Stage::Hello) {
            if (id != kHelloId || length != 8) {
                Drop(c, "bad hello");
                return;
            }
            // The hello travels in the clear because it carries the seed; every later frame is
            // deciphered.
            HandleHello(c, frame);
        } else {
            std::vector<uint8_t> payload(frame + kHeaderBytes, frame + length);
            c.key.Decipher(payload.data(), payload.size());
            // Counted before the faults are tested, so the first message of an id is number 1 when
            // compared with a fault's nth.
            const uint32_t seen = ++c.messageCounts[id];
            // Passwords travel in 2, 24 and 25: their payloads are never logged.
            log_.Line("client " + std::to_string(c.number) + " message " + std::to_string(id) + " #" +
                      std::to_string(seen));
            if (!ApplyMessageFaults(c, id, payload)) Dispatch(c, id, payload);
            if (!payload.empty()) explicit_bzero(payload.data(), payload.size());
        }
        at += length;
    }
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(std::min(at, c.in.size())));
}

void LobbyService::HandleHello(Client& c, const uint8_t* frame)
{
    c.seed = Word(frame + 4);
    // Must come before any Send, including one made by a connect fault below, since Send enciphers
    // with this key.
    c.key.SetSeed(c.seed, options_.generator);
    c.udpValue = nextUdpValue_++;
    log_.Line("hello " + std::to_string(c.number));
    for (size_t i = 0; i < options_.faults.size(); ++i) {
        const Fault& f = options_.faults[i];
        // Connect faults run ahead of the greeting, so bytes they queue reach the client before
        // message 39.
        if (f.trigger == Fault::Trigger::Connect && FaultApplies(c, f)) ApplyFault(c, f, 0, {});
    }
    if (c.dropped) return;
    WireWriter w;
    w.U32(0).U32(c.udpValue).U32(0).U32(options_.port);
    Send(c, 39, w.Payload());
    c.stage = Stage::UdpCheck;
    c.udpDeadline = NowMs() + kUdpWaitMs;
}

// A client number of 0 and an empty user each match anyone. A fault naming a user can't match
// before that client has logged in.
bool LobbyService::FaultApplies(const Client& c, const Fault& f) const
{
    if (f.client && f.client != c.number) return false;
    if (!f.user.empty() && (!c.loggedIn || strcasecmp(f.user.c_str(), c.user.c_str()) != 0)) return false;
    return true;
}

// Returns true when a fault replaces normal handling. Bytewise only changes how output is written,
// so the message is still dispatched. The loop doesn't stop at a match, so several faults can act
// on one message.
bool LobbyService::ApplyMessageFaults(Client& c, uint16_t id, const std::vector<uint8_t>& payload)
{
    bool handled = false;
    for (const Fault& f : options_.faults) {
        if (f.trigger != Fault::Trigger::Message || f.messageId != id || c.messageCounts[id] != f.nth) continue;
        if (!FaultApplies(c, f)) continue;
        log_.Line("fault line " + std::to_string(f.line) + " on client " + std::to_string(c.number));
        ApplyFault(c, f, id, payload);
        handled = handled || f.action != Fault::Action::Bytewise;
    }
    return handled;
}

void LobbyService::ApplyFault(Client& c, const Fault& f, uint16_t id, const std::vector<uint8_t>& payload)
{
    switch (f.action) {
    case Fault::Action::Close: Drop(c, "fault: close"); break;
    case Fault::Action::Withhold: break;
    // Keeps the deciphered payload. RunTimers later gives it straight to Dispatch, so it is
    // neither counted nor tested for faults again.
    case Fault::Action::Delay: c.delayed.push_back(Delayed{NowMs() + f.milliseconds, id, payload}); break;
    case Fault::Action::Bytewise: c.bytewise = true; break;
    case Fault::Action::Send: Send(c, f.sendId, f.bytes); break;
    case Fault::Action::Raw: SendRaw(c, f.bytes); break;
    }
}

// Takes the payload by value because it is enciphered in place, and a fault's configured bytes
// must stay unchanged for reuse. With id 39 and 16 payload bytes the header is 27 00 14 00.
void LobbyService::Send(Client& c, uint16_t id, std::vector<uint8_t> payload)
{
    // The length field has 16 bits and includes the header, so a payload may hold at most 65531
    // bytes.
    if (payload.size() > 0xFFFF - kHeaderBytes) {
        log_.Line("frame " + std::to_string(id) + " too long; not sent");
        return;
    }
    c.key.Encipher(payload.data(), payload.size());
    const uint16_t length = static_cast<uint16_t>(payload.size() + kHeaderBytes);
    std::vector<uint8_t> bytes(length);
    bytes[0] = static_cast<uint8_t>(id);
    bytes[1] = static_cast<uint8_t>(id >> 8);
    bytes[2] = static_cast<uint8_t>(length);
    bytes[3] = static_cast<uint8_t>(length >> 8);
    if (!payload.empty()) std::memcpy(bytes.data() + kHeaderBytes, payload.data(), payload.size());
    SendRaw(c, bytes);
}

void LobbyService::SendRaw(Client& c, const std::vector<uint8_t>& bytes)
{
    if (c.dropped) return;
    // Only unsent bytes count toward the limit; those before outStart are already gone. A client
    // that stops reading is dropped instead of growing the queue without end.
    if (c.out.size() - c.outStart + bytes.size() > kMaxOutQueue) {
        Drop(c, "out-queue past 1 MiB");
        return;
    }
    // Written at the end of the pass, so a fan-out costs one write per client.
    c.out.insert(c.out.end(), bytes.begin(), bytes.end());
}

void LobbyService::SendNotice(Client& c, uint32_t code, uint32_t number, const std::string& text1,
                              const std::string& text2, uint32_t flags)
{
    // NoticePayload takes the flags before the number, unlike this method.
    Send(c, 4095, NoticePayload(code, flags, number, text1, text2));
}

void LobbyService::WriteClient(Client& c)
{
    if (c.dropped) return;
    while (c.out.size() > c.outStart) {
        const size_t want = c.bytewise ? 1 : c.out.size() - c.outStart;
        int error = 0;
        const long n = net::Send(c.fd, c.out.data() + c.outStart, want, error);
        if (n < 0) {
            // A full socket buffer is normal: the rest stays queued and POLLOUT brings it back
            // here.
            if (!net::IsWouldBlock(error)) Drop(c, "send error");
            return;
        }
        c.outStart += static_cast<size_t>(n);
        // One byte per writable pass, so the peer sees every split.
        if (c.bytewise) break;
    }
    if (c.outStart == c.out.size()) {
        c.out.clear();
        c.outStart = 0;
        // Tested only when the queue has emptied, so the last answer is handed to the socket
        // before the close.
        if (c.closeAfterFlush) Drop(c, "closed after answer");
    } else if (c.outStart > (64u << 10)) {
        c.out.erase(c.out.begin(), c.out.begin() + static_cast<long>(c.outStart));
        c.outStart = 0;
    }
}

void LobbyService::RunTimers(uint64_t now)
{
    std::vector<uint32_t> numbers;
    for (auto& [n, c] : clients_) numbers.push_back(n);
    // Walks a list of numbers and looks each one up again, so no map iterator is held while
    // Dispatch and the faults run.
    for (uint32_t n : numbers) {
        Client* c = ByNumber(n);
        if (!c || c->dropped) continue;
        SendSlowPieces(*c, now);
        if (c->stage == Stage::UdpCheck && now >= c->udpDeadline) {
            log_.Line("no udp probe from " + std::to_string(c->number));
            // Silence gets the same code as a wrong port, with 6112 as the port, so login can go
            // on without UDP.
            UdpAnswer(*c, 2, 6112);
        }
        if (c->loggedIn && now >= c->nextEcho) {
            c->nextEcho = now + options_.config.echoIntervalMs;
            Send(*c, 18, WireWriter().U32(++c->echoValue).Payload());
        }
        for (size_t i = 0; c->loggedIn && i < options_.faults.size() && !c->dropped; ++i) {
            const Fault& f = options_.faults[i];
            if (f.trigger != Fault::Trigger::Login || c->loginFaultsFired[i] || !FaultApplies(*c, f)) continue;
            if (now < c->loginAt + f.milliseconds) continue;
            c->loginFaultsFired[i] = true;
            log_.Line("fault line " + std::to_string(f.line) + " on client " + std::to_string(c->number));
            ApplyFault(*c, f, 0, {});
        }
        for (size_t i = 0; i < c->delayed.size() && !c->dropped;) {
            if (c->delayed[i].when > now) {
                ++i;
                continue;
            }
            // Taken out of the list before Dispatch runs, so the message can't be run twice. `i`
            // stays put because the next entry slides into its place.
            Delayed d = std::move(c->delayed[i]);
            c->delayed.erase(c->delayed.begin() + static_cast<long>(i));
            Dispatch(*c, d.id, d.payload);
        }
    }
}

void LobbyService::Drop(Client& c, const std::string& why)
{
    if (c.dropped) return;
    // Set first, so a nested Drop returns at once and SendRaw queues nothing more for this client
    // during the leave calls.
    c.dropped = true;
    log_.Line("drop " + std::to_string(c.number) + ": " + why);
    const bool wasLoggedIn = c.loggedIn;
    c.loggedIn = false;
    if (wasLoggedIn) {
        if (c.game) {
            // loggedIn is raised again just for each leave call and cleared after it, so the
            // client counts as logged in while its game and room are left.
            c.loggedIn = true;
            LeaveGame(c);
            c.loggedIn = false;
        }
        if (c.room >= 0) {
            c.loggedIn = true;
            LeaveRoom(c);
            c.loggedIn = false;
        }
    }
    net::ShutdownBoth(c.fd);
    net::CloseSocket(c.fd);
    // The client stays in the map until Reap, and the destructor also closes c->fd; -1 keeps it
    // from closing a number the system may have reused.
    c.fd = -1;
}

void LobbyService::Reap()
{
    for (auto it = clients_.begin(); it != clients_.end();) {
        // erase returns the following iterator, so the loop advances itself only when nothing was
        // removed.
        if (it->second->dropped) it = clients_.erase(it);
        else ++it;
    }
}

LobbyService::Client* LobbyService::ByNumber(uint32_t number)
{
    auto it = clients_.find(number);
    return it == clients_.end() ? nullptr : it->second.get();
}

// Names match without regard to case. The dropped test hides a client even while Drop has loggedIn
// raised.
LobbyService::Client* LobbyService::ByUser(const std::string& name)
{
    for (auto& [n, c] : clients_)
        if (c->loggedIn && !c->dropped && strcasecmp(c->user.c_str(), name.c_str()) == 0) return c.get();
    return nullptr;
}
