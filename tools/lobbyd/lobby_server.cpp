/*
 * Handles connections one after another: Run accepts a peer, Serve reads one byte to pick the
 * lobby path or the file path, and later peers wait in the listen queue meanwhile. The descriptor
 * is passed down the calls, and the function that ends the exchange closes it or hands it to a
 * LobbySession. Bytes read here come through ReadWithin, whose time limit keeps a quiet peer from
 * stalling the opening exchange. The overall deadline is looked at only between connections.
 */
#include "tools/lobbyd/lobby_server.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/socket_api.h"
#include "tools/lobbyd/lobby_session.h"

namespace {

constexpr uint8_t kLobbyStream = 0x19;
constexpr uint8_t kFileFetch = 0x02;
constexpr uint16_t kHelloId = 0xFFFE;
// Also the limit for the hello and for each part of a fetch. Each read starts a fresh wait, so a
// slow fetch can take up to three of them, 15 seconds, before its block is complete.
constexpr uint32_t kFirstByteWaitMs = 5000;

uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Reads exactly `count` bytes within the wait; false on a close, an error or the end of the wait.
bool ReadWithin(int fd, uint8_t* into, size_t count, uint32_t waitMs, bool& closed)
{
    closed = false;
    const uint64_t until = NowMs() + waitMs;
    size_t got = 0;
    while (got < count) {
        const uint64_t now = NowMs();
        if (now >= until) return false;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the clock check, which alone decides when
        // the wait is over. TCP may split the data, so short reads add up in `got`.
        if (poll(&p, 1, static_cast<int>(until - now)) <= 0) continue;
        const ssize_t n = recv(fd, into + got, count - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // An orderly close and a receive error both set `closed`; running out of time leaves it
        // false. Serve tells "probe" from "silent" by this.
        if (n <= 0) {
            closed = true;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// Keeps a requested name inside filesFolder: "a/b" fails on the slash and ".." on its leading dot.
// An empty name is refused too.
bool SafeFileName(const std::string& name)
{
    if (name.empty() || name.size() > 249 || name[0] == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

} // namespace

LobbyServer::LobbyServer(const ServerOptions& options, std::vector<ScriptCommand> script, ServerLog& log)
    : options_(options), script_(std::move(script)), log_(log)
{
}

uint32_t LobbyServer::MillisecondsLeft() const
{
    const uint64_t now = NowMs();
    // Comparing first keeps the unsigned subtraction from wrapping to a huge value once the
    // deadline has passed.
    return now >= deadlineMs_ ? 0 : static_cast<uint32_t>(deadlineMs_ - now);
}

int LobbyServer::Listen()
{
    uint32_t address = 0;
    // Only loopback: this server is for tests on this machine.
    if (!net::ParseDottedAddress(options_.address, address) || (address >> 24) != 127) {
        log_.Line("refusing to listen on " + options_.address + ": not a loopback address");
        return -1;
    }
    int error = 0;
    int fd = net::OpenSocket(SOCK_STREAM, error);
    if (fd < 0 || !net::SetAddressReuse(fd, error) || !net::Bind(fd, address, options_.port, error) ||
        !net::Listen(fd, 16, error)) {
        log_.Line("cannot listen on " + options_.address + ":" + std::to_string(options_.port) + ": " +
                  std::to_string(error));
        net::CloseSocket(fd);
        return -1;
    }
    log_.Line("listening " + options_.address + ":" + std::to_string(options_.port));
    return fd;
}

int LobbyServer::Run()
{
    deadlineMs_ = NowMs() + uint64_t{options_.timeoutSeconds} * 1000;
    const int listener = Listen();
    if (listener < 0) return 1;
    uint32_t served = 0;
    while (served < options_.connections) {
        const uint32_t left = MillisecondsLeft();
        if (left == 0) {
            log_.Line("timeout");
            net::CloseSocket(listener);
            return 2;
        }
        pollfd p{listener, POLLIN, 0};
        // Waits at most a second at a time, then looks at the deadline again.
        if (poll(&p, 1, static_cast<int>(std::min<uint32_t>(left, 1000))) <= 0) continue;
        uint32_t peer = 0;
        uint16_t port = 0;
        int error = 0;
        const int fd = net::Accept(listener, peer, port, error);
        if (fd < 0) continue;
        // Every accepted connection counts, even a bare probe or a bad hello, so
        // options_.connections must allow for them.
        ++served;
        log_.Line("connection " + std::to_string(served) + " from " + net::DottedAddress(peer));
        Serve(fd);
    }
    net::CloseSocket(listener);
    log_.Line("done");
    return 0;
}

void LobbyServer::Serve(int fd)
{
    uint8_t first = 0;
    bool closed = false;
    if (!ReadWithin(fd, &first, 1, kFirstByteWaitMs, closed)) {
        // A server search times connects and closes without a word.
        log_.Line(closed ? "probe" : "silent");
        net::CloseSocket(fd);
        return;
    }
    if (first == kLobbyStream) {
        ServeLobby(fd);
        return;
    }
    if (first == kFileFetch) {
        ServeFetch(fd);
        return;
    }
    log_.Line("unknown first byte " + HexText(&first, 1));
    net::CloseSocket(fd);
}

void LobbyServer::ServeLobby(int fd)
{
    uint8_t hello[8];
    bool closed = false;
    // The stream byte is already consumed, so a good hello reads FE FF 08 00 and then four seed
    // bytes, low byte first. FE FF gives 0xFFFE, and the length 8 covers the whole hello.
    if (!ReadWithin(fd, hello, sizeof hello, kFirstByteWaitMs, closed) ||
        static_cast<uint16_t>(hello[0] | (hello[1] << 8)) != kHelloId ||
        static_cast<uint16_t>(hello[2] | (hello[3] << 8)) != 8) {
        log_.Line("bad hello");
        net::CloseSocket(fd);
        return;
    }
    const uint32_t seed = static_cast<uint32_t>(hello[4]) | (static_cast<uint32_t>(hello[5]) << 8) |
                          (static_cast<uint32_t>(hello[6]) << 16) | (static_cast<uint32_t>(hello[7]) << 24);
    log_.Line("hello");
    LobbySession session(fd, seed, options_.generator, log_);
    session.Run(script_);
}

void LobbyServer::ServeFetch(int fd)
{
    uint8_t size[2];
    bool closed = false;
    if (!ReadWithin(fd, size, 2, kFirstByteWaitMs, closed)) {
        log_.Line("bad fetch");
        net::CloseSocket(fd);
        return;
    }
    // The size counts its own two bytes, so they are taken off to get what is still to be read.
    const size_t total = static_cast<size_t>(size[0] | (size[1] << 8));
    std::vector<uint8_t> block(total > 2 ? total - 2 : 0);
    // The order of these tests matters. A total of at least 33 means a block of at least 31 bytes,
    // so the tag at offset 10 and the name at offset 30 both exist. The final zero ends the name
    // string built below.
    if (total < 33 || !ReadWithin(fd, block.data(), block.size(), kFirstByteWaitMs, closed) ||
        std::string(reinterpret_cast<const char*>(block.data()) + 10, 4) != "ZEPH" || block.back() != 0) {
        log_.Line("bad fetch");
        net::CloseSocket(fd);
        return;
    }
    const std::string name(reinterpret_cast<const char*>(block.data()) + 30);
    log_.Line("fetch " + (SafeFileName(name) ? name : std::string("(refused name)")));
    if (SafeFileName(name) && !options_.filesFolder.empty()) {
        // The file goes out as bare bytes with no header. A file that can't be opened reads as
        // empty, so the peer just sees the connection close, as it does for a refused name.
        std::ifstream in(options_.filesFolder + "/" + name, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int error = 0;
        size_t done = 0;
        while (done < bytes.size()) {
            const long n = net::Send(fd, bytes.data() + done, bytes.size() - done, error);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
    net::CloseSocket(fd);
}
