#pragma once
// Which senders count as this local network: an answer to a session query is
// about a hundred times larger than the query, so answers go only where a
// forged sender address cannot turn the library into an amplifier.

#include <cstdint>
#include <vector>

struct CSubnet {
    uint32_t address;  // first octet in the most significant byte
    uint32_t mask;
};

// The IPv4 subnets of this machine's interfaces.
std::vector<CSubnet> MachineSubnets();

// Loopback, private, link-local, or inside one of the subnets.
bool IsLocalNetworkSender(uint32_t address, const std::vector<CSubnet>& subnets);
