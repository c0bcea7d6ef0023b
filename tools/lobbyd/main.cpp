// lobbyd: the test lobby server. By default it serves the lobby protocol on
// one loopback address (accounts on disk, rooms, users, chat, games) until
// SIGTERM with --serve, else until its time limit. With --script it plays a
// script on every lobby stream instead and ends after the asked-for connections.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "sdk/src/base/registry_key.h"
#include "sdk/src/base/tavo_settings.h"
#include "tools/lobbyd/lobby_server.h"
#include "tools/lobbyd/lobby_service.h"

namespace {

// sig_atomic_t is the type a handler may write, and volatile makes Run read it afresh each time.
volatile std::sig_atomic_t g_stop = 0;

// Sets a flag and nothing else: taking the log's mutex here could deadlock if the signal
// interrupted a thread that holds it.
void OnTerminate(int) { g_stop = 1; }

void Usage()
{
    // Goes to stderr because stdout is the log when --log is not given.
    std::fprintf(stderr,
                 "usage: lobbyd --address 127.X.Y.Z [--port 6112] [--log FILE] [--timeout SECONDS]\n"
                 "              [--serve] [--store FOLDER] [--config lobby.cfg] [--faults FILE]\n"
                 "              [--hash-iterations N] [--files FOLDER] [--update-fault zero|short|slow]\n"
                 "              [--key-multiplier N] [--key-increment N] [--game-data-port N]\n"
                 "       lobbyd --address 127.X.Y.Z --script FILE [--connections N] ...\n"
                 "The key generator's values default to the library's settings.\n"
                 "--game-data-port sets the UDP port of a game on this machine (in its user store),\n"
                 "so that it does not meet this server's own port.\n");
}

} // namespace

// Fills the options of both modes side by side, because --script may come anywhere on the command
// line and the mode is known only after the loop. Returns 64 for bad usage, 1 when the log,
// script, config or faults cannot be opened or read, and otherwise what the chosen server's Run
// returns.
int main(int argc, char** argv)
{
    ServerOptions script;
    ServiceOptions service;
    // Read before the arguments, so that --key-multiplier and --key-increment override the stored
    // settings.
    script.generator = service.generator = ReadKeyGenerator();
    std::string scriptPath, logPath, configPath, faultsPath;
    uint32_t gameDataPort = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The one option without a value, so it must be handled before the check that a value
        // follows.
        if (arg == "--serve") {
            service.serve = true;
            continue;
        }
        if (i + 1 >= argc) {
            Usage();
            return 64;
        }
        const std::string value = argv[++i];
        uint32_t n = 0;
        // Worked out once for all the options. A value that fails its branch's condition falls
        // through the chain to the usage text: --port 70000 is numeric but not below 65536,
        // matches nothing further down and ends with 64.
        const bool numeric = ParseNumber(value, n);
        if (arg == "--address") script.address = service.address = value;
        else if (arg == "--port" && numeric && n > 0 && n < 65536) script.port = service.port = static_cast<uint16_t>(n);
        else if (arg == "--script") scriptPath = value;
        else if (arg == "--log") logPath = value;
        else if (arg == "--files") script.filesFolder = service.filesFolder = value;
        else if (arg == "--connections" && numeric) script.connections = n;
        else if (arg == "--timeout" && numeric && n > 0) script.timeoutSeconds = service.timeoutSeconds = n;
        else if (arg == "--store") service.storeFolder = value;
        else if (arg == "--update-fault" && (value == "zero" || value == "short" || value == "slow"))
            service.updateFault = value;
        else if (arg == "--config") configPath = value;
        else if (arg == "--faults") faultsPath = value;
        else if (arg == "--hash-iterations" && numeric && n > 0) service.hashIterations = n;
        else if (arg == "--game-data-port" && numeric && n > 0 && n < 65536) gameDataPort = n;
        else if (arg == "--key-multiplier" && numeric) script.generator.multiplier = service.generator.multiplier = n;
        else if (arg == "--key-increment" && numeric) script.generator.increment = service.generator.increment = n;
        else {
            Usage();
            return 64;
        }
    }
    if (script.address.empty()) {
        Usage();
        return 64;
    }
    // 0 means the option was not given, since the loop above refuses a port of 0. The setting is
    // written before the log is opened, so it stays written even if a later step fails.
    if (gameDataPort) {
        CRegistryValue port;
        port.FromNumber(gameDataPort);
        CRegistryKey(registry::Root::CurrentUser).Write(kTavoSettingsKey, "GameDataPort", port);
    }
    // Declared ahead of both servers, which hold references to it, so that it is destroyed after
    // them.
    ServerLog log;
    if (!log.Open(logPath)) {
        std::fprintf(stderr, "lobbyd: cannot write log %s\n", logPath.c_str());
        return 1;
    }
    std::string error;
    // Script mode returns from inside this block, so --config and --faults are not read and the
    // signal handlers below are not installed.
    if (!scriptPath.empty()) {
        std::vector<ScriptCommand> commands;
        if (!ReadScript(scriptPath, commands, error)) {
            log.Line(error);
            std::fprintf(stderr, "lobbyd: %s\n", error.c_str());
            return 1;
        }
        LobbyServer server(script, std::move(commands), log);
        return server.Run();
    }
    // Without a path the defaults in ServiceOptions stand. If the config fails, the faults file is
    // not tried, so error holds the first failure.
    if ((!configPath.empty() && !ReadLobbyConfig(configPath, service.config, error)) ||
        (!faultsPath.empty() && !ReadFaults(faultsPath, service.faults, error))) {
        log.Line(error);
        std::fprintf(stderr, "lobbyd: %s\n", error.c_str());
        return 1;
    }
    // Installed before the service is built, so a signal during its start is kept in g_stop until
    // Run looks at it.
    std::signal(SIGTERM, OnTerminate);
    std::signal(SIGINT, OnTerminate);
    // With SIGPIPE ignored, writing to a client that has gone returns an error instead of ending
    // the server.
    std::signal(SIGPIPE, SIG_IGN);
    // service is moved from here and must not be read afterwards.
    LobbyService server(std::move(service), log);
    return server.Run(g_stop);
}
