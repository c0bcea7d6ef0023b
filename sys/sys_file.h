#pragma once
// The one way the game touches files. Opening never fails outright (a missing
// file is created) and closing removes a file that is still empty, so a
// missing file looks like an empty one and a read leaves no trace. Every file
// is read and written front to back. Paths are game paths ("data\misc\x.lib"),
// resolved on disk case-insensitively.
//
// Sound where the Windows original was not: a short read zero-fills the rest
// of the buffer and LastReadCount tells what arrived; Write loops until all is
// written and fails otherwise; a file or folder that cannot be written is
// opened read-only without being created.
//
// Any number of objects may read one file; Recreate needs it alone, and a
// file being written after Recreate cannot be opened elsewhere until closed.

#include <cstdint>
#include <string>
#include <vector>

class SYS_FILE {
public:
    SYS_FILE() = default;
    explicit SYS_FILE(const char* path) { Open(path); }
    ~SYS_FILE() { Close(); }
    SYS_FILE(const SYS_FILE&) = delete;
    SYS_FILE& operator=(const SYS_FILE&) = delete;

    // Closes what this object had open first.
    void Open(const char* path);
    void Close();
    // Low 32 bits of the size; 0 when the query fails or nothing is open.
    uint32_t Size();
    // Empties the file (or creates it) before it is written whole. Fails,
    // leaving nothing open, while another SYS_FILE has the file open.
    void Recreate();

    // 1 when all `count` bytes were written, else 0.
    int32_t Write(const void* buffer, uint32_t count);
    // Nonzero when the read worked; reaching the end early still succeeds,
    // with the tail of the buffer zero-filled.
    int32_t Read(void* buffer, uint32_t count);
    // Bytes the last Read actually delivered, for loaders that refuse short files.
    uint32_t LastReadCount() const { return last_read_; }
    // 1 only when all `count` bytes were there.
    int32_t ReadExact(void* buffer, uint32_t count);
    // Everything from the current position to the end; false on a read error.
    bool ReadRest(std::vector<uint8_t>& out);

    // The text and its terminating zero.
    int32_t WriteString(const char* text);
    // Reads a zero-terminated text. Keeps at most capacity - 3 characters and
    // their zero; the rest of a longer text is read and dropped, so the position
    // ends just past its zero. 0 at the end of the file without a zero, or when
    // the capacity is below 3.
    uint32_t ReadString(char* buffer, uint16_t capacity);
    // Copies this file from its current position into `path`; 1 on success.
    uint32_t CopyTo(const char* path);

    SYS_FILE& Clear();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsReadOnly() const { return fd_ >= 0 && read_only_; }
    // The path on disk, once opened.
    const std::string& DiskPath() const { return disk_path_; }

private:
    int fd_ = -1;
    bool read_only_ = false;
    bool has_path_ = false;
    uint32_t last_read_ = 0;
    std::string disk_path_;
};
