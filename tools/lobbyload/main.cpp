// lobbyload: N raw lobby clients in one process against lobbyd. Each one
// connects, passes the UDP check, identifies, creates an account, logs in and
// enters a room; once all are there each sends L chat lines. It checks that
// every client gets every line exactly once and prints the figures:
// time of the logins, lines delivered per second and the delivery latency.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "platform/net/socket_api.h"
#include "sdk/src/base/tavo_settings.h"
#include "sdk/src/lobby/lobby_cipher.h"

namespace {

// Packed low byte first, so PutU32 puts the letters on the wire in the order H, R, T, W.
constexpr uint32_t kGameId = 'H' | ('R' << 8) | ('T' << 16) | (static_cast<uint32_t>('W') << 24);
constexpr uint32_t kLibraryVersion = 0x10020422;

uint64_t NowUs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutText(std::vector<uint8_t>& out, const std::string& t)
{
    out.insert(out.end(), t.begin(), t.end());
    out.push_back(0);
}
void PutField(std::vector<uint8_t>& out, const std::string& t, size_t size)
{
    std::string f = t.substr(0, size - 1);
    out.insert(out.end(), f.begin(), f.end());
    out.insert(out.end(), size - f.size(), 0);
}
uint32_t GetU32(const std::vector<uint8_t>& p, size_t at)
{
    // A word that does not lie wholly inside the payload reads as 0.
    if (at + 4 > p.size()) return 0;
    return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
}
std::string GetText(const std::vector<uint8_t>& p, size_t& at)
{
    std::string t;
    while (at < p.size() && p[at]) t.push_back(static_cast<char>(p[at++]));
    // Steps over the terminator. At the end of the payload this leaves the position one past the
    // size, so the next call finds no bytes and gives an empty text.
    ++at;
    return t;
}

// Handle picks its answer by frame id, not by stage; main tests for Waiting to know when the chat
// can begin.
enum class Stage { Connecting, UdpCheck, Identify, Account, Login, Room, Waiting, Chatting };

struct Client {
    int fd = -1;
    int udp = -1;
    int index = 0;
    Stage stage = Stage::Connecting;
    std::string name;
    uint32_t seed = 0;
    CLobbyKeySchedule key;
    // Received bytes stay here until they make a whole frame, and out keeps what the socket has
    // not taken yet.
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    size_t usersSeen = 0;
    std::map<std::string, int> lines; // line -> times received
    uint64_t loggedInAt = 0;
};

struct Figures {
    std::vector<uint64_t> latencies;
    uint64_t received = 0;
};

void Queue(Client& c, uint16_t id, std::vector<uint8_t> payload)
{
    // The header stays plain, as TakeFrames also expects of incoming frames. The length counts the
    // header too: the 37 bytes of Credentials go out with length 41.
    c.key.Encipher(payload.data(), payload.size());
    const uint16_t length = static_cast<uint16_t>(payload.size() + 4);
    c.out.push_back(static_cast<uint8_t>(id));
    c.out.push_back(static_cast<uint8_t>(id >> 8));
    c.out.push_back(static_cast<uint8_t>(length));
    c.out.push_back(static_cast<uint8_t>(length >> 8));
    c.out.insert(c.out.end(), payload.begin(), payload.end());
}

void Flush(Client& c)
{
    while (!c.out.empty()) {
        int error = 0;
        const long n = net::Send(c.fd, c.out.data(), c.out.size(), error);
        // What could not be sent stays queued; main then polls for POLLOUT and calls again.
        if (n <= 0) return;
        c.out.erase(c.out.begin(), c.out.begin() + n);
    }
}

void Credentials(Client& c, uint16_t id)
{
    std::vector<uint8_t> p;
    PutField(p, c.name, 17);
    PutField(p, "load-pass", 17);
    p.insert(p.end(), 3, 0);
    Queue(c, id, p);
}

// False when the client broke the protocol.
bool Handle(Client& c, uint16_t id, const std::vector<uint8_t>& p, uint32_t address, size_t clients, Figures& f,
            const uint64_t start)
{
    // Code 0 asks for the UDP check: the probe repeats the word at byte 4, adds the client's seed
    // and goes to the port given at byte 12. It bypasses Queue, so it carries no header and is not
    // enciphered. Any other code moves the client on to identify itself.
    if (id == 39) {
        const uint32_t code = GetU32(p, 0);
        if (code == 0) {
            std::vector<uint8_t> probe;
            PutU32(probe, 255);
            PutU32(probe, GetU32(p, 4));
            PutU32(probe, c.seed);
            probe.insert(probe.end(), 8, 0);
            int error = 0;
            net::SendTo(c.udp, probe.data(), probe.size(), address, static_cast<uint16_t>(GetU32(p, 12)), error);
            return true;
        }
        std::vector<uint8_t> identify;
        PutU32(identify, kGameId);
        PutU32(identify, 1471);
        PutU32(identify, kLibraryVersion);
        identify.resize(80, 0);
        Queue(c, 1, identify);
        c.stage = Stage::Identify;
        return true;
    }
    if (id == 1) {
        if (GetU32(p, 0) != 0) return false;
        Credentials(c, 24);
        c.stage = Stage::Account;
        return true;
    }
    // The account answer is not looked at; the login goes out either way and its own result
    // decides.
    if (id == 24) {
        Credentials(c, 2);
        c.stage = Stage::Login;
        return true;
    }
    if (id == 2) {
        if (GetU32(p, 0) != 0) return false;
        c.loggedInAt = NowUs() - start;
        std::vector<uint8_t> enter;
        PutU32(enter, 0);
        PutU32(enter, 0);
        PutText(enter, "Hearthmoor");
        PutText(enter, "");
        Queue(c, 6, enter);
        c.stage = Stage::Room;
        return true;
    }
    if (id != 4095) return true;
    const uint32_t code = GetU32(p, 0);
    // The texts follow three words and 12 unused bytes, as NoticePayload lays them out.
    size_t at = 24;
    const std::string text1 = GetText(p, at);
    const std::string text2 = GetText(p, at);
    if (code == 7) c.stage = Stage::Waiting;
    // Counts notices, not distinct names; main compares the count with the number of clients
    // before the chat starts.
    if (code == 1 || code == 2) ++c.usersSeen;
    if (code == 5) {
        // Text 2 holds only the round and the time, which two clients can share, so text 1 has to
        // keep the senders apart for the count of distinct lines in main to come out.
        ++c.lines[text1 + " " + text2];
        ++f.received;
        const size_t stamp = text2.rfind(' ');
        if (stamp != std::string::npos) {
            const uint64_t sent = std::strtoull(text2.c_str() + stamp + 1, nullptr, 10);
            const uint64_t now = NowUs() - start;
            f.latencies.push_back(now > sent ? now - sent : 0);
        }
    }
    (void)clients;
    return true;
}

bool TakeFrames(Client& c, uint32_t address, size_t clients, Figures& f, uint64_t start)
{
    size_t at = 0;
    while (c.in.size() - at >= 4) {
        const uint16_t id = static_cast<uint16_t>(c.in[at] | (c.in[at + 1] << 8));
        const uint16_t length = static_cast<uint16_t>(c.in[at + 2] | (c.in[at + 3] << 8));
        // A length below 4 does not even cover the header, and a length of 0 would keep this loop
        // on the same frame for ever.
        if (length < 4) return false;
        // With length 8 and 6 bytes received, the frame waits undeciphered for the next receive,
        // so no payload passes through the cipher twice.
        if (c.in.size() - at < length) break;
        std::vector<uint8_t> payload(c.in.begin() + static_cast<long>(at + 4), c.in.begin() + static_cast<long>(at + length));
        c.key.Decipher(payload.data(), payload.size());
        if (!Handle(c, id, payload, address, clients, f, start)) return false;
        at += length;
    }
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(at));
    return true;
}

uint64_t Percentile(std::vector<uint64_t> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // The index is p times the count: 0.99 of 200 values takes the value at index 198. The minimum
    // keeps p = 1 inside the list.
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: lobbyload ADDRESS CLIENTS LINES [ROUND-MS]\n");
        return 64;
    }
    uint32_t address = 0;
    if (!net::ParseDottedAddress(argv[1], address) || (address >> 24) != 127) {
        std::fprintf(stderr, "lobbyload: loopback addresses only\n");
        return 64;
    }
    const size_t clients = std::strtoul(argv[2], nullptr, 10);
    const size_t lines = std::strtoul(argv[3], nullptr, 10);
    // Every client sends one line per round.
    const uint64_t roundUs = (argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 100) * 1000;
    const KeyGeneratorSettings generator = ReadKeyGenerator();
    const uint64_t start = NowUs();
    std::vector<std::unique_ptr<Client>> all;
    for (size_t i = 0; i < clients; ++i) {
        auto c = std::make_unique<Client>();
        c->index = static_cast<int>(i);
        c->name = "load" + std::to_string(start % 100000) + "x" + std::to_string(i);
        // Cutting from the front keeps the index at the end, which is what makes the names of one
        // run differ. The result fits a 17 byte field with its zero.
        c->name = c->name.substr(c->name.size() > 16 ? c->name.size() - 16 : 0);
        int error = 0;
        c->fd = net::OpenSocket(SOCK_STREAM, error);
        c->udp = net::OpenSocket(SOCK_DGRAM, error);
        net::Bind(c->udp, 0x7F000001, 0, error);
        if (c->fd < 0 || !net::StartConnect(c->fd, address, 6112, error)) {
            std::fprintf(stderr, "lobbyload: cannot connect client %zu\n", i);
            return 1;
        }
        net::SetNonBlocking(c->fd, error);
        c->seed = static_cast<uint32_t>(0x1000 + i * 7919);
        // The key must be set before the first Queue for this client, since Queue enciphers at
        // once.
        c->key.SetSeed(c->seed, generator);
        // One lone byte, then a plain frame header with id 0xFFFE and length 8: 4 for the header
        // and 4 for the seed appended below. It does not go through Queue because it must reach
        // the server unenciphered to carry the seed.
        c->out = {0x19, 0xFE, 0xFF, 8, 0};
        for (int b = 0; b < 4; ++b) c->out.push_back(static_cast<uint8_t>(c->seed >> (8 * b)));
        Flush(*c);
        c->stage = Stage::UdpCheck;
        all.push_back(std::move(c));
    }
    Figures figures;
    uint64_t loginsDone = 0;
    uint64_t chatStart = 0;
    uint64_t chatEnd = 0;
    size_t roundsSent = 0;
    // Senders get their own lines back too: 10 clients with 5 lines each make 10 x 10 x 5 = 500
    // deliveries.
    const uint64_t expected = uint64_t{clients} * clients * lines;
    const uint64_t limit = start + 240ull * 1000000;
    while (NowUs() < limit) {
        std::vector<pollfd> waits;
        // POLLOUT is asked for only while bytes are queued; an idle socket is writable and would
        // make poll return at once on each pass.
        for (auto& c : all) waits.push_back({c->fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
        // The 5 ms limit lets the loop come round to send the next chat round when nothing
        // arrives.
        poll(waits.data(), waits.size(), 5);
        for (size_t i = 0; i < all.size(); ++i) {
            Client& c = *all[i];
            if (waits[i].revents & POLLOUT) Flush(c);
            if (!(waits[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            uint8_t buffer[65536];
            int error = 0;
            const long n = net::Receive(c.fd, buffer, sizeof buffer, 0, error);
            if (n == 0 || (n < 0 && !net::IsWouldBlock(error))) {
                std::fprintf(stderr, "lobbyload: client %zu was dropped\n", i);
                return 1;
            }
            if (n > 0) c.in.insert(c.in.end(), buffer, buffer + n);
            if (!TakeFrames(c, address, clients, figures, start)) {
                std::fprintf(stderr, "lobbyload: client %zu was refused\n", i);
                return 1;
            }
            // Sends the answers Handle has just queued without waiting for another poll.
            Flush(c);
        }
        if (!chatStart) {
            const bool ready = std::all_of(all.begin(), all.end(), [&](const std::unique_ptr<Client>& c) {
                // Chat must not start before everyone is in the room, or late clients would miss
                // lines and the total could not be reached. More users than clients are accepted.
                return c->stage == Stage::Waiting && c->usersSeen >= clients;
            });
            if (ready) {
                for (auto& c : all) loginsDone = std::max(loginsDone, c->loggedInAt);
                chatStart = NowUs() - start;
                for (auto& c : all) c->stage = Stage::Chatting;
            }
        }
        // Rounds are due at fixed times from chatStart: with 100 ms, round 3 is due 300 ms after
        // it. A late round does not move the later ones, which catch up at one round per pass.
        if (chatStart && roundsSent < lines && NowUs() - start >= chatStart + roundsSent * roundUs) {
            for (auto& c : all) {
                std::vector<uint8_t> chat;
                // The time must stay the last word, since Handle reads it from behind the last
                // space. It is taken before queueing, so the latency includes any wait in the send
                // queue.
                PutText(chat, "line " + std::to_string(roundsSent) + " " + std::to_string(NowUs() - start));
                Queue(*c, 14, chat);
                Flush(*c);
            }
            ++roundsSent;
        }
        // This total counts duplicates too, so one line received twice can stand in for a lost
        // one; the check of the distinct lines below tells them apart.
        if (chatStart && figures.received >= expected) {
            chatEnd = NowUs() - start;
            break;
        }
    }
    if (!chatEnd) {
        std::fprintf(stderr, "lobbyload: %llu of %llu lines arrived in time\n",
                     static_cast<unsigned long long>(figures.received), static_cast<unsigned long long>(expected));
        return 1;
    }
    // Every client has every line exactly once: N senders x L lines, each seen once.
    for (auto& c : all) {
        size_t once = 0;
        for (auto& [line, times] : c->lines) once += times == 1;
        if (c->lines.size() != clients * lines || once != c->lines.size()) {
            std::fprintf(stderr, "lobbyload: client %d got %zu distinct lines, %zu of them once\n", c->index,
                         c->lines.size(), once);
            return 1;
        }
    }
    // The pauses between rounds are part of this time, so the rate is bounded by them: 10 rounds
    // of 100 ms last at least 0.9 s, which caps 10 clients at about 1111 lines per second.
    const double chatSeconds = static_cast<double>(chatEnd - chatStart) / 1e6;
    std::printf("clients %zu lines %zu\n", clients, lines);
    std::printf("logins of all clients done after %.3f s\n", static_cast<double>(loginsDone) / 1e6);
    std::printf("lines delivered %llu in %.3f s: %.0f per second\n", static_cast<unsigned long long>(figures.received),
                chatSeconds, static_cast<double>(figures.received) / chatSeconds);
    std::printf("latency median %.3f ms, 99th percentile %.3f ms\n",
                static_cast<double>(Percentile(figures.latencies, 0.5)) / 1000.0,
                static_cast<double>(Percentile(figures.latencies, 0.99)) / 1000.0);
    for (auto& c : all) {
        net::CloseSocket(c->fd);
        net::CloseSocket(c->udp);
    }
    return 0;
}
