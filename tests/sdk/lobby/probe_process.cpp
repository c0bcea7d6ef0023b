/*
 * Runs the probe program as a child with settings folders and a game data port of its own. The
 * constructor picks the port; Start stores it in those folders through this process's registry
 * code and then spawns the child with an environment that points there.
 */
#include "tests/sdk/lobby/probe_process.h"

#include <cstdlib>

#include "tests/sdk/service/loaded_tavo.h"

extern char** environ;

ProbeProcess::ProbeProcess(const TempDir& dir, const std::string& name) : dir_(dir), name_(name), port_(FreeUdpPort())
{
}

bool ProbeProcess::Start(const std::string& script)
{
    const std::string user = dir_.File(name_ + "-user");
    const std::string machine = dir_.File(name_ + "-machine");
    const std::string scriptFile = dir_.File(name_ + ".script");
    WriteFileBytes(scriptFile, script);
    // The probe's own settings, written the way the library reads them.
    const std::string oldUser = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    const std::string oldMachine = getenv("HEARTHMOOR_MACHINE_REGISTRY") ? getenv("HEARTHMOOR_MACHINE_REGISTRY") : "";
    setenv("XDG_CONFIG_HOME", user.c_str(), 1);
    setenv("HEARTHMOOR_MACHINE_REGISTRY", machine.c_str(), 1);
    registry::ResetFolders();
    WriteGameDataPort(port_);
    std::vector<std::string> env;
    // The strings are copied while the variables still name the probe's folders. Taken after the
    // restore below, the copy would send the child to the test program's settings instead.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    setenv("XDG_CONFIG_HOME", oldUser.c_str(), 1);
    setenv("HEARTHMOOR_MACHINE_REGISTRY", oldMachine.c_str(), 1);
    registry::ResetFolders();

    const std::string output = dir_.File(name_ + ".out");
    process_.SetTextFile(output);
    return process_.Spawn({HM_TAVOPROBE, HM_TAVO_LIBRARY, scriptFile}, output, env);
}
