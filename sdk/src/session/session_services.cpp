/*
 * Builds the game, its application handle and the query object over one socket, and connects them.
 * Datagrams and ticks are passed to the game; query answers leave it by a route that leads to the
 * query object, through the poll thread if there is one and directly otherwise. Detach undoes
 * these connections.
 */
#include "sdk/src/session/session_services.h"

#include "sdk/src/net/network_poll_thread.h"

CSessionServices::CSessionServices(CDispatcherPool& dispatcher, CGameDataSocket& socket,
                                   CNetworkPollThread* pollThread)
    : socket_(socket), pollThread_(pollThread)
{
    // SendToAddress takes the port before the address, the reverse of this callback; a negative
    // result counts as failure.
    auto send = [&socket](const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) {
        return socket.SendToAddress(bytes, length, port, address) >= 0;
    };
    game_ = std::make_unique<CTavoGame>(dispatcher, send, socket.BoundPort());
    session_ = std::make_unique<CTavoGameSession>(*game_, dispatcher);
    query_ = std::make_unique<CTavoGameQuery>(send);
    // The callbacks below capture this bare pointer, so they have to be cleared before query_ is
    // destroyed.
    CTavoGameQuery* query = query_.get();
    if (pollThread_) {
        pollThread_->SetQueryAnswerTaker([query](const std::vector<uint8_t>& answer) { query->OnQueryAnswer(answer); });
        game_->SetQueryAnswerRoute([pollThread](std::vector<uint8_t> answer) {
            pollThread->PostRequest(CNetworkPollThread::kQueryAnswer, 0, static_cast<uint32_t>(answer.size()),
                                    answer.data());
        });
    } else {
        game_->SetQueryAnswerRoute([query](std::vector<uint8_t> answer) { query->OnQueryAnswer(answer); });
    }
    // Comes last, so that the game exists before the socket can ask for a tick.
    socket_.SetTicker(this);
}

// Runs before the members are destroyed, while the objects behind the callbacks still exist.
CSessionServices::~CSessionServices() { Detach(); }

void CSessionServices::Detach()
{
    socket_.SetTicker(nullptr);
    if (pollThread_) pollThread_->SetQueryAnswerTaker(nullptr);
    // Makes a repeated call, such as the destructor's after an explicit Detach, leave the poll
    // thread alone.
    pollThread_ = nullptr;
    game_->SetQueryAnswerRoute(nullptr);
}

void CSessionServices::TakeDatagram(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port)
{
    game_->Receive(bytes, length, address, port);
}

void CSessionServices::SessionTick() { game_->Tick(); }
