// Files between two members: a check of whether the other side has the same
// file, and a transfer of one piece per progress answer. A received file is
// written under a temporary name inside the chosen folder and renamed into
// place only when it is whole and its checksum matches.

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "sdk/src/base/crc32.h"
#include "sdk/src/session/datagram_codec.h"
#include "sdk/src/session/tavo_game.h"
#include "tavo/tavo.h"

using namespace session_datagram;

namespace {

// Nothing but a name: it cannot reach outside the folder it is joined to.
bool IsBareFileName(const std::string& name)
{
    // "." and ".." contain no separator, so the search below would let them through; an empty name
    // would lead to the folder itself.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// The product is made in 64 bits, since offset * 100 passes 32 bits from about 43 million bytes
// on. Division rounds down, so 999 of 1000 gives 99, and 100 appears only when the offset reaches
// the size. An empty file counts as complete.
uint32_t Percent(uint32_t offset, uint32_t size)
{
    return size == 0 ? 100 : static_cast<uint32_t>(static_cast<uint64_t>(offset) * 100 / size);
}

} // namespace

// Joins with exactly one added slash when the folder lacks it: "/a" and "/a/" both give "/a/b" for
// "b". An empty folder would yield "/b", so callers test for that first.
std::string CTavoGame::FilePath(const std::string& name) const
{
    if (!fileFolder_.empty() && fileFolder_.back() == '/') return fileFolder_ + name;
    return fileFolder_ + "/" + name;
}

// An overlong folder is cut to kFileNameLength - 1 characters without an error. Setting an empty
// one makes new requests and offers fail with kTavoNoFileFolder, while a file already being
// received keeps the paths stored when it started.
uint32_t CTavoGame::SetFileFolder(const std::string& folder)
{
    CTavoPropertyLockGuard hold(*this);
    fileFolder_ = folder.substr(0, kFileNameLength - 1);
    return kTavoOk;
}

// Shared gate of RequestFile and OfferFile, which call it with the lock held. It also looks up the
// player for them. A peer has a single transfer record for both directions, so one running
// transfer blocks a further request or offer to that peer.
uint32_t CTavoGame::FilePeer(uint32_t slot, const std::string& name, PlayerRef& player)
{
    if (fileFolder_.empty()) return kTavoNoFileFolder;
    player = players_.Get(slot);
    if (!player || slot == ownSlot_) return kTavoNotFound;
    if (player->HasTransfer()) return kTavoTransferRunning;
    if (!IsBareFileName(name)) return kTavoBadFileName;
    return kTavoOk;
}

// Asks the peer whether its file of this name has the same checksum; no file data moves. The reply
// arrives in HandleFileCheck and reaches the application as an event.
uint32_t CTavoGame::RequestFile(uint32_t slot, const std::string& name)
{
    CTavoPropertyLockGuard hold(*this);
    PlayerRef player;
    if (const uint32_t refused = FilePeer(slot, name, player); refused != kTavoOk) return refused;
    // Opened only to find out whether the file can be read.
    std::FILE* file = std::fopen(FilePath(name).c_str(), "rb");
    if (!file) return kTavoFileNotReadable;
    std::fclose(file);
    FileCheck check{};
    check.header.type = kFileCheck;
    check.senderSlot = ownSlot_;
    // This code marks the record as a question; an answer carries 0 or an error code in its place.
    check.code = 0xFFFFFFFFu;
    // The session id goes into the checksum, so both sides must use the same id for their results
    // to be comparable.
    check.checksum = FileChecksum(FilePath(name), sessionId_);
    session_datagram::SetText(check.fileName, name);
    SendTo(player, Pack(check), true);
    return kTavoOk;
}

// Serves both directions of the exchange, told apart by the code. An answer is only posted as an
// event and never answered again, so the two sides cannot keep replying to each other.
void CTavoGame::HandleFileCheck(const Incoming& in)
{
    const FileCheck check = Unpack<FileCheck>(in.bytes);
    const std::string name = TextOf(check.fileName);
    if (check.code != 0xFFFFFFFFu) {
        auto record = std::make_unique<CEventRecord>(kEventFileOffer, check.senderSlot, 0, check.code);
        record->SetText(2, name.c_str());
        return Post(std::move(record));
    }
    FileCheck answer{};
    answer.header.type = kFileCheck;
    answer.senderSlot = ownSlot_;
    answer.checksum = check.checksum;
    session_datagram::SetText(answer.fileName, name);
    // The folder and the name are tested before FilePath is used, so a peer's name reaches the
    // file system only as a bare name.
    if (fileFolder_.empty()) answer.code = kTavoNoFileFolder;
    else if (!IsBareFileName(name)) answer.code = kTavoBadFileName;
    else answer.code = FileChecksumMatches(check.checksum, FilePath(name), sessionId_) ? 0 : kTavoChecksumsDiffer;
    SendTo(in.sender, Pack(answer), true);
}

uint32_t CTavoGame::OfferFile(uint32_t slot, const std::string& name)
{
    CTavoPropertyLockGuard hold(*this);
    PlayerRef player;
    if (const uint32_t refused = FilePeer(slot, name, player); refused != kTavoOk) return refused;
    const std::string path = FilePath(name);
    struct stat info {};
    // Only regular files qualify, and the size must fit the 32-bit size field of the start record.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 0xFFFFFFFFll)
        return kTavoFileNotReadable;
    // Opened before the transfer record is touched, so a failure leaves the peer without a
    // half-made transfer.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return kTavoFileNotReadable;
    CFileTransfer& transfer = player->transfer;
    transfer.sending = true;
    // Setting the lowest bit keeps the id from being 0, which HandleFileStart refuses: 1000
    // becomes 1001, and 1001 stays as it is.
    transfer.transferId = Now() | 1;
    transfer.checksum = FileChecksum(path, sessionId_);
    transfer.size = static_cast<uint32_t>(info.st_size);
    transfer.receiverSlot = slot;
    transfer.name = name;
    transfer.file = file;
    FileTransferStart start{};
    start.header.type = kFileTransferStart;
    start.senderSlot = ownSlot_;
    start.receiverSlot = slot;
    start.transferId = transfer.transferId;
    start.checksum = transfer.checksum;
    start.size = transfer.size;
    session_datagram::SetText(start.fileName, name);
    // Goes to all other members, not just the receiver, because the rest report the transfer to
    // their application too.
    SendToOthers(Pack(start), true);
    auto record = std::make_unique<CEventRecord>(kEventFileTransferNotice, ownSlot_, slot);
    record->SetText(3, name.c_str());
    Post(std::move(record));
    // The first piece follows the receiver's first progress answer: one piece is in flight at a time.
    return kTavoOk;
}

// Reports the end of a transfer to the other members and to the local application. The slots are
// those of the file's sender and receiver, whichever side calls this. The name is a reference, so
// callers that end the transfer first pass a copy.
void CTavoGame::SendFileResult(uint32_t senderSlot, uint32_t receiverSlot, uint32_t transferId, uint32_t code,
                               const std::string& name)
{
    FileTransferResult result{};
    result.header.type = kFileTransferResult;
    result.senderSlot = senderSlot;
    result.receiverSlot = receiverSlot;
    result.transferId = transferId;
    result.code = code;
    session_datagram::SetText(result.fileName, name);
    SendToOthers(Pack(result), true);
    auto record = std::make_unique<CEventRecord>(kEventFileTransferResult, senderSlot, receiverSlot, 0, code);
    record->SetText(3, name.c_str());
    Post(std::move(record));
}

void CTavoGame::HandleFileStart(const Incoming& in)
{
    const FileTransferStart start = Unpack<FileTransferStart>(in.bytes);
    const std::string name = TextOf(start.fileName);
    auto notice = std::make_unique<CEventRecord>(kEventFileTransferNotice, start.senderSlot, start.receiverSlot);
    notice->SetText(3, name.c_str());
    Post(std::move(notice));
    // The other members stop here, having posted the notice.
    if (start.receiverSlot != ownSlot_) return;
    CFileTransfer& transfer = in.sender->transfer;
    uint32_t refusal = 0;
    // A running transfer is left untouched and only the new one is refused. If two members offer
    // each other files at the same moment, each refuses the other's offer and both transfers end.
    if (in.sender->HasTransfer()) refusal = kTavoTransferRunning;
    else if (fileFolder_.empty()) refusal = kTavoNoFileFolder;
    else if (!IsBareFileName(name) || start.size > fileSizeLimit_ || start.transferId == 0) refusal = kTavoBadFileName;
    if (refusal) return SendFileResult(start.senderSlot, ownSlot_, start.transferId, refusal, name);
    // mkstemp replaces the six X characters in place, hence the writable buffer. Staying in the
    // destination folder keeps the later rename within one directory.
    std::string temporary = FilePath(".TAVOXXXXXX");
    const int fd = mkstemp(temporary.data());
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    // Gives the file its announced length at once, so from here on transfer.offset, not the file's
    // length, tells how much has arrived.
    if (!file || ftruncate(fd, static_cast<off_t>(start.size)) != 0) {
        // fclose also closes the descriptor, so close is called only when fdopen failed; doing
        // both would close it twice.
        if (file) std::fclose(file);
        else if (fd >= 0) close(fd);
        if (fd >= 0) std::remove(temporary.c_str());
        return SendFileResult(start.senderSlot, ownSlot_, start.transferId, kTavoNoTemporaryFile, name);
    }
    transfer.sending = false;
    transfer.transferId = start.transferId;
    transfer.checksum = start.checksum;
    transfer.size = start.size;
    transfer.receiverSlot = ownSlot_;
    transfer.name = name;
    transfer.file = file;
    // Fixed now, so a later SetFileFolder does not redirect the file.
    transfer.destinationPath = FilePath(name);
    transfer.temporaryPath = temporary;
    transfer.offset = 0;
    // offsetAfter stays 0, which asks for the first piece. Here senderSlot again names the file's
    // sender, not the member sending this answer.
    FileTransferProgress progress{};
    progress.header.type = kFileTransferProgress;
    progress.senderSlot = start.senderSlot;
    progress.receiverSlot = ownSlot_;
    progress.transferId = start.transferId;
    session_datagram::SetText(progress.fileName, name);
    SendToOthers(Pack(progress), true);
    auto status = std::make_unique<CEventRecord>(kEventFileTransferStatus, start.senderSlot, ownSlot_, 0, 0);
    status->SetText(3, name.c_str());
    Post(std::move(status));
}

void CTavoGame::HandleFilePiece(const Incoming& in)
{
    const FilePiece piece = Unpack<FilePiece>(in.bytes);
    CFileTransfer& transfer = in.sender->transfer;
    // A piece without a matching incoming transfer is answered with a result, so that a sender
    // still working under that id can stop.
    if (!in.sender->HasTransfer() || transfer.sending || piece.transferId != transfer.transferId)
        return SendFileResult(piece.senderSlot, ownSlot_, piece.transferId, kTavoTransferRunning, transfer.name);
    // Copied because the transfer is ended below before the result is sent.
    const std::string name = transfer.name;
    const uint32_t id = transfer.transferId;
    const uint32_t senderSlot = in.sender->slot;
    // An empty piece marks the end. An empty file consists of this piece alone: offset and size
    // are both 0, so it counts as whole.
    if (piece.length == 0) {
        const bool whole = piece.offset == transfer.size && transfer.offset == transfer.size;
        // Closing writes out buffered data, so a late write error shows up here and not after the
        // rename. The pointer is then cleared because the handle is no longer valid.
        const bool flushed = std::fclose(transfer.file) == 0;
        transfer.file = nullptr;
        // The order matters: each step runs only if those before it succeeded, so the destination
        // is replaced only by a complete file with the right checksum.
        bool stored = whole && flushed && FileChecksumMatches(transfer.checksum, transfer.temporaryPath, sessionId_) &&
                      std::rename(transfer.temporaryPath.c_str(), transfer.destinationPath.c_str()) == 0;
        // The temporary name no longer exists after the rename, so EndTransfer must not be left
        // with it.
        if (stored) transfer.temporaryPath.clear();
        in.sender->EndTransfer();
        return SendFileResult(senderSlot, ownSlot_, id, stored ? 0 : kTavoFileCorrupted, name);
    }
    FileTransferProgress progress{};
    progress.header.type = kFileTransferProgress;
    progress.senderSlot = senderSlot;
    progress.receiverSlot = ownSlot_;
    progress.transferId = id;
    session_datagram::SetText(progress.fileName, name);
    // A piece that is not the next one, or that would pass the announced end, is
    // refused: the answer asks again from where the file stands.
    const bool fits = piece.offset == transfer.offset && piece.length <= transfer.size - transfer.offset;
    // transfer.offset never exceeds transfer.size, so the subtraction above cannot wrap. With size
    // 1000 and 800 bytes written, a piece of 200 at offset 800 fits and one of 201 does not.
    if (fits) {
        if (std::fseek(transfer.file, static_cast<long>(piece.offset), SEEK_SET) != 0 ||
            std::fwrite(piece.data, 1, piece.length, transfer.file) != piece.length) {
            in.sender->EndTransfer();
            return SendFileResult(senderSlot, ownSlot_, id, kTavoWriteFailed, name);
        }
        // Advanced only after the whole piece was written, so the next answer never claims bytes
        // that are missing.
        transfer.offset += piece.length;
    }
    progress.offsetAfter = transfer.offset;
    progress.percent = Percent(transfer.offset, transfer.size);
    SendToOthers(Pack(progress), true);
    // A repeated or misplaced piece still gets its answer, but the application sees no progress
    // for it.
    if (!fits) return;
    auto status = std::make_unique<CEventRecord>(kEventFileTransferStatus, senderSlot, ownSlot_, 0, progress.percent);
    status->SetText(3, name.c_str());
    Post(std::move(status));
}

// Sends the piece at the offset the receiver named, or the empty closing piece when that offset is
// the size. A file of kPieceDataLength + 10 bytes takes three calls: a full piece, one of 10 bytes
// and the empty one.
void CTavoGame::SendNextPiece(const PlayerRef& receiver, uint32_t offset)
{
    CFileTransfer& transfer = receiver->transfer;
    FilePiece piece{};
    piece.header.type = kFilePiece;
    piece.senderSlot = ownSlot_;
    piece.transferId = transfer.transferId;
    piece.offset = offset;
    size_t length = 0;
    if (offset < transfer.size) {
        const size_t wanted = std::min<size_t>(kPieceDataLength, transfer.size - offset);
        // Fewer bytes than expected means the file failed or shrank since the offer, so the
        // transfer ends with a result instead of a short piece.
        if (std::fseek(transfer.file, static_cast<long>(offset), SEEK_SET) != 0 ||
            (length = std::fread(piece.data, 1, wanted, transfer.file)) != wanted) {
            const std::string name = transfer.name;
            const uint32_t id = transfer.transferId;
            receiver->EndTransfer();
            return SendFileResult(ownSlot_, receiver->slot, id, kTavoFileNotReadable, name);
        }
    }
    piece.length = static_cast<uint32_t>(length);
    piece.offsetAfter = offset + piece.length;
    std::vector<uint8_t> plain = Pack(piece);
    // The receiver's length check accepts only a full FilePiece, so a short last piece travels
    // with zeros behind its data.
    plain.resize(sizeof(FilePiece));
    SendTo(receiver, std::move(plain), true);
    // The sender is finished once the empty piece is sent; the result that comes back later finds
    // no transfer and is only posted as an event.
    if (length == 0) receiver->EndTransfer();
}

// Drives the sending side: each accepted answer leads to one call of SendNextPiece. The offset
// comes from the receiver and not from a local counter, so a piece it refused is simply read and
// sent again.
void CTavoGame::HandleFileProgress(const Incoming& in)
{
    const FileTransferProgress progress = Unpack<FileTransferProgress>(in.bytes);
    // A member that is not the file's sender only passes the progress on to its application.
    if (progress.senderSlot != ownSlot_) {
        auto status = std::make_unique<CEventRecord>(kEventFileTransferStatus, progress.senderSlot,
                                                     progress.receiverSlot, 0, progress.percent);
        status->SetText(3, TextOf(progress.fileName).c_str());
        return Post(std::move(status));
    }
    // The receiver asks for the piece at the offset it gave.
    if (progress.receiverSlot != in.sender->slot) return;
    CFileTransfer& transfer = in.sender->transfer;
    // The sending flag matters because the same record could describe a file coming from this
    // peer.
    if (!in.sender->HasTransfer() || !transfer.sending || progress.transferId != transfer.transferId) return;
    // An offset equal to the size is allowed, as it calls for the closing piece; a larger one is
    // ignored.
    if (progress.offsetAfter > transfer.size) return;
    auto status = std::make_unique<CEventRecord>(kEventFileTransferStatus, ownSlot_, progress.receiverSlot, 0,
                                                 progress.percent);
    status->SetText(3, transfer.name.c_str());
    Post(std::move(status));
    SendNextPiece(in.sender, progress.offsetAfter);
}

// The event is posted in every case, for onlookers as well. The transfer is dropped only when
// slots, direction and id all match, so a late result for an earlier file does not end a newer
// one.
void CTavoGame::HandleFileResult(const Incoming& in)
{
    const FileTransferResult result = Unpack<FileTransferResult>(in.bytes);
    auto record = std::make_unique<CEventRecord>(kEventFileTransferResult, result.senderSlot, result.receiverSlot, 0,
                                                 result.code);
    record->SetText(3, TextOf(result.fileName).c_str());
    Post(std::move(record));
    // The receiver gave up: the sending side forgets the transfer too.
    if (result.senderSlot == ownSlot_ && result.receiverSlot == in.sender->slot && in.sender->HasTransfer() &&
        in.sender->transfer.sending && in.sender->transfer.transferId == result.transferId)
        in.sender->EndTransfer();
}
