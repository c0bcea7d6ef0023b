/*
 * Writes byte blocks to files so that a failed write leaves no partial result under the returned
 * or requested name. WriteTempFile creates a new, uniquely named file and leaves its removal to
 * the caller. ReplaceFile fills a neighbouring ".tmp" file and renames it over the target only
 * after each step before has succeeded.
 */
#include "platform/os/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

bool WriteAll(int fd, const uint8_t* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // write may take only part of the data; the loop carries on with the rest.
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

namespace os {

std::string TempFolder()
{
    const char* set = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored, as its meaning would change with the working directory.
    return set && set[0] == '/' ? std::string(set) : std::string("/tmp");
}

std::string WriteTempFile(const std::string& prefix, const void* bytes, size_t length)
{
    std::string pattern = TempFolder() + "/" + prefix + "XXXXXX";
    // mkstemp overwrites the six X in place, so it needs a writable, terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    // mkstemp creates the file exclusively with mode 0600.
    const int fd = mkstemp(name.data());
    if (fd < 0) return {};
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = write(fd, p + done, length - done);
        if (n <= 0) {
            close(fd);
            unlink(name.data());
            return {};
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only on close, so this too discards the file.
    if (close(fd) != 0) {
        unlink(name.data());
        return {};
    }
    return std::string(name.data());
}

bool ReplaceFile(const std::string& path, const void* bytes, size_t length, std::string& error)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A failure here is not reported on its own; it shows up when the open below fails.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    const std::string temp = path + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Flushed before the rename, so that after a crash the target name does not stand for data
    // that never reached the disk.
    bool ok = WriteAll(fd, static_cast<const uint8_t*>(bytes), length) && fsync(fd) == 0;
    // errno can be 0 when write returned 0 bytes, hence the general I/O error as a fallback.
    if (!ok) error = std::strerror(errno ? errno : EIO);
    // The descriptor is closed in either case, but an earlier error message is kept.
    if (close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    // Both names are in the same folder, so the rename swaps the file in one step and readers see
    // the old or the new content.
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace os
