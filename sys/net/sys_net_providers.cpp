/*
 * Keeps a short list of connection providers in a fixed array, refilled from the platform
 * registry. Enumerate ignores Add's result, so providers past the fifth are dropped silently.
 */
#include "sys/net/sys_net_providers.h"

#include "platform/dplay/provider_registry.h"

void SYS_NET_PROVIDERS::Enumerate()
{
    Clear();
    for (const dplay::ProviderInfo& p : dplay::RegisteredProviders()) Add(p.guid, p.name.c_str());
}

bool SYS_NET_PROVIDERS::Add(const dplay::Guid& guid, const char* name)
{
    if (count_ >= kMaxProviders) return false;
    Entry& e = entries_[count_++];
    e.name.clear();
    for (const char* c = name ? name : ""; *c; ++c) e.name.push_back(static_cast<char>(*c & 0x7F));
    e.guid = guid;
    return true;
}

// Leaves count_ alone, so At still hands out the entries, now nameless, until Clear.
void SYS_NET_PROVIDERS::Free()
{
    for (uint8_t i = 0; i < count_; ++i) entries_[i].name.clear();
}

void SYS_NET_PROVIDERS::Clear()
{
    Free();
    count_ = 0;
}
