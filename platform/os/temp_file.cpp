#include "platform/os/temp_file.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace os {

std::string TempFolder()
{
    const char* set = std::getenv("TMPDIR");
    return set && set[0] == '/' ? std::string(set) : std::string("/tmp");
}

std::string WriteTempFile(const std::string& prefix, const void* bytes, size_t length)
{
    std::string pattern = TempFolder() + "/" + prefix + "XXXXXX";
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
    if (close(fd) != 0) {
        unlink(name.data());
        return {};
    }
    return std::string(name.data());
}

}  // namespace os
