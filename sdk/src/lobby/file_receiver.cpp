/*
 * Downloads one file through a small state machine: OnConnect sends the name field, ReadSize
 * collects the four size bytes, and ReadData writes the data to the part file and reports
 * progress. Once connected, completion, failure and cancellation all go through End, which settles
 * the part file, calls Done and hands the object back to the host. A failure inside Start calls
 * Done(0) itself and leaves the ending to the caller.
 */
#include "sdk/src/lobby/file_receiver.h"

#include <algorithm>
#include <cstring>
#include <sys/socket.h>

#include "platform/net/socket_api.h"
#include "sdk/src/lobby/transfer_list.h"

CFileReceiver::CFileReceiver(CTransferHost& host, const std::string& localPath, const std::string& remoteName)
    : host_(host), localPath_(localPath)
{
    // At most 259 characters are copied into the zeroed field, so a terminating zero always
    // remains; longer names are cut.
    std::memcpy(request_, remoteName.data(), std::min(remoteName.size(), kNameField - 1));
}

// Done is not called from here, because the derived part that implements it is already destroyed.
CFileReceiver::~CFileReceiver()
{
    // Ended with the client before it finished: the old file stays.
    if (file_) {
        std::fclose(file_);
        DropPartFile();
    }
}

bool CFileReceiver::Start(const std::string& serverHost, uint16_t port)
{
    file_ = std::fopen(PartPath(localPath_).c_str(), "wb");
    if (!file_) {
        Done(0);
        return false;
    }
    // No interest until the connect is under way: an unconnected socket reads as hung up.
    if (!Create(0, SOCK_STREAM, nullptr, 0) || !ConnectTo(serverHost.c_str(), port)) {
        Close();
        std::fclose(file_);
        // Cleared so that the destructor does not close the file a second time.
        file_ = nullptr;
        DropPartFile();
        Done(0);
        return false;
    }
    return true;
}

void CFileReceiver::OnConnect(int error)
{
    if (error || Send(request_, kNameField) != static_cast<long>(kNameField)) {
        End();
        return;
    }
    state_ = kRequestSent;
    AddInterest(kInterestRead);
}

void CFileReceiver::OnRead(int)
{
    // Each step says whether the download goes on: an ended one is already deleted.
    if (state_ == kRequestSent && !ReadSize()) return;
    while (state_ == kReceiving && ReadData()) {
    }
}

void CFileReceiver::OnClose(int) { End(); }

bool CFileReceiver::ReadSize()
{
    // The size may arrive in pieces: after one byte, the next call asks for three more and stores
    // them behind it.
    const long n = Receive(sizeBytes_ + sizeBytesRead_, sizeof sizeBytes_ - sizeBytesRead_, 0);
    if (n < 0 && net::IsWouldBlock(LastError())) return false;
    if (n <= 0) {
        End();
        return false;
    }
    sizeBytesRead_ += static_cast<size_t>(n);
    if (sizeBytesRead_ < sizeof sizeBytes_) return false;
    // Low byte first: 00 10 00 00 means 4096 bytes.
    expected_ = static_cast<uint32_t>(sizeBytes_[0]) | (static_cast<uint32_t>(sizeBytes_[1]) << 8) |
                (static_cast<uint32_t>(sizeBytes_[2]) << 16) | (static_cast<uint32_t>(sizeBytes_[3]) << 24);
    if (expected_ == 0) {
        End();
        return false;
    }
    state_ = kReceiving;
    return true;
}

bool CFileReceiver::ReadData()
{
    uint8_t buffer[kReadBytes];
    // Bytes past the announced size are never taken.
    const size_t want = std::min(sizeof buffer, static_cast<size_t>(expected_ - received_));
    const long n = Receive(buffer, want, 0);
    if (n < 0 && net::IsWouldBlock(LastError())) return false;
    if (n <= 0 || std::fwrite(buffer, 1, static_cast<size_t>(n), file_) != static_cast<size_t>(n)) {
        End();
        return false;
    }
    received_ += static_cast<uint32_t>(n);
    // The product needs 64 bits: 50,000,000 received bytes times 100 already exceeds 32 bits. The
    // division rounds down, so 200 of 300 bytes is 66.
    const uint32_t percent = static_cast<uint32_t>(uint64_t{received_} * 100 / expected_);
    if (!Progress(percent, received_, expected_)) {
        // Leaving kReceiving makes End report failure and drop the part file, even when the last
        // byte has just arrived.
        state_ = kCancelled;
        End();
        return false;
    }
    if (received_ != expected_) return true;
    End();
    return false;
}

void CFileReceiver::End()
{
    // A repeated call does nothing, so Done and EndTransfer run once at most from here.
    if (ended_) return;
    ended_ = true;
    Close();
    bool success = state_ == kReceiving && expected_ != 0 && received_ == expected_;
    if (file_) {
        // fclose stands first so that it runs even after a failed download. It also writes out
        // buffered data, so its error means the file is incomplete.
        success = std::fclose(file_) == 0 && success;
        file_ = nullptr;
        if (success) success = std::rename(PartPath(localPath_).c_str(), localPath_.c_str()) == 0;
        if (!success) DropPartFile();
    }
    Done(success ? 1 : 0);
    host_.EndTransfer(this);
}

void CFileReceiver::DropPartFile() { std::remove(PartPath(localPath_).c_str()); }
