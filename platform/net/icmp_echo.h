#pragma once
// ICMP echo in the shape the service library expects of the system's ICMP
// service: open once, send an echo and wait for its reply with a time limit.
// It needs the kernel's unprivileged ping socket or a raw socket; without
// either the service is unavailable.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace net {

class IcmpEcho {
public:
    enum class Method { kAny, kPingSocket, kRawSocket };
    // The kernel's ping socket, else a raw socket; null when neither may be opened here.
    static std::unique_ptr<IcmpEcho> Open();
    // One method only (tests force each in turn); null when it may not be opened.
    static std::unique_ptr<IcmpEcho> OpenWith(Method method);
    static std::unique_ptr<IcmpEcho> OpenPingSocket() { return OpenWith(Method::kPingSocket); }
    static std::unique_ptr<IcmpEcho> OpenRawSocket() { return OpenWith(Method::kRawSocket); }
    ~IcmpEcho();
    IcmpEcho(const IcmpEcho&) = delete;
    IcmpEcho& operator=(const IcmpEcho&) = delete;

    // Addresses have their first octet in the most significant byte. True
    // with the round trip in milliseconds when a reply came within the limit.
    bool Echo(uint32_t address, const void* data, size_t length, uint32_t timeoutMs, uint32_t& roundTripMs);

private:
    IcmpEcho(int fd, bool raw) : fd_(fd), raw_(raw) {}

    int fd_;
    bool raw_;
    uint16_t sequence_ = 0;
};

} // namespace net
