#pragma once
// The service providers this process offers, by GUID. The program registers the LAN provider;
// tests add a loopback hub. Our own fixed GUIDs name them.

#include "platform/dplay/provider.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dplay {

using ProviderFactory = std::function<std::unique_ptr<Provider>()>;

struct ProviderInfo {
    Guid guid{};
    std::string name;
};

// {B1A5E0C2-6A4E-4D38-9F1C-3E2D7A905501}
constexpr Guid kLanProviderGuid = {0xC2, 0xE0, 0xA5, 0xB1, 0x4E, 0x6A, 0x38, 0x4D,
                                   0x9F, 0x1C, 0x3E, 0x2D, 0x7A, 0x90, 0x55, 0x01};
// {B1A5E0C2-6A4E-4D38-9F1C-3E2D7A905502}
constexpr Guid kLoopbackProviderGuid = {0xC2, 0xE0, 0xA5, 0xB1, 0x4E, 0x6A, 0x38, 0x4D,
                                        0x9F, 0x1C, 0x3E, 0x2D, 0x7A, 0x90, 0x55, 0x02};

// Replaces a provider of the same GUID.
void RegisterProvider(const Guid& guid, const std::string& name, ProviderFactory factory);
void UnregisterProvider(const Guid& guid);
// In registration order.
std::vector<ProviderInfo> RegisteredProviders();
// Null for an unknown GUID.
std::unique_ptr<Provider> CreateProvider(const Guid& guid);

}  // namespace dplay
