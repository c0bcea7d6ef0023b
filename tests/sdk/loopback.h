#pragma once
// The service's ports are fixed, and several test runs share this machine:
// each test takes loopback addresses of its own, made from the process id
// and a counter, anywhere in 127.0.0.0/8 (all of it answers on loopback).

#include <atomic>
#include <string>
#include <unistd.h>

inline std::string TestLoopbackAddress()
{
    static std::atomic<unsigned> counter{0};
    const unsigned pid = static_cast<unsigned>(getpid());
    const unsigned high = ((pid >> 8) ^ (pid >> 16)) & 255;
    const unsigned low = pid & 255;
    const unsigned n = 1 + counter.fetch_add(1) % 254; // never .0 or .255
    return "127." + std::to_string(high) + "." + std::to_string(low) + "." + std::to_string(n);
}
