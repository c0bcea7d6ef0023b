#pragma once
// The game session with its two interfaces, wired to the game data socket,
// its receiver and the poll thread: built by start-up, torn down by clean-up.

#include <memory>

#include "sdk/src/base/dispatcher_pool.h"
#include "sdk/src/net/datagram_receiver.h"
#include "sdk/src/net/game_data_socket.h"
#include "sdk/src/session/game_query.h"
#include "sdk/src/session/game_session.h"
#include "sdk/src/session/tavo_game.h"

class CNetworkPollThread;

class CSessionServices final : public CDatagramTaker, public CSessionTicker {
public:
    // The poll thread may be null; query answers are then handed on at once.
    CSessionServices(CDispatcherPool& dispatcher, CGameDataSocket& socket, CNetworkPollThread* pollThread);
    ~CSessionServices();
    CSessionServices(const CSessionServices&) = delete;
    CSessionServices& operator=(const CSessionServices&) = delete;

    void TakeDatagram(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) override;
    void SessionTick() override;
    // Stops the socket and the poll thread calling in; before the receiver and poll thread go.
    void Detach();

    CTavoGame& Game() { return *game_; }
    CTavoGameSession& Session() { return *session_; }
    CTavoGameQuery& Query() { return *query_; }

private:
    CGameDataSocket& socket_;
    CNetworkPollThread* pollThread_;
    std::unique_ptr<CTavoGame> game_;
    std::unique_ptr<CTavoGameSession> session_;
    std::unique_ptr<CTavoGameQuery> query_;
};
