#pragma once
// The file transfers a lobby client has running: fetches of announced files
// and update downloads. Each ends itself on the network poll thread; those
// still running when the client stops are ended with it, so none outlives
// the client it reports to.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CSocketBase;
class CUpdateDownload;

// What a transfer reports to; all of it runs on the network poll thread,
// except the failures of a download that cannot start.
class CTransferHost {
public:
    virtual ~CTransferHost() = default;
    virtual void DeliverFile(const std::string& text, uint32_t kind, const std::vector<uint8_t>& data) = 0;
    virtual void ReportUpdateProgress(uint32_t percent, uint32_t received) = 0;
    virtual void ReportUpdateDone(uint32_t success) = 0;
    // Deletes the transfer: its caller returns at once.
    virtual void EndTransfer(CSocketBase* transfer) = 0;
};

class CTransferList {
public:
    CTransferList() = default;
    ~CTransferList() { Clear(); }
    CTransferList(const CTransferList&) = delete;
    CTransferList& operator=(const CTransferList&) = delete;

    CSocketBase* Adopt(std::unique_ptr<CSocketBase> transfer);
    // Deletes the transfer; a reference to it as the running download goes too.
    void Finish(CSocketBase* transfer);
    // Ends every transfer without a report; the poll thread must be stopped.
    void Clear();
    size_t Count();
    // Adds a delivery to a running fetch of the same name and size; false when none runs.
    bool JoinFetch(const std::string& name, const std::string& text, uint32_t size);

    // Only one download is tracked: a new one replaces the reference.
    void SetRunningDownload(CUpdateDownload* download);
    // False when no download runs.
    bool CancelRunningDownload();
    bool DownloadRunning();

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<CSocketBase>> transfers_;
    CUpdateDownload* running_ = nullptr;
};
