/*
 * Lists the IPv4 subnets of the machine's interfaces and tests whether a sender lies in a fixed
 * local range or in one of them. Addresses are compared in host byte order throughout.
 */
#include "sdk/src/net/local_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace {

bool Within(uint32_t address, uint32_t network, int bits)
{
    // Shifting a 32-bit value by 32 is undefined, hence the case for 0. With 12 bits the mask is
    // 0xFFF00000, so 0xAC1F0001 matches 0xAC100000 and 0xAC200001 does not.
    const uint32_t mask = bits == 0 ? 0 : 0xFFFFFFFFu << (32 - bits);
    return (address & mask) == (network & mask);
}

} // namespace

std::vector<CSubnet> MachineSubnets()
{
    std::vector<CSubnet> subnets;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return subnets;
    for (ifaddrs* at = list; at; at = at->ifa_next) {
        // getifaddrs may list interfaces without an address.
        if (!at->ifa_addr || !at->ifa_netmask || at->ifa_addr->sa_family != AF_INET) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(at->ifa_addr);
        const auto* mask = reinterpret_cast<const sockaddr_in*>(at->ifa_netmask);
        subnets.push_back({ntohl(address->sin_addr.s_addr), ntohl(mask->sin_addr.s_addr)});
    }
    freeifaddrs(list);
    return subnets;
}

bool IsLocalNetworkSender(uint32_t address, const std::vector<CSubnet>& subnets)
{
    if (Within(address, 0x7F000000, 8) || Within(address, 0x0A000000, 8) || Within(address, 0xAC100000, 12) ||
        Within(address, 0xC0A80000, 16) || Within(address, 0xA9FE0000, 16))
        return true;
    // A zero mask would match every sender, so such a subnet is skipped.
    for (const CSubnet& subnet : subnets)
        if (subnet.mask && (address & subnet.mask) == (subnet.address & subnet.mask)) return true;
    return false;
}
