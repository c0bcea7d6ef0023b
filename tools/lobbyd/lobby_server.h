#pragma once
// A stand-in for the online service's lobby server on loopback. It takes
// connections on one address, tells a lobby stream, a file fetch and a bare
// probe apart by the first byte, speaks the hello and the cipher, plays its
// script on every lobby stream and logs every frame it decodes.

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/src/base/tavo_settings.h"
#include "tools/lobbyd/server_log.h"
#include "tools/lobbyd/server_script.h"

struct ServerOptions {
    std::string address;
    uint16_t port = 6112;
    std::string filesFolder;
    uint32_t connections = 1;
    uint32_t timeoutSeconds = 60;
    KeyGeneratorSettings generator{kDefaultKeyMultiplier, kDefaultKeyIncrement};
};

class LobbyServer {
public:
    LobbyServer(const ServerOptions& options, std::vector<ScriptCommand> script, ServerLog& log);
    // 0 when the asked-for connections were served, else non-zero.
    int Run();

private:
    int Listen();
    void Serve(int fd);
    void ServeLobby(int fd);
    void ServeFetch(int fd);
    uint32_t MillisecondsLeft() const;

    ServerOptions options_;
    std::vector<ScriptCommand> script_;
    ServerLog& log_;
    uint64_t deadlineMs_ = 0;
};
