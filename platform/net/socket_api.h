#pragma once
// Thin POSIX socket calls in the shape the service library expects of its
// socket layer: IPv4 only, non-blocking, errors as errno codes, and sends
// that never raise SIGPIPE.

#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

constexpr int kInvalidSocket = -1;

// Error codes handed to socket events.
int WouldBlockError();
int InProgressError();
int InvalidArgumentError();
// A peer broke the framing of its stream.
int ProtocolError();
bool IsWouldBlock(int error);

// Addresses are 32-bit with the first octet in the most significant byte.
bool ParseDottedAddress(const std::string& text, uint32_t& address);
std::string DottedAddress(uint32_t address);
// A host name made only of letters, digits, '-', '_' and '.', with labels of
// 1 to 63 characters and at most 253 in all; nothing else is ever looked up.
bool IsValidHostName(const std::string& host);
// Dotted address first, else a name lookup; false when neither gives one.
bool ResolveHost(const std::string& host, uint32_t& address);

// -1 on failure; `error` then holds the code.
int OpenSocket(int type, int& error);
bool SetAddressReuse(int fd, int& error);
bool SetNonBlocking(int fd, int& error);
bool SetNoLinger(int fd, int& error);
bool Bind(int fd, uint32_t address, uint16_t port, int& error);
// True when the connect finished or is under way.
bool StartConnect(int fd, uint32_t address, uint16_t port, int& error);
// The outcome of a finished connect (SO_ERROR).
int PendingError(int fd);
bool Listen(int fd, int backlog, int& error);
int Accept(int fd, uint32_t& peerAddress, uint16_t& peerPort, int& error);
long Send(int fd, const void* bytes, size_t length, int& error);
long Receive(int fd, void* buffer, size_t size, int flags, int& error);
long SendTo(int fd, const void* bytes, size_t length, uint32_t address, uint16_t port, int& error);
long ReceiveFrom(int fd, void* buffer, size_t size, uint32_t& address, uint16_t& port, int& error);
bool PeerAddress(int fd, uint32_t& address, uint16_t& port);
bool LocalAddress(int fd, uint32_t& address, uint16_t& port);
void ShutdownBoth(int fd);
void CloseSocket(int fd);

// Flags for Receive.
int PeekFlag();

} // namespace net

namespace net {

// A connect that waits for its outcome, at most `limitMs`; the socket keeps
// its blocking mode. False with the error code on refusal or time-out.
bool ConnectWithin(int fd, uint32_t address, uint16_t port, uint32_t limitMs, int& error);

} // namespace net
