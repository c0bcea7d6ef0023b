// lobbyd's file requests outside the lobby stream: a fetch of an announced
// file on the lobby port (first byte 0x02, then the request block) and an
// update download on port 6115 (a 260-byte name field, answered by a 32-bit
// size and the bytes), with the update faults the tests ask for.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lobbyd/lobby_service.h"
#include "tools/lobbyd/wire.h"

namespace {

constexpr uint8_t kFileFetch = 0x02;
constexpr size_t kFetchHeadBytes = 32;
constexpr size_t kFetchMagicAt = 12;

// Lowest byte first whatever the host's byte order: a size of 0x1234 becomes 34 12 00 00.
std::vector<uint8_t> SizeWord(size_t size)
{
    const uint32_t n = static_cast<uint32_t>(size);
    return {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
            static_cast<uint8_t>(n >> 24)};
}

// The steady clock does not jump when the system time is set, so waits between pieces keep their
// length.
uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

// True means the bytes belong to a file request and the lobby stream must leave them alone, also
// while the request is still incomplete. False is returned for lobby clients, and for an opening
// one that has sent nothing yet.
bool LobbyService::TakeFileRequest(Client& c)
{
    if (c.stage == Stage::Opening && !c.in.empty() && c.in[0] == kFileFetch) c.stage = Stage::Fetch;
    // One request is served per connection; what arrives after it is thrown away.
    if (c.stage == Stage::Answering) {
        c.in.clear();
        return true;
    }
    if (c.stage == Stage::Update) {
        if (c.in.size() < kUpdateNameField) return true;
        // strnlen stops at the end of the field, so a name that fills it without a closing zero is
        // still read within bounds.
        const std::string name(reinterpret_cast<const char*>(c.in.data()),
                               strnlen(reinterpret_cast<const char*>(c.in.data()), kUpdateNameField));
        c.in.clear();
        c.stage = Stage::Answering;
        AnswerUpdate(c, name);
        return true;
    }
    if (c.stage != Stage::Fetch) return false;
    // The request byte, then the block: its 16-bit length leads.
    if (c.in.size() < 3) return true;
    // The length counts the block with its own two bytes but not the request byte. A length of 40
    // therefore needs 41 bytes in all and leaves 8 for the name and its closing zero.
    const size_t total = static_cast<size_t>(c.in[1] | (c.in[2] << 8));
    if (total <= kFetchHeadBytes) {
        Drop(c, "bad fetch");
        return true;
    }
    if (c.in.size() < 1 + total) return true;
    const uint8_t* block = c.in.data() + 1;
    // The last byte must be zero because the name below is read as a C string, and that zero stops
    // it inside the block.
    if (std::string(reinterpret_cast<const char*>(block) + kFetchMagicAt, 4) != "ZEPH" || block[total - 1] != 0) {
        Drop(c, "bad fetch");
        return true;
    }
    const std::string name(reinterpret_cast<const char*>(block) + kFetchHeadBytes);
    // The name is already copied; block points into this buffer and must not be used after the
    // clear.
    c.in.clear();
    c.stage = Stage::Answering;
    AnswerFetch(c, name);
    return true;
}

// Unlike an update, the file goes out without a size in front, so closing the connection marks its
// end. A missing or empty file drops the client.
void LobbyService::AnswerFetch(Client& c, const std::string& name)
{
    std::vector<uint8_t> file;
    const bool found = ReadFilesFolderFile(name, file);
    log_.Line("fetch " + (SafeFileName(name) ? name : std::string("(refused name)")) + (found ? "" : " (none)"));
    SendRaw(c, file);
    c.closeAfterFlush = true;
    if (file.empty()) Drop(c, "fetch of no file");
}

void LobbyService::AnswerUpdate(Client& c, const std::string& name)
{
    std::vector<uint8_t> file;
    const bool found = ReadFilesFolderFile(name, file);
    const std::string& fault = options_.updateFault;
    log_.Line("update " + (SafeFileName(name) ? name : std::string("(refused name)")) + (found ? "" : " (none)") +
              (fault.empty() ? "" : " fault " + fault));
    if (!found) {
        Drop(c, "update of no file");
        return;
    }
    // The size is taken before the faults cut the file. With "short" a file of 1000 bytes is
    // announced as 1000 and followed by 500; with "zero" only four zero bytes are sent.
    std::vector<uint8_t> answer = SizeWord(fault == "zero" ? 0 : file.size());
    if (fault == "zero") file.clear();
    if (fault == "short") file.resize(file.size() / 2);
    // Only the size goes out now. The connection stays open without closeAfterFlush until
    // SendSlowPieces has sent the last piece.
    if (fault == "slow") {
        SendRaw(c, answer);
        c.slowAnswer = std::move(file);
        c.slowAt = 0;
        c.nextPiece = NowMs() + kSlowPieceMs;
        return;
    }
    answer.insert(answer.end(), file.begin(), file.end());
    SendRaw(c, answer);
    c.closeAfterFlush = true;
}

void LobbyService::SendSlowPieces(Client& c, uint64_t now)
{
    // A non-empty slowAnswer marks a transfer under way, so other clients pass through here
    // untouched.
    if (c.slowAnswer.empty() || now < c.nextPiece) return;
    const size_t take = std::min(kSlowPieceBytes, c.slowAnswer.size() - c.slowAt);
    SendRaw(c, std::vector<uint8_t>(c.slowAnswer.begin() + static_cast<long>(c.slowAt),
                                    c.slowAnswer.begin() + static_cast<long>(c.slowAt + take)));
    c.slowAt += take;
    // Counted from now and not from the missed time, so a late call sends one piece and does not
    // catch up in a burst.
    c.nextPiece = now + kSlowPieceMs;
    if (c.slowAt == c.slowAnswer.size()) {
        c.slowAnswer.clear();
        c.closeAfterFlush = true;
    }
}
