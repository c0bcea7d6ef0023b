/*
 * Waits on a list of descriptors with poll, and wraps an eventfd as the wake handle. A waiter
 * includes the handle among its items; another thread calls SignalWake, and the waiter then calls
 * DrainWake so that the next wait can block again.
 */
#include "platform/net/poll_set.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// Events are passed to and from poll untranslated, so the values must match.
static_assert(net::kPollIn == POLLIN && net::kPollOut == POLLOUT && net::kPollErr == POLLERR &&
              net::kPollHup == POLLHUP && net::kPollNval == POLLNVAL);
#include <cstddef>

namespace net {

int Poll(std::vector<PollItem>& items, int waitMs)
{
    if (items.empty()) return 0;
    std::vector<pollfd> fds(items.size());
    for (size_t i = 0; i < items.size(); ++i) fds[i] = pollfd{items[i].fd, items[i].events, 0};
    int n = poll(fds.data(), fds.size(), waitMs);
    // Clears results of an earlier call after a timeout or error.
    for (size_t i = 0; i < items.size(); ++i) items[i].revents = n > 0 ? fds[i].revents : 0;
    return n < 0 ? 0 : n;
}

int OpenWakeHandle() { return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

void SignalWake(int handle)
{
    if (handle < 0) return;
    // Writes add to a counter and one read resets it, so several signals need one drain.
    uint64_t one = 1;
    ssize_t ignored = write(handle, &one, sizeof one);
    (void)ignored;
}

void DrainWake(int handle)
{
    if (handle < 0) return;
    uint64_t value;
    ssize_t ignored = read(handle, &value, sizeof value);
    (void)ignored;
}

void CloseWakeHandle(int handle)
{
    if (handle >= 0) close(handle);
}

} // namespace net
