#pragma once
// The process-wide list of the library's sockets and the sweep that turns
// their readiness into events. Sockets may be added and closed from any
// thread while the poll thread sweeps: every walk step looks its socket up
// again by serial, and a socket closed by another thread during a sweep has
// its handle closed only when the sweep ends, so the poll thread never polls
// or reads a handle number that was already handed out again.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CSocketBase;

class CSocketRegistry {
public:
    static constexpr size_t kMaxSockets = 8192;
    static constexpr int kFirstWaitMs = 1000;

    static CSocketRegistry& Global();

    CSocketRegistry();
    ~CSocketRegistry();
    CSocketRegistry(const CSocketRegistry&) = delete;
    CSocketRegistry& operator=(const CSocketRegistry&) = delete;

    // Gives the socket its serial. False when the registry is full.
    bool Add(CSocketBase* socket);
    bool Remove(CSocketBase* socket);
    bool Contains(const CSocketBase* socket);
    size_t Count();
    // Closes every socket still listed.
    void CloseAll();

    // Closes a handle that left the registry, now or after the current sweep.
    void ReleaseHandle(int fd);
    // Ends the first wait of a sweep early (a socket was added or a stop is due).
    void Wake();

    // One sweep: write, error and time-out, then read events. `firstWaitMs`
    // bounds the wait for any readiness.
    void Sweep(int firstWaitMs = kFirstWaitMs);
    bool SweepInProgress();

private:
    struct Node {
        CSocketBase* socket;
        uint32_t serial;
    };
    struct Polled {
        uint32_t serial;
        int fd;
        uint32_t interest;
        short revents;
    };

    enum class Phase { Any, Write, Error, Read };
    std::vector<Polled> Gather(Phase phase);
    // Polls the gathered handles; false when nothing is ready.
    bool PollGathered(std::vector<Polled>& polled, int waitMs, bool withWake);
    // The listed socket of this serial with this handle, or null.
    CSocketBase* Lookup(uint32_t serial, int fd);
    void WriteSweep();
    void ErrorSweep();
    void ReadSweep();
    void FireDeadlines();
    void DrainWake();

    std::recursive_mutex mutex_;
    std::vector<Node> nodes_;
    uint32_t nextSerial_ = 0;
    bool sweeping_ = false;
    std::thread::id sweeper_;
    std::vector<int> closeAfterSweep_;
    int wakeFd_ = -1;
};
