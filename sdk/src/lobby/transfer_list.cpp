/*
 * Owns the running transfers and guards them, together with the reference to the current download,
 * by one mutex. Adopt takes a transfer in, and Finish or Clear destroys it.
 */
#include "sdk/src/lobby/transfer_list.h"

#include "sdk/src/lobby/file_fetch.h"
#include "sdk/src/lobby/update_download.h"
#include "sdk/src/net/socket_base.h"

CSocketBase* CTransferList::Adopt(std::unique_ptr<CSocketBase> transfer)
{
    std::lock_guard<std::mutex> hold(mutex_);
    transfers_.push_back(std::move(transfer));
    // The list keeps ownership; the pointer is valid until Finish or Clear.
    return transfers_.back().get();
}

void CTransferList::Finish(CSocketBase* transfer)
{
    // Declared outside the locked block so that the transfer is destroyed after the mutex is
    // released; its destructor then cannot block on this list.
    std::unique_ptr<CSocketBase> gone;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Only the download it names clears the reference.
        if (running_ && static_cast<CSocketBase*>(running_) == transfer) running_ = nullptr;
        for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
            if (it->get() != transfer) continue;
            gone = std::move(*it);
            transfers_.erase(it);
            break;
        }
    }
}

void CTransferList::Clear()
{
    // As in Finish, the transfers are destroyed once the lock is gone.
    std::vector<std::unique_ptr<CSocketBase>> gone;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        running_ = nullptr;
        gone.swap(transfers_);
    }
}

size_t CTransferList::Count()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return transfers_.size();
}

bool CTransferList::JoinFetch(const std::string& name, const std::string& text, uint32_t size)
{
    std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& t : transfers_) {
        // Transfers of other types give null here and are passed over.
        auto* fetch = dynamic_cast<CFileFetch*>(t.get());
        if (fetch && fetch->Joins(name, size)) {
            fetch->AddDelivery(text);
            return true;
        }
    }
    return false;
}

void CTransferList::SetRunningDownload(CUpdateDownload* download)
{
    std::lock_guard<std::mutex> hold(mutex_);
    running_ = download;
}

bool CTransferList::CancelRunningDownload()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (!running_) return false;
    // Called under the mutex, which Finish needs before it can delete the download.
    running_->Cancel();
    return true;
}

bool CTransferList::DownloadRunning()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return running_ != nullptr;
}
