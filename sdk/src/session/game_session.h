/*
 * Puts the public ITavoGameSession interface in front of a CTavoGame that lives elsewhere.
 * Property calls carry a slot and a property id, and ContainerOf turns the pair into the container
 * that holds the value. Events travel the other way: the application's sink is wrapped in a
 * CGameSinkTarget, which translates event records into sink calls. The object owns that target and
 * its two locks, while the game and the dispatcher are borrowed.
 */
#pragma once
// The application's handle on the game session: each call is serialised by
// the "GHI" lock and then runs under the session's own lock.

#include <memory>
#include <mutex>

#include "sdk/src/base/dispatcher_pool.h"
#include "sdk/src/base/named_lock.h"
#include "sdk/src/session/game_sink_target.h"
#include "sdk/src/session/tavo_game.h"
#include "tavo/tavo.h"

class CTavoGameSession final : public ITavoGameSession {
public:
    // Both arguments are kept as references, so they have to outlive this object. CSessionServices
    // creates the game first and passes it the same dispatcher.
    CTavoGameSession(CTavoGame& game, CDispatcherPool& dispatcher);
    ~CTavoGameSession() override;

    uint32_t SetIntProperty(uint32_t slot, uint32_t propertyId, int32_t value) override;
    uint32_t GetIntProperty(uint32_t slot, uint32_t propertyId, int32_t* value) override;
    uint32_t SetStringProperty(uint32_t slot, uint32_t propertyId, const char* text) override;
    uint32_t GetStringProperty(uint32_t slot, uint32_t propertyId, const char** text) override;
    uint32_t SetBlobProperty(uint32_t slot, uint32_t propertyId, const void* data, uint32_t length) override;
    uint32_t GetBlobProperty(uint32_t slot, uint32_t propertyId, void* buffer, uint32_t* length) override;
    uint32_t FindPlayer(const char* name, uint32_t* slot) override;
    uint32_t GetPlayerName(uint32_t slot, const char** name) override;
    uint32_t SendGroupChat(uint32_t group, const char* text) override;
    uint32_t SendPrivateChat(uint32_t slot, const char* text) override;
    uint32_t SendGameChat(const char* text) override;
    uint32_t CloseSession(uint32_t reason) override;
    uint32_t StartGame() override;
    uint32_t Leave() override;
    uint32_t KickPlayer(uint32_t slot, uint32_t reason) override;
    // Application id B comes before A, as in the JoinRequest record. Both are plain uint32_t, so a
    // swapped pair still compiles.
    uint32_t Join(uint32_t applicationB, uint32_t applicationA, uint32_t sessionId, const char* hostAddress,
                  uint32_t hostPort, const char* playerName, const char* sessionName, const char* password) override;
    // The session name and password come before the player name here, while Join takes the player
    // name first. All are const char*, so the compiler does not notice a mix-up.
    uint32_t Host(uint32_t applicationB, uint32_t applicationA, uint32_t sessionId, const char* sessionName,
                  const char* password, const char* playerName, const char* ownAddress, uint32_t unused,
                  const void* userData, uint32_t userDataLength) override;
    uint32_t GetPlayerCount(uint32_t* count) override;
    uint32_t EnumPlayers() override;
    uint32_t IsHost() override;
    uint32_t SetSink(ITavoGameSink* sink) override;
    uint32_t GetPlayerInfo(uint32_t slot, void* info) override;
    uint32_t RemoveSink(ITavoGameSink** oldSink) override;
    uint32_t SendData(uint32_t flags, uint32_t length, const void* data) override;
    // Despite its name it takes a group first, where SendDataTo takes a slot.
    uint32_t SendDataToAll(uint32_t group, uint32_t flags, uint32_t length, const void* data) override;
    uint32_t SendDataTo(uint32_t slot, uint32_t flags, uint32_t length, const void* data) override;
    uint32_t SetGameState(uint32_t value) override;
    uint32_t SetFileFolder(const char* folder) override;
    uint32_t RequestFile(uint32_t slot, const char* name) override;
    uint32_t OfferFile(uint32_t slot, const char* name) override;
    uint32_t SetUserData(const void* data, uint32_t length) override;

private:
    // The container a property id names: the session, or the player at the slot (null when absent).
    CTavoPropertyContainer* ContainerOf(uint32_t slot, uint32_t propertyId, PlayerRef& hold);
    // A CGameSinkTarget gets its sink at construction and has no setter, so another sink calls for
    // another target.
    void ChangeSink(ITavoGameSink* sink);

    CTavoGame& game_;
    CDispatcherPool& dispatcher_;
    CNamedLock ghi_;
    // Unlike a container's lock, a std::mutex is not recursive: a thread that holds it must not
    // lock it again.
    std::mutex sinkChange_;
    // Owning the target does not keep the application's sink alive, because the target stores a
    // bare pointer to it.
    std::unique_ptr<CGameSinkTarget> target_;
};
