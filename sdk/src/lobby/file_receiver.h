#pragma once
// A download of a named file into a local file: a TCP connection that sends
// the 260-byte name field and reads a 32-bit size, then that many bytes.
// The bytes go to "<path>.part", which replaces the path only when the whole
// file arrived, so a failed download leaves the old file as it was.

#include <cstdint>
#include <cstdio>
#include <string>

#include "sdk/src/net/socket_base.h"

class CTransferHost;

class CFileReceiver : public CSocketBase {
public:
    enum State : uint32_t { kIdle = 0, kRequestSent = 1, kReceiving = 2, kCancelled = 3 };
    static constexpr size_t kNameField = 260;
    static constexpr size_t kReadBytes = 4096;

    CFileReceiver(CTransferHost& host, const std::string& localPath, const std::string& remoteName);
    ~CFileReceiver() override;

    // Opens the local file and connects; false when either failed, after
    // done (0). The host then ends it.
    bool Start(const std::string& serverHost, uint16_t port);

    void OnConnect(int error) override;
    void OnRead(int error) override;
    void OnClose(int error) override;

    State CurrentState() const { return state_; }
    static std::string PartPath(const std::string& path) { return path + ".part"; }

protected:
    virtual void Done(uint32_t success) = 0;
    // False asks the download to stop.
    virtual bool Progress(uint32_t percent, uint32_t received, uint32_t size) = 0;

    CTransferHost& host_;

private:
    // False once the download ended (and deleted itself) or must wait for more bytes.
    bool ReadSize();
    bool ReadData();
    // Closes the file, puts it in place or removes it, reports and ends.
    void End();
    void DropPartFile();

    State state_ = kIdle;
    char request_[kNameField] = {};
    std::string localPath_;
    std::FILE* file_ = nullptr;
    uint8_t sizeBytes_[4] = {};
    size_t sizeBytesRead_ = 0;
    uint32_t expected_ = 0;
    uint32_t received_ = 0;
    bool ended_ = false;
};
