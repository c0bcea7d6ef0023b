/*
 * Keeps texts as one character block plus a table of 16-bit offsets into it, and converts both to
 * and from their stored form. Read checks the sizes, has Resize build the table, then attaches the
 * block; SetText grows the same block by one text at a time. Lookups return pointers into the
 * block, so whatever replaces or frees it ends their validity.
 */
#include "game/resources/text_library.h"

#include <cstring>
#include <vector>

#include "sys/byte_io.h"
#include "sys/sys_file.h"
#include "sys/sys_memory.h"

TextLibrary& TextLibrary::LoadFile(const char* path)
{
    SYS_FILE file(path);
    Read(file);
    return *this;
}

uint32_t TextLibrary::Read(SYS_FILE& file)
{
    Free();
    uint8_t header[kHeaderSize];
    if (!file.ReadExact(header, sizeof header)) return 0;
    ByteReader head(header, sizeof header);
    const uint16_t count = head.U16();
    const uint32_t blob_size = head.U32();

    // A size beyond what the file holds is a truncated or broken file; this
    // also bounds what is allocated for it.
    const uint64_t needed = uint64_t{kHeaderSize} + 2ull * count + blob_size;
    // With 3 ids and a 20-byte blob the file must hold at least 6 + 6 + 20 = 32 bytes. The sum is
    // 64-bit so that a huge blob size cannot wrap to a small one.
    if (needed > file.Size()) return 0;

    if (!Resize(count)) return 0;
    std::vector<uint8_t> table(2u * count);
    if (!table.empty() && !file.ReadExact(table.data(), static_cast<uint32_t>(table.size()))) {
        Free();
        return 0;
    }
    ByteReader offsets(table.data(), table.size());
    for (uint16_t id = 0; id < count; ++id) offsets_[id] = offsets.U16();

    char* blob = static_cast<char*>(SYS_MemAlloc(blob_size + 1));
    // The blob stays in a local pointer until it is fully read; on failure it is released here and
    // Free drops the offset table, leaving no half-loaded library.
    if (!blob || (blob_size > 0 && !file.ReadExact(blob, blob_size))) {
        SYS_MemFree(blob);
        Free();
        return 0;
    }
    blob[blob_size] = 0;
    SYS_MemFree(blob_);
    blob_ = blob;
    blob_size_ = blob_size;
    return 1;
}

uint32_t TextLibrary::Reload(SYS_FILE& file)
{
    Free();
    return Read(file);
}

uint32_t TextLibrary::Write(SYS_FILE& file) const
{
    ByteWriter out;
    out.U16(count_);
    out.U32(blob_size_);
    for (uint16_t id = 0; id < count_; ++id) out.U16(offsets_[id]);
    if (!file.Write(out.bytes().data(), static_cast<uint32_t>(out.size()))) return 0;
    if (blob_size_ != 0 && !file.Write(blob_, blob_size_)) return 0;
    return 1;
}

void TextLibrary::Free()
{
    SYS_MemFree(offsets_);
    SYS_MemFree(blob_);
    offsets_ = nullptr;
    blob_ = nullptr;
    count_ = 0;
    blob_size_ = 0;
}

const char* TextLibrary::Get(uint16_t id) const
{
    if (id >= count_ || !offsets_) return nullptr;
    const uint16_t offset = offsets_[id];
    // Offsets are taken from the file unchecked, so the range test happens here at each lookup.
    if (offset == kNoText || offset >= blob_size_) return nullptr;
    return blob_ + offset;
}

const char* TextLibrary::GetOrEmpty(uint16_t id) const
{
    const char* text = Get(id);
    return text ? text : "";
}

uint32_t TextLibrary::SetText(uint16_t id, const char* text)
{
    if (!text || id >= count_ || offsets_[id] != kNoText) return 0;
    // Offsets are 16-bit and 65535 means none: text can start no further in.
    if (blob_size_ >= kNoText) return 0;
    const uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
    char* blob = static_cast<char*>(SYS_MemAlloc(blob_size_ + length + 1));
    if (!blob) return 0;
    if (blob_) std::memcpy(blob, blob_, blob_size_);
    // The old blob is freed after this copy, so text may itself point into it.
    std::memcpy(blob + blob_size_, text, length);
    SYS_MemFree(blob_);
    blob_ = blob;
    // The new text starts where the old blob ended. In an empty library "Go" gets offset 0 and
    // makes the size 3; "Stop" then gets offset 3 and makes it 8.
    offsets_[id] = static_cast<uint16_t>(blob_size_);
    blob_size_ += length;
    return 1;
}

uint32_t TextLibrary::Resize(uint16_t count)
{
    Free();
    offsets_ = static_cast<uint16_t*>(SYS_MemAlloc(2u * count));
    if (!offsets_) return 0;
    for (uint16_t id = 0; id < count; ++id) offsets_[id] = kNoText;
    count_ = count;
    return 1;
}
