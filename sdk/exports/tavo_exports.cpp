// The library's ten exports: each is one call into the service room.

#include "sdk/src/service/library.h"
#include "tavo/tavo.h"

// These definitions take C linkage and visibility from tavo.h; with a differing parameter list one
// would become a separate C++ overload and leave the exported name undefined.
void Tavo_Startup() { TavoStartup(); }
uint32_t Tavo_QueryInterface(ITavoService** service, ITavoGameSession** session, ITavoGameQuery** query)
{
    return TavoQueryInterface(service, session, query);
}
const char* Tavo_QueryInterfaceName() { return TavoBanner(); }
// A compile-time constant from tavo.h, so this answers without any library state, even before
// Tavo_Startup.
uint32_t Tavo_QueryInterfaceVersion() { return kTavoLibraryVersion; }
void Tavo_Cleanup() { TavoCleanup(); }
uint32_t Tavo_IsNetworkActive() { return TavoIsNetworkActive(); }
void* TAVO_InitCriticalSection(void** handle) { return TavoInitLock(handle); }
void TAVO_EnterCriticalSection(void** handle, const char* label) { TavoEnterLock(handle, label); }
void TAVO_LeaveCriticalSection(void** handle, const char* label) { TavoLeaveLock(handle, label); }
void TAVO_DeleteCriticalSection(void** handle) { TavoDeleteLock(handle); }
