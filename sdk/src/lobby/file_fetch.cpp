/*
 * Asks a server for one announced file over its own connection, collects the bytes in memory and
 * hands them to the host. Start first tries the cache, where a hit delivers at once and opens no
 * connection; otherwise OnConnect sends the request and OnRead gathers data until the expected
 * size, an overrun or a failure. Those paths meet in End, which delivers a complete file once per
 * text in texts_ and then gives the object up to the host.
 */
#include "sdk/src/lobby/file_fetch.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/socket.h>

#include "platform/net/socket_api.h"
#include "platform/os/temp_file.h"
#include "sdk/src/lobby/temp_file_cache.h"
#include "sdk/src/lobby/transfer_list.h"

namespace {

constexpr size_t kBlockHeadBytes = 32;
constexpr size_t kMagicAt = 12;
const char kMagic[] = "ZEPH";
const char kTempPrefix[] = "TAVO";

} // namespace

CFileFetch::CFileFetch(CTransferHost& host, CTempFileCache* cache, const std::string& name, const std::string& text,
                       uint32_t size)
    : host_(host), cache_(cache), name_(name.substr(0, kMaxNameChars)), texts_{text.substr(0, kMaxTextChars)},
      expected_(size)
{
}

bool CFileFetch::Joins(const std::string& name, uint32_t size) const
{
    // The stored name was cut to kMaxNameChars, so the new one is cut the same way; otherwise a
    // longer name would never match its own fetch.
    return IsOpen() && size == expected_ && name.substr(0, kMaxNameChars) == name_;
}

uint32_t CFileFetch::KindOf(const std::string& name)
{
    const size_t n = name.size();
    if (n < 3) return kNoKind;
    // The third character from the end is tested before the last one: "a.bmp" gives 4, "a.pcx" 1
    // and "a.gif" 8, while "a.bmx" gives 4 and not 1.
    if (name[n - 3] == 'b') return 4;
    if (name[n - 1] == 'x') return 1;
    if (name[n - 1] == 'f') return 8;
    return kNoKind;
}

std::vector<uint8_t> CFileFetch::RequestBlock(const std::string& name)
{
    const size_t total = kBlockHeadBytes + name.size() + 1;
    std::vector<uint8_t> block(total, 0);
    // The total goes in low byte first and counts head, name and closing zero: a 249-character
    // name makes 32 + 249 + 1 = 282, stored as 0x1A, 0x01.
    block[0] = static_cast<uint8_t>(total);
    block[1] = static_cast<uint8_t>(total >> 8);
    for (size_t i = 0; i < 4; ++i) block[kMagicAt + i] = static_cast<uint8_t>(kMagic[i]);
    for (size_t i = 0; i < name.size(); ++i) block[kBlockHeadBytes + i] = static_cast<uint8_t>(name[i]);
    return block;
}

bool CFileFetch::Refused(uint32_t size)
{
    // Nothing to fetch, or more than a fetch may hold in memory.
    return size == 0 || size > kMaxBytes;
}

bool CFileFetch::Start(uint32_t serverAddress)
{
    if (Refused(expected_)) return false;
    if (DeliverFromCache()) return false;
    // No interest until the connect is under way: an unconnected socket reads as hung up.
    if (!Create(0, SOCK_STREAM, nullptr, 0)) return false;
    return ConnectToAddress(serverAddress, kPort) != 0;
}

bool CFileFetch::DeliverFromCache()
{
    if (!cache_) return false;
    const std::string path = cache_->Find(name_);
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.size() > kMaxBytes) return false;
    host_.DeliverFile(texts_.front(), KindOf(name_), bytes);
    return true;
}

void CFileFetch::OnConnect(int error)
{
    if (error) {
        End();
        return;
    }
    std::vector<uint8_t> request = RequestBlock(name_);
    // The request byte goes in front and is not counted in the block's own length field.
    request.insert(request.begin(), kRequestByte);
    // A request this small leaves in one piece or not at all.
    if (Send(request.data(), request.size()) != static_cast<long>(request.size())) End();
    else AddInterest(kInterestRead);
}

void CFileFetch::OnRead(int)
{
    // Everything waiting is taken now, a piece at a time: one piece per sweep would hold a
    // large file for seconds.
    for (;;) {
        uint8_t buffer[kReadBytes];
        const long n = Receive(buffer, sizeof buffer, 0);
        if (n < 0 && net::IsWouldBlock(LastError())) return;
        if (n <= 0) {
            End();
            return;
        }
        if (data_.size() + static_cast<size_t>(n) > expected_) {
            // More than announced: not the file that was asked for.
            overrun_ = true;
            End();
            return;
        }
        data_.insert(data_.end(), buffer, buffer + n);
        // With 1500 bytes expected, reads of 1024 and 476 end the fetch here, without waiting for
        // the server to close.
        if (data_.size() == expected_) {
            End();
            return;
        }
    }
}

void CFileFetch::OnClose(int) { End(); }

void CFileFetch::End()
{
    Close();
    if (!overrun_ && data_.size() == expected_) {
        const std::string path = os::WriteTempFile(kTempPrefix, data_.data(), data_.size());
        // The temporary file stays only if the cache takes it. Delivery uses the bytes in memory,
        // so a failed write or a missing cache does not stop it.
        if (!path.empty() && !(cache_ && cache_->Add(path, name_))) std::remove(path.c_str());
        for (const std::string& text : texts_) host_.DeliverFile(text, KindOf(name_), data_);
    }
    // This must stay the last step, since the host may delete the fetch here; callers of End
    // return at once for the same reason.
    host_.EndTransfer(this);
}
