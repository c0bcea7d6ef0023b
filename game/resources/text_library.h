#pragma once
// Indexed texts of a ".lib" file ("data\misc\setup.lib", "data\misc\text.lib").
//
// File format, little endian:
//   u16 count, u32 blob size, count x u16 offset into the blob (65535: none),
//   then the blob: zero-terminated texts packed one after the other; several
//   ids may share a text, and offsets need not follow id order.
//
// The reader and the writer here are the one definition of the format: the
// game reads with them and the data generator writes with them.

#include <cstdint>

class SYS_FILE;

class TextLibrary {
public:
    static constexpr uint16_t kNoText = 0xFFFF;
    static constexpr uint32_t kHeaderSize = 6;

    TextLibrary() = default;
    ~TextLibrary() { Free(); }
    TextLibrary(const TextLibrary&) = delete;
    TextLibrary& operator=(const TextLibrary&) = delete;

    // A missing, empty, short or unreadable file leaves the library empty.
    TextLibrary& LoadFile(const char* path);
    // 1 on success; 0 with an empty library when the file is short or unreadable.
    uint32_t Read(SYS_FILE& file);
    uint32_t Reload(SYS_FILE& file);
    // 1 when everything was written.
    uint32_t Write(SYS_FILE& file) const;
    void Free();

    // The id's text, or null when it has none (also for an id at or past the
    // count, or an offset at or past the blob size).
    const char* Get(uint16_t id) const;
    // The same, with "" in place of null: what a caller shows for no text.
    const char* GetOrEmpty(uint16_t id) const;

    // Stores a text for an id that has none yet; 0 when refused or out of memory.
    uint32_t SetText(uint16_t id, const char* text);
    // `count` ids, none with a text, and an empty blob; 0 when out of memory.
    uint32_t Resize(uint16_t count);

    uint16_t Count() const { return count_; }
    uint32_t BlobSize() const { return blob_size_; }

private:
    uint16_t count_ = 0;
    uint32_t blob_size_ = 0;
    uint16_t* offsets_ = nullptr;
    // One byte longer than blob_size_ and zero there: a last text without
    // its terminator still ends.
    char* blob_ = nullptr;
};
