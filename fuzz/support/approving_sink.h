/*
 * Takes the library's session callbacks and leaves nearly all of them empty, so a session can run
 * without a game behind it.
 */
#pragma once
// A game sink that lets every player join and drops every event: what the session fuzz
// programs hand the library.

#include <cstdint>

#include "tavo/tavo.h"

namespace fuzz {

// It holds no fields, so one instance can serve several sessions at once and stay alive from one
// input to the next without carrying anything over.
class ApprovingSink final : public ITavoGameSink {
public:
    void OnGamePropertyChanged(uint32_t, uint32_t) override {}
    void OnPlayerPropertyChanged(uint32_t, uint32_t, uint32_t) override {}
    void OnGroupPropertyChanged(uint32_t, uint32_t, uint32_t) override {}
    void OnPrivateChat(uint32_t, const char*) override {}
    void OnGroupChat(uint32_t, const char*) override {}
    void OnGameChat(uint32_t, const char*) override {}
    void OnSessionClosed(uint32_t, uint32_t) override {}
    void OnGameStarted() override {}
    void OnPlayerLeft(uint32_t, uint32_t, uint32_t) override {}
    void OnPlayerJoined(uint32_t, const char*) override {}
    void OnJoinAccepted(uint32_t) override {}
    void OnJoinRefused(uint32_t) override {}
    // The only callback that returns a value. The answer is 1 whatever the name and number say, so
    // no join request is turned down here.
    uint32_t ApproveJoin(const char*, uint32_t) override { return 1; }
    void OnEnumPlayer(uint32_t) override {}
    // The buffer and its length are ignored, so payload bytes are never read here.
    void OnGameData(uint32_t, uint32_t, const void*, uint32_t) override {}
    void OnGroupData(uint32_t, uint32_t, uint32_t, const void*, uint32_t) override {}
    void OnPrivateData(uint32_t, uint32_t, const void*, uint32_t) override {}
    void OnFileOffered(uint32_t, const char*, uint32_t) override {}
    void OnFileRequested(uint32_t, const char*) override {}
    void OnFileTransferNotice(uint32_t, uint32_t, const char*) override {}
    void OnFileTransferStatus(uint32_t, uint32_t, const char*, uint32_t) override {}
    void OnFileTransferResult(uint32_t, uint32_t, const char*, uint32_t) override {}
};

}  // namespace fuzz
