#pragma once
// libtavo.so opened with dlopen, as the game loads it, with its ten exports
// resolved, and settings of the test's own: the loaded library reads its
// stores from the environment, apart from this process's own copy.

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <dirent.h>
#include <string>
#include <sys/socket.h>

#include "platform/net/socket_api.h"
#include "platform/registry/registry_store.h"
#include "sdk/src/base/registry_key.h"
#include "sdk/src/base/tavo_settings.h"
#include "tavo/tavo.h"
#include "tests/support/temp_dir.h"

struct LoadedTavo {
    void* module = nullptr;
    TavoStartupFn startup = nullptr;
    TavoQueryInterfaceFn queryInterface = nullptr;
    TavoQueryInterfaceNameFn name = nullptr;
    TavoQueryInterfaceVersionFn version = nullptr;
    TavoCleanupFn cleanup = nullptr;
    TavoIsNetworkActiveFn isNetworkActive = nullptr;
    TavoInitCriticalSectionFn initLock = nullptr;
    TavoEnterCriticalSectionFn enterLock = nullptr;
    TavoLeaveCriticalSectionFn leaveLock = nullptr;
    TavoDeleteCriticalSectionFn deleteLock = nullptr;

    bool Open()
    {
        module = dlopen(HM_TAVO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!module) return false;
        return Resolve(startup, "Tavo_Startup") && Resolve(queryInterface, "Tavo_QueryInterface") &&
               Resolve(name, "Tavo_QueryInterfaceName") && Resolve(version, "Tavo_QueryInterfaceVersion") &&
               Resolve(cleanup, "Tavo_Cleanup") && Resolve(isNetworkActive, "Tavo_IsNetworkActive") &&
               Resolve(initLock, "TAVO_InitCriticalSection") && Resolve(enterLock, "TAVO_EnterCriticalSection") &&
               Resolve(leaveLock, "TAVO_LeaveCriticalSection") && Resolve(deleteLock, "TAVO_DeleteCriticalSection");
    }

    template <typename F>
    bool Resolve(F& into, const char* symbol)
    {
        into = reinterpret_cast<F>(dlsym(module, symbol));
        return into != nullptr;
    }

    ITavoService* Service()
    {
        ITavoService* service = nullptr;
        return queryInterface(&service, nullptr, nullptr) == kTavoOk ? service : nullptr;
    }
};

// Points both settings stores of this process and of the loaded library at the folder.
inline void UseSettingsFolder(const TempDir& dir)
{
    setenv("XDG_CONFIG_HOME", dir.File("user").c_str(), 1);
    setenv("HEARTHMOOR_MACHINE_REGISTRY", dir.File("machine").c_str(), 1);
    registry::ResetFolders();
}

inline void WriteGameDataPort(uint32_t port)
{
    CRegistryValue value;
    value.FromNumber(port);
    CRegistryKey(registry::Root::CurrentUser).Write(kTavoSettingsKey, "GameDataPort", value);
}

// A UDP port that was free a moment ago.
inline uint16_t FreeUdpPort()
{
    int error = 0;
    const int fd = net::OpenSocket(SOCK_DGRAM, error);
    uint32_t address = 0;
    uint16_t port = 0;
    net::Bind(fd, 0, 0, error);
    net::LocalAddress(fd, address, port);
    net::CloseSocket(fd);
    return port;
}

inline int ThreadCount()
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}
