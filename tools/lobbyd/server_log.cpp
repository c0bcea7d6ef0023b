/*
 * Writes log lines to a file or stdout, each under a mutex so that lines from different threads do
 * not mix.
 */
#include "tools/lobbyd/server_log.h"

#include <cstdint>

bool ServerLog::Open(const std::string& path)
{
    file_ = path.empty() ? stdout : std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

ServerLog::~ServerLog()
{
    // stdout is not ours to close.
    if (file_ && file_ != stdout) std::fclose(file_);
}

void ServerLog::Line(const std::string& text)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Lines logged before a successful Open are dropped.
    if (!file_) return;
    std::fprintf(file_, "%s\n", text.c_str());
    std::fflush(file_);
}

std::string HexText(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}
