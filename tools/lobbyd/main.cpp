// lobbyd: the test lobby server. Listens on one loopback address, plays a
// script on every lobby stream and logs what it receives; ends by itself
// after the asked-for connections or its time limit.

#include <cstdio>
#include <cstring>
#include <string>

#include "sdk/src/base/tavo_settings.h"
#include "tools/lobbyd/lobby_server.h"

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: lobbyd --address 127.X.Y.Z [--port 6112] [--script FILE] [--log FILE]\n"
                 "              [--connections N] [--timeout SECONDS] [--files FOLDER]\n"
                 "              [--key-multiplier N] [--key-increment N]\n"
                 "The key generator's values default to the library's settings.\n");
}

} // namespace

int main(int argc, char** argv)
{
    ServerOptions options;
    options.generator = ReadKeyGenerator();
    std::string scriptPath;
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            Usage();
            return 64;
        }
        const std::string value = argv[++i];
        uint32_t n = 0;
        const bool numeric = ParseNumber(value, n);
        if (arg == "--address") options.address = value;
        else if (arg == "--port" && numeric && n > 0 && n < 65536) options.port = static_cast<uint16_t>(n);
        else if (arg == "--script") scriptPath = value;
        else if (arg == "--log") logPath = value;
        else if (arg == "--files") options.filesFolder = value;
        else if (arg == "--connections" && numeric) options.connections = n;
        else if (arg == "--timeout" && numeric && n > 0) options.timeoutSeconds = n;
        else if (arg == "--key-multiplier" && numeric) options.generator.multiplier = n;
        else if (arg == "--key-increment" && numeric) options.generator.increment = n;
        else {
            Usage();
            return 64;
        }
    }
    if (options.address.empty()) {
        Usage();
        return 64;
    }
    ServerLog log;
    if (!log.Open(logPath)) {
        std::fprintf(stderr, "lobbyd: cannot write log %s\n", logPath.c_str());
        return 1;
    }
    std::vector<ScriptCommand> script;
    std::string error;
    if (!scriptPath.empty() && !ReadScript(scriptPath, script, error)) {
        log.Line(error);
        std::fprintf(stderr, "lobbyd: %s\n", error.c_str());
        return 1;
    }
    LobbyServer server(options, std::move(script), log);
    return server.Run();
}
