#pragma once
// A joinable thread whose end can be awaited with a time limit.

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/os/clock.h"
#include "platform/os/sync.h"

namespace os {

class Thread {
public:
    Thread() = default;
    // Joins a thread that is still running: a thread is never left behind
    // with references into a destroyed owner.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when a thread is already running in this object or cannot be made.
    bool Start(std::function<void()> body);
    // Waits up to `ms` for the body to return, then joins; false on timeout
    // (the thread keeps running and can be waited for again).
    bool Join(uint32_t ms = kWaitForever);
    bool Join(uint32_t ms, Clock& clock);
    bool Started() const { return thread_.joinable(); }
    // True while the body has not returned.
    bool Running() const;
    // Lets a thread that would not end go on alone; it must not touch its owner.
    void Detach();

private:
    std::thread thread_;
    std::shared_ptr<Event> finished_;
};

// An id that tells the calling thread apart from others.
uint64_t CurrentThreadId();

}  // namespace os
