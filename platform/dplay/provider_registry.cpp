/*
 * Holds one process-wide list of provider factories, keyed by GUID, and builds providers from it
 * on request. The functions take the registry's mutex themselves, so callers need no lock of their
 * own.
 */
#include "platform/dplay/provider_registry.h"

#include <algorithm>
#include <mutex>

namespace dplay {

namespace {

struct Entry {
    ProviderInfo info;
    ProviderFactory factory;
};

struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;
};

Registry& TheRegistry()
{
    // Built on first use, so code that registers during static initialisation finds it ready.
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterProvider(const Guid& guid, const std::string& name, ProviderFactory factory)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (Entry& e : r.entries) {
        if (e.info.guid == guid) {
            // Updated in place, so a replaced provider keeps its position in the list.
            e.info.name = name;
            e.factory = std::move(factory);
            return;
        }
    }
    r.entries.push_back({{guid, name}, std::move(factory)});
}

void UnregisterProvider(const Guid& guid)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::erase_if(r.entries, [&](const Entry& e) { return e.info.guid == guid; });
}

std::vector<ProviderInfo> RegisteredProviders()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<ProviderInfo> out;
    for (const Entry& e : r.entries) out.push_back(e.info);
    return out;
}

std::unique_ptr<Provider> CreateProvider(const Guid& guid)
{
    // Copied out under the lock and called after it is released: a factory that used the registry
    // itself would otherwise deadlock.
    ProviderFactory factory;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const Entry& e : r.entries) {
            if (e.info.guid == guid) factory = e.factory;
        }
    }
    return factory ? factory() : nullptr;
}

}  // namespace dplay
