#pragma once
// Readiness of many sockets at once (poll), and a wake handle that lets
// another thread end a wait early.

#include <cstdint>
#include <vector>

namespace net {

enum PollFlag : short {
    kPollIn = 0x001,
    kPollOut = 0x004,
    kPollErr = 0x008,
    kPollHup = 0x010,
    kPollNval = 0x020,
};

struct PollItem {
    int fd;
    short events;
    short revents;
};

// Waits up to `waitMs` (0: just look); the number of ready items, 0 on a
// timeout or an interrupted wait.
int Poll(std::vector<PollItem>& items, int waitMs);

int OpenWakeHandle();
void SignalWake(int handle);
void DrainWake(int handle);
void CloseWakeHandle(int handle);

} // namespace net
