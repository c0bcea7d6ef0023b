// Lobby frames as a lobby server sends them: the client reads them off its stream, deciphers
// each payload and dispatches it; every event it raises goes to a sink that reads every text
// and buffer it is given. Input: repeated {control byte, 16-bit length, bytes}. With control
// bit 0 clear the bytes are a frame (id, length, payload) whose payload the server enciphers;
// with it set they reach the stream as they stand. Bit 1 lets the client read at once.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry_store.h"
#include "sdk/src/base/tavo_settings.h"
#include "sdk/src/lobby/lobby_client.h"
#include "tests/sdk/lobby/event_log_sink.h"

namespace {

constexpr uint32_t kGameId = 'H' | ('R' << 8) | ('T' << 16) | (static_cast<uint32_t>('W') << 24);
constexpr uint32_t kSeed = 0x1234567;

// Also reads the bytes of data events, so a length beyond its buffer shows.
class ReadingSink final : public EventLogSink {
public:
    void OnCompressedData(const char* n, const void* d, uint32_t l, uint32_t c) override
    {
        Touch(d, l);
        EventLogSink::OnCompressedData(n, d, l, c);
    }
    void OnFileReceived(const char* t, uint32_t o, uint32_t k, uint32_t s, const void* d) override
    {
        Touch(d, s);
        EventLogSink::OnFileReceived(t, o, k, s, d);
    }
    uint32_t sum = 0;

private:
    void Touch(const void* d, uint32_t length)
    {
        const auto* bytes = static_cast<const uint8_t*>(d);
        for (uint32_t i = 0; bytes && i < length; ++i) sum += bytes[i];
    }
};

CLobbyClient* g_client = nullptr;
ReadingSink g_sink;
CLobbyKeySchedule g_serverKey;

// What the client sent (the opening, the hello, answers) is read and dropped.
void Drain(int fd)
{
    uint8_t buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Writes all of the bytes, letting the client read whenever the stream is full.
void Write(int fd, const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
        if (g_client->Handle() < 0) return;
        g_client->OnRead(0);
        Drain(fd);
    }
}

}  // namespace

// An announced file is fetched over a connection of its own: the fuzzer reaches no network.
extern "C" int connect(int, const struct sockaddr*, socklen_t)
{
    errno = ECONNREFUSED;
    return -1;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/hm-fuzz-lobby-XXXXXX";
    if (!mkdtemp(folder)) std::exit(2);
    registry::SetFolder(registry::Root::CurrentUser, std::string(folder) + "/user");
    registry::SetFolder(registry::Root::LocalMachine, std::string(folder) + "/machine");
    // The client's threads would race the reads below: it is driven from here alone.
    g_client = new CLobbyClient();
    g_client->StopThreads();
    g_client->RegisterSink(&g_sink);
    g_client->InitializeWithSeed(kGameId, 1471, nullptr, 0xF, kSeed);
    g_serverKey.SetSeed(kSeed, ReadKeyGenerator());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_client->Disconnect();
    g_sink.Clear();
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) std::abort();
    if (!g_client->Adopt(fds[0], 0)) std::abort();
    g_client->OnConnect(0);
    const int server = fds[1];
    Drain(server);

    std::vector<uint8_t> frame;
    size_t at = 0;
    while (at + 3 <= size && g_client->Handle() >= 0) {
        const uint8_t control = data[at];
        const size_t length = static_cast<size_t>(data[at + 1]) | (static_cast<size_t>(data[at + 2]) << 8);
        at += 3;
        const size_t taken = length < size - at ? length : size - at;
        frame.assign(data + at, data + at + taken);
        at += taken;
        if (!(control & 1) && frame.size() > CLobbyMessage::kHeaderBytes) {
            g_serverKey.Encipher(frame.data() + CLobbyMessage::kHeaderBytes, frame.size() - CLobbyMessage::kHeaderBytes);
        }
        Write(server, frame.data(), frame.size());
        if (control & 2 && g_client->Handle() >= 0) g_client->OnRead(0);
        Drain(server);
    }
    if (g_client->Handle() >= 0) g_client->OnRead(0);
    Drain(server);
    close(server);
    // Ends the fetches the frames started.
    g_client->StopThreads();
    return 0;
}
