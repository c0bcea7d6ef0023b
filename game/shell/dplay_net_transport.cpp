/*
 * Passes sending and receiving straight to the DirectPlay object and builds the player list from
 * its table.
 */
#include "game/shell/dplay_net_transport.h"

bool DplayNetTransport::SendToAll(const void* data, size_t size, bool guaranteed)
{
    return dplay_->SendToAll(data, size, guaranteed);
}

bool DplayNetTransport::HasMessages() { return dplay_->HasMessages(dplay_->localPlayer()); }

void DplayNetTransport::ReceiveAll(const Handler& handler) { dplay_->ReceiveAll(handler); }

std::vector<uint32_t> DplayNetTransport::Players()
{
    // Clearing and enumerating on each call rebuilds the list; a failed enumeration gives an empty
    // one.
    dplay_->ClearPlayers();
    std::vector<uint32_t> ids;
    if (!dplay_->EnumPlayers()) return ids;
    for (uint16_t i = 0; i < dplay_->playerCount(); ++i) ids.push_back(dplay_->PlayerIdAt(i));
    return ids;
}
