/*
 * Builds the library's shared objects at start-up, hands out their interfaces and takes them down
 * again. One state object holds them: TavoStartup fills it, TavoQueryInterface gives out pointers
 * from it, and TavoCleanup empties it in an order set by which object still uses which. A
 * load-time object makes the process-wide pieces and runs the clean-up at unload. The network test
 * and the lock functions stand apart and need no start-up.
 */
#include "sdk/src/service/library.h"

#include <arpa/inet.h>
#include <atomic>
#include <ifaddrs.h>
#include <mutex>
#include <new>
#include <netinet/in.h>
#include <strings.h>

#include "platform/os/clock.h"
#include "platform/os/message.h"
#include "platform/os/module_path.h"
#include "sdk/src/base/crash_report.h"
#include "sdk/src/base/dispatcher_pool.h"
#include "sdk/src/base/named_lock.h"
#include "sdk/src/base/thread_pool.h"
#include "sdk/src/lobby/lobby_client.h"
#include "sdk/src/lobby/ping_thread.h"
#include "sdk/src/lobby/temp_file_cache.h"
#include "sdk/src/net/datagram_receiver.h"
#include "sdk/src/net/game_data_socket.h"
#include "sdk/src/net/socket_registry.h"
#include "sdk/src/service/tavo_service.h"
#include "sdk/src/session/session_services.h"

namespace {

constexpr uint32_t kDatagramMinWorkers = 10;
constexpr uint32_t kDatagramMaxWorkers = 20;
// The most IPv4 addresses TavoIsNetworkActive collects; entries of other families do not count
// towards it.
constexpr size_t kInterfaceRoom = 10;

const char kBanner[] = "TAVO KORAL 2.4.22 (Built on Jul 20 2001 18:34:57 Build 189) - Hearthmoor's own build for Linux";

// The pointers own their objects, and null means not built. Destroying the struct frees none of
// them, so TavoCleanup has to delete them by hand.
struct LibraryState {
    std::recursive_mutex startupLock;
    std::atomic<bool> started{false};
    std::atomic<uint32_t> gameDataPort{kStartupGameDataPort};
    CDispatcherPool* dispatcherPool = nullptr;
    CThreadPool* datagramPool = nullptr;
    CLobbyClient* lobbyClient = nullptr;
    CGameDataSocket* gameDataSocket = nullptr;
    CTavoService* service = nullptr;
    CDatagramReceiver* receiver = nullptr;
    CSessionServices* sessions = nullptr;
};

LibraryState& State()
{
    static LibraryState state;
    return state;
}

// Everything the library sets up when it is loaded, in this order; torn down
// in reverse when it is unloaded, after a clean-up the caller left out.
struct LoadTimeObjects {
    LoadTimeObjects() : module(os::ModuleBaseOf(reinterpret_cast<const void*>(&TavoStartup)))
    {
        // Made first, so they outlive a clean-up that runs at unload.
        State();
        os::CurrentClock();
    }
    ~LoadTimeObjects()
    {
        // Returns at once if the caller already cleaned up or start-up never succeeded.
        TavoCleanup();
        sockets.CloseAll();
    }

    void* module;
    CTempFileCache tempFiles;
    CNamedLock globalLock{"GlobalLock"};
    CCrashReportInstallation crashReport;
    // Binding this reference builds the registry before g_loaded is complete, so the registry is
    // destroyed only after the destructor above has used it.
    CSocketRegistry& sockets = CSocketRegistry::Global();
};

LoadTimeObjects g_loaded;

void StopPool(CThreadPool*& pool)
{
    if (!pool) return;
    pool->Stop();
    delete pool;
    pool = nullptr;
}

void DeleteLobbyClient(CLobbyClient*& client)
{
    if (!client) return;
    // A poll thread that would not stop still uses the client: it stays allocated.
    if (client->StopThreads()) delete client;
    // Forgotten even when it stays allocated, so a later start-up makes a new client.
    client = nullptr;
}

} // namespace

uint32_t GameDataPort() { return State().gameDataPort.load(); }
void SetGameDataPort(uint32_t port) { State().gameDataPort.store(port); }

void TavoStartup()
{
    LibraryState& s = State();
    std::lock_guard<std::recursive_mutex> hold(s.startupLock);
    if (s.started) return;
    // Set before the building, so a nested call on this thread, which the recursive lock lets in,
    // returns above.
    s.started = true;
    // Drops a port that was set during an earlier run.
    SetGameDataPort(kStartupGameDataPort);
    s.dispatcherPool = new CDispatcherPool();
    s.dispatcherPool->Start();
    s.datagramPool = new CThreadPool();
    s.datagramPool->Start(kDatagramMinWorkers, kDatagramMaxWorkers);
    s.lobbyClient = new CLobbyClient();
    s.gameDataSocket = new CGameDataSocket();
    // Without a bound socket nothing further is built, so only the four objects made so far are
    // undone. Clearing started lets a later call try again.
    if (!s.gameDataSocket->Bind()) {
        delete s.gameDataSocket;
        s.gameDataSocket = nullptr;
        DeleteLobbyClient(s.lobbyClient);
        delete s.dispatcherPool;
        s.dispatcherPool = nullptr;
        StopPool(s.datagramPool);
        s.started = false;
        return;
    }
    s.lobbyClient->SetGameDataSocket(s.gameDataSocket);
    s.service = new CTavoService(*s.lobbyClient);
    s.sessions = new CSessionServices(*s.dispatcherPool, *s.gameDataSocket, s.lobbyClient->PollThread());
    s.receiver = new CDatagramReceiver(*s.gameDataSocket);
    // Both targets are set before Start, so the receiver does not run without them.
    s.receiver->SetTaker(s.sessions);
    s.receiver->SetPingResults(s.lobbyClient->PingThread());
    s.receiver->Start();
}

void TavoCleanup()
{
    LibraryState& s = State();
    if (!s.lobbyClient || !s.started) return;
    {
        std::lock_guard<std::recursive_mutex> hold(s.startupLock);
        s.started = false;
    }
    // Closed before the receiver is destroyed but deleted only at the end, as the receiver and the
    // sessions were built on it.
    s.gameDataSocket->Close();
    CWorkerThread::Destroy(s.receiver);
    s.receiver = nullptr;
    // Detached while the lobby client still exists, since the sessions were built with its poll
    // thread and are deleted after it.
    s.sessions->Detach();
    StopPool(s.datagramPool);
    delete s.service;
    s.service = nullptr;
    DeleteLobbyClient(s.lobbyClient);
    // The poll thread no longer ticks the session; the sink goes before the dispatcher.
    delete s.sessions;
    s.sessions = nullptr;
    delete s.dispatcherPool;
    s.dispatcherPool = nullptr;
    s.gameDataSocket->Close();
    delete s.gameDataSocket;
    s.gameDataSocket = nullptr;
}

uint32_t TavoQueryInterface(ITavoService** service, ITavoGameSession** session, ITavoGameQuery** query)
{
    LibraryState& s = State();
    const bool ready = s.started && s.lobbyClient;
    os::DebugPrintf("TQI TH %08lX GH %08lX GQH %08lX IH %08lX IGH %08lX IGQ %08lX %d\n",
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(service)),
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(session)),
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(query)),
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s.service)),
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s.sessions ? &s.sessions->Session() : nullptr)),
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s.sessions ? &s.sessions->Query() : nullptr)),
                    s.started ? 1 : 0);
    // On failure just *service is nulled; *session and *query keep their old values.
    if (!ready) {
        if (service) *service = nullptr;
        return kTavoFailed;
    }
    // The library keeps ownership: TavoCleanup deletes the service, so the caller must not use
    // this pointer afterwards.
    if (service) *service = s.service;
    if (session) *session = &s.sessions->Session();
    if (query) *query = &s.sessions->Query();
    return kTavoOk;
}

const char* TavoBanner() { return kBanner; }
bool TavoStarted() { return State().started.load(); }
void* TavoModuleHandle() { return g_loaded.module; }

uint32_t NetworkActiveResult(const std::vector<std::string>& addresses)
{
    for (const std::string& address : addresses)
        if (strcasecmp(address.c_str(), "0.0.0.0") != 0 && strcasecmp(address.c_str(), "127.0.0.1") != 0)
            return kTavoOk;
    return kTavoFailed;
}

uint32_t TavoIsNetworkActive()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return kTavoFailed;
    std::vector<std::string> addresses;
    for (ifaddrs* at = list; at && addresses.size() < kInterfaceRoom; at = at->ifa_next) {
        // getifaddrs can list entries without an address. Whether the interface is up is not
        // tested.
        if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(at->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return NetworkActiveResult(addresses);
}

// When memory runs out, both the result and *handle are null, and TavoEnterLock and TavoLeaveLock
// then do nothing.
void* TavoInitLock(void** handle)
{
    CNamedLock* lock = new (std::nothrow) CNamedLock("TAVO");
    if (handle) *handle = lock;
    return lock;
}

void TavoEnterLock(void** handle, const char* label)
{
    if (handle && *handle) static_cast<CNamedLock*>(*handle)->Acquire(label);
}

void TavoLeaveLock(void** handle, const char* label)
{
    if (handle && *handle) static_cast<CNamedLock*>(*handle)->Release(label);
}

// Clears *handle before deleting, so later calls through it do nothing. No thread may still hold
// or wait for the lock, because the object itself goes away.
void TavoDeleteLock(void** handle)
{
    if (!handle) return;
    CNamedLock* lock = static_cast<CNamedLock*>(*handle);
    *handle = nullptr;
    delete lock;
}
