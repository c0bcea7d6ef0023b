#pragma once
// The update download of the service: a file receiver that reports to the
// game's sink and stops at its next progress report once cancelled.

#include <atomic>
#include <cstdint>
#include <string>

#include "sdk/src/lobby/file_receiver.h"

class CUpdateDownload : public CFileReceiver {
public:
    static constexpr uint16_t kPort = 6115;

    CUpdateDownload(CTransferHost& host, const std::string& localPath, const std::string& remoteName)
        : CFileReceiver(host, localPath, remoteName)
    {
    }

    // Any thread.
    void Cancel() { cancelled_.store(true); }

protected:
    void Done(uint32_t success) override;
    bool Progress(uint32_t percent, uint32_t received, uint32_t size) override;

private:
    std::atomic<bool> cancelled_{false};
};
