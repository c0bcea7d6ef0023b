#pragma once
// One game-session event on its way from the thread that produced it to the
// application's sink, which only the dispatcher calls.

#include <cstdint>
#include <memory>

enum EventCode : uint32_t {
    kEventPlayerLeft = 100,
    kEventGamePropertyChanged = 102,
    kEventPlayerPropertyChanged = 103,
    kEventGroupPropertyChanged = 104,
    kEventPrivateChat = 105,
    kEventGroupChat = 106,
    kEventGameChat = 107,
    kEventSessionClosed = 108,
    kEventGameStarted = 109,
    kEventPlayerJoined = 111,
    kEventJoinAccepted = 112,
    kEventJoinRefused = 113,
    kEventFileOffer = 115,
    kEventFileTransferNotice = 117,
    kEventFileTransferResult = 119,
    kEventFileTransferStatus = 120,
    kEventGameData = 130,
    kEventGroupData = 131,
    kEventPrivateData = 132,
};

class CEventRecord {
public:
    static constexpr size_t kTextChars = 260;
    static constexpr int kValues = 4;
    static constexpr int kTexts = 3;

    explicit CEventRecord(uint32_t code, uint32_t v1 = 0, uint32_t v2 = 0, uint32_t v3 = 0, uint32_t v4 = 0);
    CEventRecord(const CEventRecord&) = delete;
    CEventRecord& operator=(const CEventRecord&) = delete;

    uint32_t Code() const { return code_; }
    // index 1 to 4; 0 for any other
    uint32_t Value(int index) const;
    // index 1 to 3; empty for any other
    const char* Text(int index) const;
    // Cut to fit, always terminated.
    void SetText(int index, const char* text);

    // Keeps a private copy; a length of 0 keeps what was there, a later blob replaces it.
    void SetBlob(const void* bytes, uint32_t length);
    const uint8_t* Blob() const { return blob_.get(); }
    uint32_t BlobLength() const { return blobLength_; }

private:
    uint32_t code_;
    uint32_t values_[kValues];
    char texts_[kTexts][kTextChars] = {};
    uint32_t blobLength_ = 0;
    std::unique_ptr<uint8_t[]> blob_;
};
