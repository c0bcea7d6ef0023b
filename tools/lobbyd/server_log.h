#pragma once
// lobbyd's log: one line per event, flushed at once so a test can follow it.
// Nothing that carries a password, a key or a seed is ever written here.

#include <cstdio>
#include <mutex>
#include <string>

class ServerLog {
public:
    bool Open(const std::string& path);
    ~ServerLog();
    void Line(const std::string& text);

private:
    std::mutex mutex_;
    FILE* file_ = nullptr;
};

std::string HexText(const uint8_t* bytes, size_t count);
