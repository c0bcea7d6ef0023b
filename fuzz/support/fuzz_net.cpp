/*
 * Passes messages between the machines of one process by copying them into each other's inboxes,
 * where they wait until the receiver asks.
 */
#include "fuzz/support/fuzz_net.h"

namespace fuzz {

bool FuzzNetTransport::SendToAll(const void* data, size_t size, bool)
{
    for (FuzzNetTransport* other : net_.members) {
        if (other != this) other->Deliver(static_cast<const uint8_t*>(data), size, id_);
    }
    return true;
}

void FuzzNetTransport::Deliver(const uint8_t* data, size_t size, uint32_t sender)
{
    // At 64 waiting messages the oldest gives way to the new one.
    if (inbox_.size() >= kInboxLimit) inbox_.pop_front();
    inbox_.push_back({sender, std::vector<uint8_t>(data, data + size)});
}

void FuzzNetTransport::ReceiveAll(const Handler& handler)
{
    // Emptying the inbox first leaves anything delivered by a handler for the next pass.
    std::deque<Message> taken;
    taken.swap(inbox_);
    for (const Message& m : taken) handler(m.bytes.data(), m.bytes.size(), m.sender);
}

uint32_t FuzzNetTransport::HostPlayerId() { return net_.hostId; }

std::vector<uint32_t> FuzzNetTransport::Players()
{
    std::vector<uint32_t> ids;
    for (FuzzNetTransport* m : net_.members) ids.push_back(m->LocalPlayerId());
    return ids;
}

}  // namespace fuzz
