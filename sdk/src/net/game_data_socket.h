#pragma once
// The library's one UDP socket, bound to the game data port. Everything the
// library sends over UDP leaves through it; the datagram receiver is its only
// reader, so the socket itself asks the poll thread for writability only.

#include <atomic>
#include <cstdint>

#include "sdk/src/net/socket_base.h"

// The game session's clock: run at every write sweep of the poll thread.
class CSessionTicker {
public:
    virtual void SessionTick() = 0;

protected:
    ~CSessionTicker() = default;
};

class CGameDataSocket : public CSocketBase {
public:
    // Binds to any address on the "GameDataPort" setting (6112 when absent).
    // No address reuse: on Linux it would let another program share the port
    // and take the datagrams meant for this one.
    int Bind();
    int BindPort(uint16_t port);
    uint16_t BoundPort() const;

    void OnWrite(int) override
    {
        if (CSessionTicker* ticker = ticker_.load()) ticker->SessionTick();
    }
    void SetTicker(CSessionTicker* ticker) { ticker_.store(ticker); }

private:
    std::atomic<CSessionTicker*> ticker_{nullptr};
};
