// The file transfers beside the lobby stream as a server answers them: a fetch of an announced
// file (its size taken from the input) and an update download (size word, then the file). Each
// connects, sends its request and reads what the server sends in pieces until it ends; what it
// delivers is read whole. Input: a byte choosing the transfer (bit 0) and the piece size,
// for a fetch a 32-bit announced size, then the bytes of the stream.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/src/lobby/file_fetch.h"
#include "sdk/src/lobby/transfer_list.h"
#include "sdk/src/lobby/update_download.h"

namespace {

// The server's end of the connection the transfer makes next.
int g_serverEnd = -1;
std::string g_folder;

class ReadingHost final : public CTransferHost {
public:
    void DeliverFile(const std::string& text, uint32_t, const std::vector<uint8_t>& data) override
    {
        for (uint8_t b : data) sum += b;
        sum += static_cast<uint32_t>(text.size());
    }
    void ReportUpdateProgress(uint32_t percent, uint32_t) override
    {
        if (percent > 100) std::abort();
    }
    void ReportUpdateDone(uint32_t) override {}
    void EndTransfer(CSocketBase*) override { ended = true; }

    bool ended = false;
    uint32_t sum = 0;
};

void Drain(int fd)
{
    uint8_t buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Sends the stream in pieces, the transfer reading after each, then hangs up.
template <typename Transfer>
void Serve(Transfer& transfer, ReadingHost& host, const uint8_t* bytes, size_t size, size_t piece)
{
    transfer.OnConnect(0);
    Drain(g_serverEnd);
    size_t at = 0;
    while (at < size && !host.ended) {
        const size_t n = std::min(piece, size - at);
        const ssize_t written = write(g_serverEnd, bytes + at, n);
        if (written > 0) at += static_cast<size_t>(written);
        for (int i = 0; i < 4 && !host.ended; ++i) transfer.OnRead(0);
    }
    close(g_serverEnd);
    g_serverEnd = -1;
    for (int i = 0; i < 4 && !host.ended; ++i) transfer.OnRead(0);
    if (!host.ended) transfer.OnClose(0);
}

}  // namespace

// Every connection the transfers make reaches this process's own server end instead.
extern "C" int connect(int fd, const struct sockaddr*, socklen_t)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) != 0 || dup2(pair[0], fd) < 0) {
        errno = ECONNREFUSED;
        return -1;
    }
    close(pair[0]);
    g_serverEnd = pair[1];
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // In memory where the system has it: a loaded disk would stall a run past its time limit.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const auto folder = base / ("hm-fuzz-transfer-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    g_folder = folder.string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t piece = 1 + (data[0] >> 1) * 37;
    ReadingHost host;
    if (data[0] & 1) {
        CUpdateDownload download(host, g_folder + "/update.bin", "update.bin");
        if (download.Start("127.0.0.1", CUpdateDownload::kPort)) Serve(download, host, data + 1, size - 1, piece);
    } else {
        if (size < 5) return 0;
        const uint32_t announced = static_cast<uint32_t>(data[1]) | (static_cast<uint32_t>(data[2]) << 8) |
                                   (static_cast<uint32_t>(data[3]) << 16) | (static_cast<uint32_t>(data[4]) << 24);
        // No cache: a fetched file is never found from an earlier input.
        CFileFetch fetch(host, nullptr, "news.x", "News", announced);
        if (fetch.Start(0x7F000001)) Serve(fetch, host, data + 5, size - 5, piece);
    }
    if (g_serverEnd >= 0) close(g_serverEnd);
    g_serverEnd = -1;
    return 0;
}
