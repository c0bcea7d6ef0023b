/*
 * Starts the lobby server as a child process, for a scripted run or in server mode, and tells the
 * caller whether it came up. Both ways build an argument list with a fresh log path and pass it to
 * Launch, which spawns the program and then judges it by what appears in that log.
 */
#include "tests/sdk/lobby/lobbyd_process.h"

#include "tests/sdk/wait_until.h"

bool LobbydProcess::Start(const std::string& address, const std::string& script, int connections,
                          const std::vector<std::string>& extra)
{
    // The counter is shared by all objects in the test program, so a second start in the same
    // folder writes lobbyd-2.log and cannot find the first run's "listening " line.
    static int run = 0;
    const std::string tag = std::to_string(++run);
    const std::string scriptFile = dir_.File("lobbyd-" + tag + ".script");
    const std::string log = dir_.File("lobbyd-" + tag + ".log");
    WriteFileBytes(scriptFile, script);
    std::vector<std::string> args = {"--address", address, "--script", scriptFile, "--log", log,
                                     "--connections", std::to_string(connections), "--timeout", "30"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Launch(log, args);
}

bool LobbydProcess::Serve(const std::string& address, const std::vector<std::string>& extra)
{
    static int run = 0;
    const std::string log = dir_.File("lobbyd-serve-" + std::to_string(++run) + ".log");
    std::vector<std::string> args = {"--address", address, "--log", log, "--serve", "--timeout", "60"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Launch(log, args);
}

bool LobbydProcess::Launch(const std::string& log, std::vector<std::string> args)
{
    args.insert(args.begin(), HM_LOBBYD);
    process_.SetTextFile(log);
    if (!process_.Spawn(args)) return false;
    // A server that cannot listen ends at once; no need to wait the whole bound.
    WaitUntil([&] { return Log().find("listening ") != std::string::npos || process_.Reaped(); });
    // The wait also ends when the process does, so the log decides.
    return Log().find("listening ") != std::string::npos;
}
