/*
 * A thin layer over IPv4 sockets that keeps system headers and byte order away from its callers.
 * Addresses and ports are in host order outside and are converted on the way in and out. Failing
 * calls hand back errno through `error`, while a success mostly leaves it alone. A connection is
 * made either in steps, with SetNonBlocking, StartConnect, a wait for writability and
 * PendingError, or in one call with ConnectWithin.
 */
#include "platform/net/socket_api.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {
namespace {

sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

// Returns false so that callers can write `call == 0 || Fail(error)`. It has to run right after
// the failing call, before anything else changes errno.
bool Fail(int& error)
{
    error = errno;
    return false;
}

} // namespace

int WouldBlockError() { return EWOULDBLOCK; }
int InProgressError() { return EINPROGRESS; }
int InvalidArgumentError() { return EINVAL; }
int ProtocolError() { return EPROTO; }
// POSIX allows the two codes to differ, so both are tested.
bool IsWouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN; }
int PeekFlag() { return MSG_PEEK; }

bool ParseDottedAddress(const std::string& text, uint32_t& address)
{
    in_addr in{};
    if (inet_pton(AF_INET, text.c_str(), &in) != 1) return false;
    address = ntohl(in.s_addr);
    return true;
}

std::string DottedAddress(uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

bool IsValidHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253) return false;
    // Counts the characters since the last dot. Zero at a dot means a leading or doubled dot,
    // which is refused; a single trailing dot passes, as the loop ends there.
    size_t label = 0;
    for (char c : host) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok || ++label > 63) return false;
    }
    return true;
}

bool ResolveHost(const std::string& host, uint32_t& address)
{
    // A numeric address needs no lookup. Other text must look like a host name before it reaches
    // the resolver.
    if (ParseDottedAddress(host, address)) return true;
    if (!IsValidHostName(host)) return false;
    addrinfo hints{};
    // Restricting the answer to IPv4 is what makes the cast to sockaddr_in valid. The first result
    // is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    // The list belongs to us once getaddrinfo succeeds, and the address has been copied out by
    // now.
    freeaddrinfo(found);
    return true;
}

int OpenSocket(int type, int& error)
{
    // SOCK_CLOEXEC keeps programs started later from inheriting the descriptor.
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) error = errno;
    return fd;
}

bool SetAddressReuse(int fd, int& error)
{
    int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 || Fail(error);
}

bool SetNonBlocking(int fd, int& error)
{
    // The present flags are read first so that setting O_NONBLOCK keeps the others.
    int flags = fcntl(fd, F_GETFL, 0);
    return (flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) || Fail(error);
}

bool SetNoLinger(int fd, int& error)
{
    // All zero means lingering is off: close returns at once and the system still tries to deliver
    // unsent data in the background.
    linger off{};
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off) == 0 || Fail(error);
}

bool Bind(int fd, uint32_t address, uint16_t port, int& error)
{
    sockaddr_in sa = MakeAddress(address, port);
    return bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 || Fail(error);
}

bool StartConnect(int fd, uint32_t address, uint16_t port, int& error)
{
    sockaddr_in sa = MakeAddress(address, port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return true;
    error = errno;
    // True covers a connection that is merely under way, and `error` then holds the code for that.
    // Wait until the socket is writable, then ask PendingError for the outcome.
    return error == EINPROGRESS || IsWouldBlock(error) || error == EINTR;
}

int PendingError(int fd)
{
    int value = 0;
    socklen_t length = sizeof value;
    // Reading SO_ERROR also clears it, so a second call does not report the same failure. Zero
    // means no error.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &length) != 0) return errno;
    return value;
}

bool Listen(int fd, int backlog, int& error) { return listen(fd, backlog) == 0 || Fail(error); }

int Accept(int fd, uint32_t& peerAddress, uint16_t& peerPort, int& error)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // On Linux the accepted socket does not inherit O_NONBLOCK from the listener; a caller that
    // wants it has to set it.
    int got = accept4(fd, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_CLOEXEC);
    if (got < 0) {
        error = errno;
        return -1;
    }
    peerAddress = ntohl(sa.sin_addr.s_addr);
    peerPort = ntohs(sa.sin_port);
    return got;
}

long Send(int fd, const void* bytes, size_t length, int& error)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a signal
    // that would end the process. Fewer bytes than asked may be sent.
    ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
    if (n < 0) error = errno;
    return n;
}

long Receive(int fd, void* buffer, size_t size, int flags, int& error)
{
    // On a stream socket, 0 for a nonempty buffer means the peer has finished sending.
    ssize_t n = recv(fd, buffer, size, flags);
    if (n < 0) error = errno;
    return n;
}

long SendTo(int fd, const void* bytes, size_t length, uint32_t address, uint16_t port, int& error)
{
    sockaddr_in sa = MakeAddress(address, port);
    ssize_t n = sendto(fd, bytes, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (n < 0) error = errno;
    return n;
}

long ReceiveFrom(int fd, void* buffer, size_t size, uint32_t& address, uint16_t& port, int& error)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // One call takes one datagram; the part that does not fit the buffer is lost.
    ssize_t n = recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&sa), &length);
    if (n < 0) {
        error = errno;
        return n;
    }
    address = ntohl(sa.sin_addr.s_addr);
    port = ntohs(sa.sin_port);
    return n;
}

bool PeerAddress(int fd, uint32_t& address, uint16_t& port)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // The family is checked because the bytes of another kind of address would be misread as IPv4.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0 || sa.sin_family != AF_INET) return false;
    address = ntohl(sa.sin_addr.s_addr);
    port = ntohs(sa.sin_port);
    return true;
}

bool LocalAddress(int fd, uint32_t& address, uint16_t& port)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // After a Bind to port 0 this tells which port the system picked.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0 || sa.sin_family != AF_INET) return false;
    address = ntohl(sa.sin_addr.s_addr);
    port = ntohs(sa.sin_port);
    return true;
}

// Ends both directions but keeps the descriptor, which still needs CloseSocket.
void ShutdownBoth(int fd) { shutdown(fd, SHUT_RDWR); }

void CloseSocket(int fd)
{
    if (fd >= 0) close(fd);
}

} // namespace net

namespace net {

bool ConnectWithin(int fd, uint32_t address, uint16_t port, uint32_t limitMs, int& error)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    // Non-blocking for the duration of the attempt, since a blocking connect would follow the
    // system's time limit and not limitMs.
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return Fail(error);
    sockaddr_in sa = MakeAddress(address, port);
    bool done = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    // After EINTR the attempt goes on in the background, so it is awaited like EINPROGRESS.
    if (!done && errno != EINPROGRESS && errno != EINTR) {
        error = errno;
    } else if (!done) {
        pollfd item{fd, POLLOUT, 0};
        // poll takes a signed int, and a negative value would wait without end, so large limits
        // are capped.
        const int ready = poll(&item, 1, static_cast<int>(std::min<uint32_t>(limitMs, 0x7FFFFFFF)));
        // Writability means that the attempt is over, not that it succeeded: a refused connection
        // gets here too. PendingError tells them apart.
        if (ready < 0) error = errno;
        else if (ready == 0) error = ETIMEDOUT;
        else error = PendingError(fd);
        done = error == 0;
    }
    // Restores the caller's blocking mode on success and failure alike. The socket stays open, so
    // closing it after a failure is up to the caller.
    fcntl(fd, F_SETFL, flags);
    return done;
}

} // namespace net
