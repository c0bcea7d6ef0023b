#pragma once
// One lobby stream on the server's side: a reader thread takes the client's
// frames off the stream and deciphers them, while the script writes.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/src/lobby/lobby_cipher.h"
#include "tools/lobbyd/server_log.h"
#include "tools/lobbyd/server_script.h"

class LobbySession {
public:
    LobbySession(int fd, uint32_t seed, const KeyGeneratorSettings& generator, ServerLog& log);
    ~LobbySession();

    void Run(const std::vector<ScriptCommand>& script);

private:
    void ReadFrames();
    bool ReadExactly(uint8_t* into, size_t count);
    bool WriteAll(const uint8_t* bytes, size_t count);
    bool Expect(uint16_t id, uint32_t waitMs);
    bool WaitClosed(uint32_t waitMs);
    void QueueFrame(uint16_t id, std::vector<uint8_t> payload);
    void CloseNow();

    int fd_;
    ServerLog& log_;
    // One schedule per direction: the reader and the writer switch their pages' protection apart.
    CLobbyKeySchedule inbound_;
    CLobbyKeySchedule outbound_;
    std::vector<uint8_t> pending_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<uint16_t> received_;
    bool peerClosed_ = false;
    bool closed_ = false;
};
