/*
 * Runs a body on a std::thread and sets a shared event once it returns, so a timed join can wait
 * on the event first and then join a thread that is about to end.
 */
#include "platform/os/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

namespace os {

Thread::~Thread()
{
    if (thread_.joinable()) thread_.join();
}

bool Thread::Start(std::function<void()> body)
{
    if (thread_.joinable() || !body) return false;
    // The thread's lambda holds its own share of the event, so Set() stays valid after Detach even
    // when this object is gone.
    auto finished = std::make_shared<Event>(true, false);
    try {
        thread_ = std::thread([body = std::move(body), finished] {
            body();
            finished->Set();
        });
    } catch (const std::system_error&) {
        return false;
    }
    finished_ = std::move(finished);
    return true;
}

bool Thread::Join(uint32_t ms)
{
    return Join(ms, CurrentClock());
}

bool Thread::Join(uint32_t ms, Clock& clock)
{
    if (!thread_.joinable()) return true;
    if (!finished_->Wait(ms, clock)) return false;
    thread_.join();
    return true;
}

bool Thread::Running() const
{
    return thread_.joinable() && !finished_->IsSet();
}

void Thread::Detach()
{
    if (thread_.joinable()) thread_.detach();
}

uint64_t CurrentThreadId()
{
    return static_cast<uint64_t>(syscall(SYS_gettid));
}

}  // namespace os
