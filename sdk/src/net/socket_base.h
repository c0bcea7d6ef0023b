#pragma once
// Base of every socket of the library. Sockets are non-blocking and listed
// in the socket registry; the network poll thread turns their readiness into
// calls of the event operations below, all on that one thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/os/clock.h"

class CSocketRegistry;

class CSocketBase {
public:
    enum Interest : uint32_t {
        kInterestRead = 1,
        kInterestWrite = 2,
        kInterestAccept = 8,
        kInterestConnect = 16,
    };
    static constexpr uint32_t kDefaultKind = 1;
    // Sockets of this kind are served last in a read sweep.
    static constexpr uint32_t kLateKind = 32;

    CSocketBase();
    CSocketBase(const CSocketBase&) = delete;
    CSocketBase& operator=(const CSocketBase&) = delete;

    virtual void Tick() {}
    virtual int Query() { return 0; }
    // Non-zero makes the read sweep call OnRead without readiness.
    virtual int HasBufferedInput() { return 0; }
    virtual int IsOpen() const { return handle_.load() >= 0; }
    virtual ~CSocketBase();
    virtual void OnWrite(int) {}
    virtual void OnRead(int) {}
    virtual void OnClose(int) {}
    virtual void OnConnect(int) {}
    virtual void OnAccept() {}
    virtual void OnTimeout() {}

    // Type SOCK_STREAM or SOCK_DGRAM; a null address binds to any address.
    int Create(uint16_t port, int type, const char* localAddress, uint32_t interest);
    int Adopt(int fd, uint32_t interest);
    int ConnectTo(const char* host, uint16_t port);
    int ConnectToAddress(uint32_t address, uint16_t port);
    int Listen(int backlog);
    // -1 when there was no socket.
    int Close();
    void Shutdown();

    long Send(const void* bytes, size_t length);
    long Receive(void* buffer, size_t size, int flags);
    long SendTo(const void* bytes, size_t length, uint16_t port, const char* host);
    long SendToAddress(const void* bytes, size_t length, uint16_t port, uint32_t address);
    int PeerAddress(char* text, size_t size, uint16_t* port) const;
    bool PeerAddressValue(uint32_t& address) const;

    void SetDeadline(uint32_t seconds);
    void ClearDeadline();

    int Handle() const { return handle_.load(); }
    int LastError() const { return lastError_.load(); }
    uint32_t InterestFlags() const { return interest_.load(); }
    void SetInterest(uint32_t flags) { interest_.store(flags); }
    void AddInterest(uint32_t flags) { interest_.fetch_or(flags); }
    void RemoveInterest(uint32_t flags) { interest_.fetch_and(~flags); }
    uint32_t Kind() const { return kind_; }
    void SetKind(uint32_t kind) { kind_ = kind; }
    uint32_t Serial() const { return serial_.load(); }

protected:
    void NoteError(int error) { lastError_.store(error); }
    void SetClock(os::Clock* clock) { clock_ = clock ? clock : &os::CurrentClock(); }
    os::Clock& clock() const { return *clock_; }

private:
    friend class CSocketRegistry;
    // Finishes set-up of a fresh handle; closes it on failure.
    int Prepare(int fd, uint32_t interest);
    // Poll thread: a passed deadline fires once.
    bool TakeExpiredDeadline();

    std::atomic<int> handle_{-1};
    std::atomic<uint32_t> interest_{0};
    uint32_t kind_ = kDefaultKind;
    std::atomic<bool> hasDeadline_{false};
    std::atomic<uint32_t> deadline_{0};
    std::atomic<uint32_t> serial_{0};
    std::atomic<int> lastError_{0};
    os::Clock* clock_;
};
