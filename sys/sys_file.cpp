#include "sys/sys_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/path.h"
#include "sys/sys_memory.h"

namespace {

// Readers share a file; emptying it for writing needs it alone. So a file
// being read is not recreated under its reader, and one being written is not
// opened half-written, while the data set is still read by many at once.
bool Lock(int fd, int kind)
{
    while (flock(fd, kind | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno != EWOULDBLOCK;
    }
    return true;
}

int OpenLocked(const std::string& path, int flags, int lock_kind, bool truncate)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // Truncating only once the lock is held keeps a held file intact.
    if (!Lock(fd, lock_kind) || (truncate && ftruncate(fd, 0) != 0)) {
        ::close(fd);
        errno = EBUSY;
        return -1;
    }
    return fd;
}

bool CannotWrite(int error)
{
    return error == EACCES || error == EROFS || error == EPERM;
}

}  // namespace

void SYS_FILE::Open(const char* path)
{
    Close();
    if (!path) return;
    has_path_ = true;
    disk_path_ = os::ResolvePath(path);
    fd_ = OpenLocked(disk_path_, O_RDWR | O_CREAT, LOCK_SH, false);
    if (fd_ < 0 && CannotWrite(errno)) {
        // A read-only data folder must still load.
        fd_ = OpenLocked(disk_path_, O_RDONLY, LOCK_SH, false);
        read_only_ = fd_ >= 0;
    }
}

void SYS_FILE::Close()
{
    if (fd_ >= 0) {
        // Removed while still held, so nobody opens it in between.
        if (!read_only_ && Size() == 0) ::unlink(disk_path_.c_str());
        ::close(fd_);
    }
    Clear();
}

uint32_t SYS_FILE::Size()
{
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
}

void SYS_FILE::Recreate()
{
    if (!has_path_) return;
    if (fd_ >= 0 && !read_only_) {
        if (Lock(fd_, LOCK_EX) && ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0) return;
        // Held by a reader elsewhere: no handle, so every write fails.
        ::close(fd_);
        fd_ = -1;
        return;
    }
    if (fd_ >= 0) ::close(fd_);
    read_only_ = false;
    fd_ = OpenLocked(disk_path_, O_RDWR | O_CREAT, LOCK_EX, true);
}

int32_t SYS_FILE::Write(const void* buffer, uint32_t count)
{
    if (fd_ < 0 || read_only_ || (!buffer && count > 0)) return 0;
    const char* bytes = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += static_cast<uint32_t>(n);
    }
    return 1;
}

int32_t SYS_FILE::Read(void* buffer, uint32_t count)
{
    last_read_ = 0;
    if (!buffer) return count == 0 && fd_ >= 0 ? 1 : 0;
    char* bytes = static_cast<char*>(buffer);
    bool failed = fd_ < 0;
    while (!failed && last_read_ < count) {
        ssize_t n = ::read(fd_, bytes + last_read_, count - last_read_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        last_read_ += static_cast<uint32_t>(n);
    }
    // Whatever did not arrive reads as zeros, never as stale memory.
    std::memset(bytes + last_read_, 0, count - last_read_);
    return failed ? 0 : 1;
}

int32_t SYS_FILE::ReadExact(void* buffer, uint32_t count)
{
    return Read(buffer, count) && last_read_ == count ? 1 : 0;
}

bool SYS_FILE::ReadRest(std::vector<uint8_t>& out)
{
    out.clear();
    if (fd_ < 0) return false;
    off_t position = lseek(fd_, 0, SEEK_CUR);
    const uint32_t size = Size();
    if (position < 0 || static_cast<uint64_t>(position) > size) return false;
    out.resize(size - static_cast<uint32_t>(position));
    if (out.empty()) return true;
    if (!Read(out.data(), static_cast<uint32_t>(out.size()))) {
        out.clear();
        return false;
    }
    out.resize(last_read_);
    return true;
}

int32_t SYS_FILE::WriteString(const char* text)
{
    if (!text) return 0;
    return Write(text, static_cast<uint32_t>(std::strlen(text) + 1));
}

uint32_t SYS_FILE::ReadString(char* buffer, uint16_t capacity)
{
    if (!buffer || capacity < 3) return 0;
    const uint32_t keep = capacity - 3u;  // characters kept; the zero goes at `kept`
    uint32_t kept = 0;
    for (;;) {
        char c = 0;
        if (!ReadExact(&c, 1)) {
            buffer[kept] = 0;
            return 0;
        }
        if (c == 0) break;
        if (kept < keep) buffer[kept++] = c;
    }
    buffer[kept] = 0;
    return 1;
}

uint32_t SYS_FILE::CopyTo(const char* path)
{
    SYS_FILE target(path);
    const uint32_t size = Size();
    if (size == 0) return 0;
    void* block = SYS_MemAlloc(size);
    if (!block) return 0;
    uint32_t ok = 0;
    if (Read(block, size)) {
        // Only what was read: past the position there is less than the size.
        const uint32_t got = last_read_;
        target.Recreate();
        ok = target.Write(block, got) ? 1 : 0;
    }
    SYS_MemFree(block);
    return ok;
}

SYS_FILE& SYS_FILE::Clear()
{
    fd_ = -1;
    read_only_ = false;
    has_path_ = false;
    last_read_ = 0;
    disk_path_.clear();
    return *this;
}
