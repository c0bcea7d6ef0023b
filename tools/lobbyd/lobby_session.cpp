/*
 * Plays a script to one connected client while a second thread takes in what the client sends. The
 * reader deciphers and logs each frame and pushes its id onto received_, where the script's expect
 * steps look for it. mutex_ guards received_, peerClosed_ and closed_, and changed_ wakes the
 * waiting script. pending_ and outbound_ are touched by the script's side alone, inbound_ by the
 * reader once it runs. Shutdown has a fixed order: shut the socket to wake the reader, join it,
 * then close the descriptor.
 */
#include "tools/lobbyd/lobby_session.h"

#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Frames that carry a password (login, account request) are logged without content.
bool CarriesPassword(uint16_t id) { return id == 2 || id == 24; }

} // namespace

LobbySession::LobbySession(int fd, uint32_t seed, const KeyGeneratorSettings& generator, ServerLog& log)
    : fd_(fd), log_(log)
{
    // Both directions start from the same seed, and they must be seeded before the thread starts,
    // since the reader needs inbound_ for its first frame.
    inbound_.SetSeed(seed, generator);
    outbound_.SetSeed(seed, generator);
    // Started in the body, not the initializer list: reader_ is declared before mutex_, changed_
    // and received_, which must exist before the thread uses them.
    reader_ = std::thread([this] { ReadFrames(); });
}

LobbySession::~LobbySession()
{
    CloseNow();
    if (reader_.joinable()) reader_.join();
    // The session owns the descriptor. Closing it before the join could let the system reuse its
    // number while the reader is still in recv.
    close(fd_);
}

void LobbySession::CloseNow()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (closed_) return;
    // Set before the shutdown, so that the reader, woken by it, does not log our own closing as
    // the client's.
    closed_ = true;
    shutdown(fd_, SHUT_RDWR);
}

// recv may return part of what was asked for, so this loops: a 4-byte header can arrive as 1 and
// then 3 bytes. End of stream and errors give false; a count of 0 gives true without reading, as
// for a frame with no payload.
bool LobbySession::ReadExactly(uint8_t* into, size_t count)
{
    size_t got = 0;
    while (got < count) {
        const ssize_t n = recv(fd_, into + got, count - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

void LobbySession::ReadFrames()
{
    // 65535 is the largest length the 16-bit field can hold, so no frame overruns the buffer.
    std::vector<uint8_t> frame(65535);
    for (;;) {
        if (!ReadExactly(frame.data(), 4)) break;
        const uint16_t id = static_cast<uint16_t>(frame[0] | (frame[1] << 8));
        const uint16_t length = static_cast<uint16_t>(frame[2] | (frame[3] << 8));
        // The length includes the 4 header bytes. A smaller one would make length - 4u wrap round
        // to a huge count.
        if (length < 4) {
            log_.Line("bad frame length " + std::to_string(length));
            break;
        }
        if (!ReadExactly(frame.data() + 4, length - 4u)) break;
        const bool secret = CarriesPassword(id);
        // Must come before Decipher, which overwrites the payload in place; the header itself is
        // not enciphered.
        if (!secret) log_.Line("wire " + HexText(frame.data(), length));
        inbound_.Decipher(frame.data() + 4, length - 4u);
        log_.Line("frame " + std::to_string(id) + " " + std::to_string(length) + " " +
                  (secret ? std::string("withheld") : HexText(frame.data() + 4, length - 4u)));
        std::lock_guard<std::mutex> hold(mutex_);
        received_.push_back(id);
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> hold(mutex_);
    if (!closed_) log_.Line("closed-by-client");
    // Set however the loop ended, our own CloseNow included, since Expect and WaitClosed depend on
    // it to stop waiting.
    peerClosed_ = true;
    changed_.notify_all();
}

bool LobbySession::WriteAll(const uint8_t* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // MSG_NOSIGNAL turns a write to a vanished client into an error return instead of a
        // SIGPIPE, which by default ends the process.
        const ssize_t n = send(fd_, bytes + done, count - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The payload is a copy because it is enciphered in place, at queueing time and so in script
// order. Id 19 with 300 bytes has length 304 and the header 13 00 30 01. ParseLine caps the
// payload so that the length fits 16 bits.
void LobbySession::QueueFrame(uint16_t id, std::vector<uint8_t> payload)
{
    const size_t length = payload.size() + 4;
    outbound_.Encipher(payload.data(), payload.size());
    pending_.push_back(static_cast<uint8_t>(id));
    pending_.push_back(static_cast<uint8_t>(id >> 8));
    pending_.push_back(static_cast<uint8_t>(length));
    pending_.push_back(static_cast<uint8_t>(length >> 8));
    pending_.insert(pending_.end(), payload.begin(), payload.end());
}

// Ids ahead of the wanted one are discarded: with 3, 7, 9 queued, expecting 7 leaves only 9. The
// deadline is fixed once, so other frames do not extend it, and queued ids are looked at before
// peerClosed_, so a frame sent just before closing still counts.
bool LobbySession::Expect(uint16_t id, uint32_t waitMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        while (!received_.empty()) {
            const uint16_t got = received_.front();
            received_.pop_front();
            if (got == id) return true;
        }
        if (peerClosed_) return false;
        // A frame may arrive just as the time runs out, so a non-empty queue gets one more look.
        if (changed_.wait_until(lock, until) == std::cv_status::timeout && received_.empty()) return false;
    }
}

bool LobbySession::WaitClosed(uint32_t waitMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return peerClosed_; });
}

void LobbySession::Run(const std::vector<ScriptCommand>& script)
{
    for (const ScriptCommand& c : script) {
        if (c.verb == "send") {
            QueueFrame(static_cast<uint16_t>(c.number), c.bytes);
        } else if (c.verb == "raw") {
            pending_.insert(pending_.end(), c.bytes.begin(), c.bytes.end());
        } else if (c.verb == "flush") {
            WriteAll(pending_.data(), pending_.size());
            pending_.clear();
        } else if (c.verb == "flush-split") {
            // Clamped to what is pending: a split at 10 with 6 bytes queued sends all 6, pauses
            // and then sends nothing.
            const size_t first = std::min<size_t>(c.number, pending_.size());
            WriteAll(pending_.data(), first);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.second));
            WriteAll(pending_.data() + first, pending_.size() - first);
            pending_.clear();
        } else if (c.verb == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.number));
        } else if (c.verb == "expect") {
            const bool ok = Expect(static_cast<uint16_t>(c.number), c.second);
            log_.Line(std::string(ok ? "expected " : "missing ") + std::to_string(c.number));
            if (!ok) break;
        } else if (c.verb == "close") {
            log_.Line("closing");
            // Bytes still pending are not sent first, so a script has to flush before it closes.
            CloseNow();
            break;
        } else if (c.verb == "wait-close") {
            log_.Line(WaitClosed(c.number) ? "client closed" : "client still open");
        }
    }
    if (!pending_.empty()) WriteAll(pending_.data(), pending_.size());
    // Leaves the client up to 5 seconds to close first; returns at once if it already has.
    WaitClosed(5000);
    CloseNow();
    log_.Line("session end");
}
