#pragma once
// A fetch of a file the lobby server announced: a short TCP connection of
// its own to the server's port 6112 that asks for the file by name and reads
// exactly the announced number of bytes. The file is kept in the temporary
// file cache and handed to the host; a fetch that ends short delivers nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/src/net/socket_base.h"

class CTempFileCache;
class CTransferHost;

class CFileFetch : public CSocketBase {
public:
    static constexpr uint16_t kPort = 6112;
    static constexpr size_t kMaxNameChars = 249;
    static constexpr size_t kMaxTextChars = 249;
    static constexpr uint32_t kMaxBytes = 16u << 20;
    static constexpr size_t kReadBytes = 1024;
    static constexpr uint8_t kRequestByte = 0x02;
    static constexpr uint32_t kNoKind = 0xFFFFFFFFu;

    CFileFetch(CTransferHost& host, CTempFileCache* cache, const std::string& name, const std::string& text,
               uint32_t size);

    // The kind a file's name gives it: "..b.." 4, "..x" 1, "..f" 8, else none.
    static uint32_t KindOf(const std::string& name);
    // The request block that follows the request byte.
    static std::vector<uint8_t> RequestBlock(const std::string& name);
    // True when the announcement asks for nothing that may be fetched.
    static bool Refused(uint32_t size);

    // Delivers from the cache or connects to the server. False when the
    // fetch is already over; the host then ends it.
    bool Start(uint32_t serverAddress);

    void OnConnect(int error) override;
    void OnRead(int error) override;
    void OnClose(int error) override;

    // Only on the network poll thread, like every event of the fetch.
    bool Joins(const std::string& name, uint32_t size) const;
    void AddDelivery(const std::string& text) { texts_.push_back(text.substr(0, kMaxTextChars)); }

private:
    bool DeliverFromCache();
    // Stores and delivers a whole file, then ends the fetch.
    void End();

    CTransferHost& host_;
    CTempFileCache* cache_;
    std::string name_;
    std::vector<std::string> texts_;
    uint32_t expected_;
    std::vector<uint8_t> data_;
    bool overrun_ = false;
};
