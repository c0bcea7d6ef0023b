/*
 * Wraps one non-blocking socket handle and keeps it listed in the global registry, with the events
 * it is interested in, for as long as it is open. Create and Adopt both end in Prepare, which does
 * the listing, and Close undoes it. Failures are recorded through NoteError where an error code is
 * at hand.
 */
#include "sdk/src/net/socket_base.h"

#include <cstdio>
#include <string>
#include <sys/socket.h>

#include "platform/net/socket_api.h"
#include "sdk/src/net/socket_registry.h"

CSocketBase::CSocketBase() : clock_(&os::CurrentClock()) {}

CSocketBase::~CSocketBase() { Close(); }

// Takes over fd: every failure path closes it, so callers must not close it again.
int CSocketBase::Prepare(int fd, uint32_t interest)
{
    int error = 0;
    if (!net::SetNonBlocking(fd, error) || !net::SetNoLinger(fd, error)) {
        NoteError(error);
        net::CloseSocket(fd);
        return 0;
    }
    // Handle and interest are set before Add because a sweep may use the socket as soon as it is
    // listed. If Add refuses, both are put back.
    handle_.store(fd);
    interest_.store(interest);
    if (!CSocketRegistry::Global().Add(this)) {
        handle_.store(net::kInvalidSocket);
        interest_.store(0);
        net::CloseSocket(fd);
        return 0;
    }
    return 1;
}

int CSocketBase::Create(uint16_t port, int type, const char* localAddress, uint32_t interest)
{
    Close();
    // Stays 0, meaning any local address, when no address is given.
    uint32_t address = 0;
    if (localAddress && !net::ParseDottedAddress(localAddress, address)) {
        NoteError(net::InvalidArgumentError());
        return 0;
    }
    int error = 0;
    int fd = net::OpenSocket(type, error);
    if (fd < 0) {
        NoteError(error);
        return 0;
    }
    if (!net::SetAddressReuse(fd, error) || !net::Bind(fd, address, port, error)) {
        NoteError(error);
        net::CloseSocket(fd);
        return 0;
    }
    return Prepare(fd, interest);
}

int CSocketBase::Adopt(int fd, uint32_t interest)
{
    // A refusal here leaves fd with the caller, unlike a failure inside Prepare.
    if (fd < 0 || IsOpen()) return 0;
    return Prepare(fd, interest);
}

int CSocketBase::ConnectTo(const char* host, uint16_t port)
{
    uint32_t address = 0;
    if (!host || !net::ResolveHost(host, address)) {
        NoteError(net::InvalidArgumentError());
        return 0;
    }
    return ConnectToAddress(address, port);
}

int CSocketBase::ConnectToAddress(uint32_t address, uint16_t port)
{
    const int fd = handle_.load();
    if (fd < 0) return 0;
    int error = 0;
    if (!net::StartConnect(fd, address, port, error)) {
        NoteError(error);
        return 0;
    }
    // Only now: a sweep that saw the socket before its connect began would find it
    // writable and hung up, and take that for a finished connect.
    AddInterest(kInterestConnect);
    // Wakes a sweep that is already waiting so that it takes up the new interest.
    CSocketRegistry::Global().Wake();
    return 1;
}

int CSocketBase::Listen(int backlog)
{
    int error = 0;
    if (handle_.load() < 0 || !net::Listen(handle_.load(), backlog, error)) {
        NoteError(error);
        return 0;
    }
    // Added once listening has succeeded, so a failed call leaves the interest unchanged.
    AddInterest(kInterestAccept);
    return 1;
}

int CSocketBase::Close()
{
    // Interest and registration go first, so the registry stops offering the socket before its
    // handle is given up.
    interest_.store(0);
    CSocketRegistry::Global().Remove(this);
    // The exchange lets just one of several callers obtain the descriptor; the others get -1, as
    // does closing a socket that was never opened.
    const int fd = handle_.exchange(net::kInvalidSocket);
    if (fd < 0) return -1;
    CSocketRegistry::Global().ReleaseHandle(fd);
    return 0;
}

void CSocketBase::Shutdown()
{
    // The handle stays open and registered, so Close is still needed afterwards.
    const int fd = handle_.load();
    if (fd >= 0) net::ShutdownBoth(fd);
}

long CSocketBase::Send(const void* bytes, size_t length)
{
    const int fd = handle_.load();
    if (fd < 0) return -1;
    int error = 0;
    long n = net::Send(fd, bytes, length, error);
    if (n < 0) NoteError(error);
    return n;
}

long CSocketBase::Receive(void* buffer, size_t size, int flags)
{
    const int fd = handle_.load();
    if (fd < 0) return -1;
    int error = 0;
    long n = net::Receive(fd, buffer, size, flags, error);
    if (n < 0) NoteError(error);
    return n;
}

long CSocketBase::SendTo(const void* bytes, size_t length, uint16_t port, const char* host)
{
    // A null host keeps this value, the limited broadcast address, which the system refuses unless
    // broadcasting was enabled on the socket.
    uint32_t address = 0xFFFFFFFFu;
    if (host && !net::ResolveHost(host, address)) {
        NoteError(net::InvalidArgumentError());
        return -1;
    }
    return SendToAddress(bytes, length, port, address);
}

long CSocketBase::SendToAddress(const void* bytes, size_t length, uint16_t port, uint32_t address)
{
    const int fd = handle_.load();
    if (fd < 0) return -1;
    int error = 0;
    long n = net::SendTo(fd, bytes, length, address, port, error);
    if (n < 0) NoteError(error);
    return n;
}

int CSocketBase::PeerAddress(char* text, size_t size, uint16_t* port) const
{
    uint32_t address = 0;
    uint16_t peerPort = 0;
    const int fd = handle_.load();
    if (fd < 0 || !net::PeerAddress(fd, address, peerPort)) return 0;
    // Text that does not fit is cut but still terminated; a null text or port is simply not filled
    // in.
    if (text && size) std::snprintf(text, size, "%s", net::DottedAddress(address).c_str());
    if (port) *port = peerPort;
    return 1;
}

bool CSocketBase::PeerAddressValue(uint32_t& address) const
{
    uint16_t port = 0;
    const int fd = handle_.load();
    return fd >= 0 && net::PeerAddress(fd, address, port);
}

void CSocketBase::SetDeadline(uint32_t seconds)
{
    // The clock counts milliseconds: 5 seconds set at 12000 expire at 17000. The time is stored
    // before the flag, so a reader that sees the flag also sees this deadline.
    deadline_.store(clock_->Now() + seconds * 1000u);
    hasDeadline_.store(true);
}

void CSocketBase::ClearDeadline() { hasDeadline_.store(false); }

bool CSocketBase::TakeExpiredDeadline()
{
    if (!hasDeadline_.load() || !os::Reached(clock_->Now(), deadline_.load())) return false;
    // The exchange makes an expired deadline count once, even if two callers see it together, and
    // gives false if it was cleared meanwhile.
    return hasDeadline_.exchange(false);
}
