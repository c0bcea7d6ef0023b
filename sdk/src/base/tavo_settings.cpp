/*
 * Reads the library's settings through CRegistryKey, all under one key, from the per-user or the
 * per-machine root. The helpers join lookup and type check, so to their callers a value of the
 * wrong type looks the same as an absent one. Nothing is kept between calls; each read asks the
 * store again. Writing happens in WriteServerList and when ReadInstallationGuid has to create the
 * GUID.
 */
#include "sdk/src/base/tavo_settings.h"

#include "platform/os/guid.h"
#include "sdk/src/base/registry_key.h"

namespace {

bool ReadValue(registry::Root root, const char* name, CRegistryValue& value)
{
    return CRegistryKey(root).Read(kTavoSettingsKey, name, value) == 1;
}

uint32_t ReadNumber(registry::Root root, const char* name, uint32_t fallback)
{
    CRegistryValue value;
    uint32_t number = 0;
    if (ReadValue(root, name, value) && value.AsNumber(number)) return number;
    return fallback;
}

bool ReadText(registry::Root root, const char* name, std::string& text)
{
    CRegistryValue value;
    return ReadValue(root, name, value) && value.AsText(text);
}

} // namespace

void ReadInstallationGuid(uint8_t guid[16])
{
    for (int i = 0; i < 16; ++i) guid[i] = 0;
    CRegistryValue value;
    // Uses ReadValue rather than a typed helper, because an absent value and one that does not fit
    // must be told apart here: only the absent one leads to a new GUID.
    if (ReadValue(registry::Root::CurrentUser, "GUID", value)) {
        if (!value.AsBytes(guid, 16))
            for (int i = 0; i < 16; ++i) guid[i] = 0;
        return;
    }
    // With no GUID made nothing is stored, so the next call finds the value still absent and tries
    // again.
    if (!os::NewGuid(guid)) return;
    CRegistryValue fresh;
    fresh.FromBytes(guid, 16);
    CRegistryKey(registry::Root::CurrentUser).Write(kTavoSettingsKey, "GUID", fresh);
}

uint32_t ReadGameDataPort()
{
    uint32_t port = ReadNumber(registry::Root::CurrentUser, "GameDataPort", kDefaultGameDataPort);
    // Both 0 and 65536 give the default, while 1 and 65535 are accepted.
    return port >= 1 && port <= 65535 ? port : kDefaultGameDataPort;
}

std::string ReadServerList()
{
    std::string servers;
    // A stored empty text counts as set and is returned as it is; the default stands in only for
    // an absent or non-text value.
    if (ReadText(registry::Root::LocalMachine, "Server", servers)) return servers;
    return kDefaultServerList;
}

int WriteServerList(const std::string& servers)
{
    CRegistryValue value;
    value.FromText(servers);
    return CRegistryKey(registry::Root::LocalMachine).Write(kTavoSettingsKey, "Server", value);
}

bool ReadUpdateServer(std::string& host)
{
    return ReadText(registry::Root::LocalMachine, "UpdateServer", host);
}

KeyGeneratorSettings ReadKeyGenerator()
{
    // Each constant falls back on its own, so a store that names just one of them yields that one
    // together with the other's default.
    return {ReadNumber(registry::Root::LocalMachine, "KeyMultiplier", kDefaultKeyMultiplier),
            ReadNumber(registry::Root::LocalMachine, "KeyIncrement", kDefaultKeyIncrement)};
}

uint32_t ReadDebugLevel()
{
    return ReadNumber(registry::Root::CurrentUser, "Debug", 0);
}

std::string ReadDebugLogFolder()
{
    std::string folder;
    return ReadText(registry::Root::CurrentUser, "DebugLogFolder", folder) ? folder : std::string();
}

uint32_t ReadFileSizeLimit() { return ReadNumber(registry::Root::CurrentUser, "FileSizeLimit", kDefaultFileSizeLimit); }

std::string ReadQueryTarget()
{
    std::string target;
    // Absent, not a text and empty all lead to the default, so the result is not empty.
    if (!ReadText(registry::Root::CurrentUser, "QueryTarget", target) || target.empty()) return kDefaultQueryTarget;
    return target;
}
