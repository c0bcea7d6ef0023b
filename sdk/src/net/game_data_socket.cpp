/*
 * Opens the UDP socket, allows broadcasts on it, binds it and hands it to the base class, which
 * registers it for write sweeps.
 */
#include "sdk/src/net/game_data_socket.h"

#include <sys/socket.h>

#include "platform/net/socket_api.h"
#include "sdk/src/base/tavo_settings.h"

int CGameDataSocket::Bind() { return BindPort(static_cast<uint16_t>(ReadGameDataPort())); }

int CGameDataSocket::BindPort(uint16_t port)
{
    // Adopt refuses while a handle is open, so binding again must close the old one first.
    Close();
    int error = 0;
    const int fd = net::OpenSocket(SOCK_DGRAM, error);
    if (fd < 0) {
        NoteError(error);
        return 0;
    }
    const int on = 1;
    if (!net::Bind(fd, 0, port, error) || setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        NoteError(error);
        net::CloseSocket(fd);
        return 0;
    }
    return Adopt(fd, kInterestWrite);
}

uint16_t CGameDataSocket::BoundPort() const
{
    uint32_t address = 0;
    uint16_t port = 0;
    const int fd = Handle();
    // Port 0 stands for a closed socket or a failed lookup.
    if (fd < 0 || !net::LocalAddress(fd, address, port)) return 0;
    return port;
}
