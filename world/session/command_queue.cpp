#include "world/session/command_queue.h"

#include "world/session/game_session.h"
#include "sys/byte_io.h"

#include <algorithm>
#include <cstring>

CommandQueue* g_commandQueue = nullptr;

namespace {

void WriteBlock(ByteWriter& w, const Command* list, uint16_t n)
{
    w.U16(n);
    w.Bytes(list, sizeof(Command) * n);
}

// Commands a block holds, clamped to the bytes that are really there.
uint16_t BlockCount(const uint8_t* payload, size_t size)
{
    if (!payload || size < 2) return 0;
    ByteReader r(payload, size);
    size_t n = r.U16();
    return static_cast<uint16_t>(std::min(n, (size - 2) / sizeof(Command)));
}

}  // namespace

void CommandQueue::Reset()
{
    std::memset(&lists_, 0, sizeof lists_);
}

bool CommandQueue::Push(uint8_t player, uint8_t code, uint32_t a0, uint32_t a1, uint32_t a2,
                        uint32_t a3)
{
    if (!g_session || player >= g_session->image.header.playerCount) return false;
    // A departure is the host's to announce, through its merged list only.
    if (code == kCommandPlayerLeft) return false;
    bool network = g_session->image.header.mode == kModeNetwork;
    Command* list = network ? lists_.pending : lists_.main;
    uint16_t count = network ? lists_.pendingCount : lists_.mainCount;
    if (count >= (network ? kPendingCapacity : kMainCapacity)) return false;
    list[count] = Command{player, code, {a0, a1, a2, a3}};
    if (network) {
        lists_.pendingCount = static_cast<uint16_t>(count + 1);
    } else {
        lists_.mainCount = static_cast<uint16_t>(count + 1);
    }
    return true;
}

void CommandQueue::ExecuteAll()
{
    uint16_t n = std::min(lists_.mainCount, kMainCapacity);
    for (uint16_t i = 0; i < n; ++i) {
        if (observer_) observer_->Executed(g_session ? g_session->tick() : 0, lists_.main[i]);
        Execute(lists_.main[i]);
        lists_.main[i].code = kCommandDone;
    }
    lists_.mainCount = 0;
}

void CommandQueue::Save(ByteWriter& out) const
{
    out.U16(lists_.mainCount);
    out.Bytes(lists_.main, sizeof lists_.main);
}

bool CommandQueue::Load(ByteReader& in)
{
    Reset();
    uint16_t count = in.U16();
    uint16_t read = 0;
    while (read < kMainCapacity && in.Record(lists_.main[read])) ++read;
    lists_.mainCount = std::min(count, read);
    return in.ok();
}

std::vector<uint8_t> CommandQueue::PackPending()
{
    ByteWriter w;
    WriteBlock(w, lists_.pending, lists_.pendingCount);
    lists_.pendingCount = 0;
    return w.Take();
}

std::vector<uint8_t> CommandQueue::PackMain() const
{
    ByteWriter w;
    WriteBlock(w, lists_.main, lists_.mainCount);
    return w.Take();
}

void CommandQueue::AppendBlock(const uint8_t* payload, size_t size)
{
    uint16_t n = BlockCount(payload, size);
    uint16_t room = static_cast<uint16_t>(kMainCapacity - lists_.mainCount);
    uint16_t k = std::min(n, room);
    // A damaged block arrives as a null payload: no offset may be taken from it.
    if (k == 0) return;
    std::memcpy(&lists_.main[lists_.mainCount], payload + 2, sizeof(Command) * k);
    lists_.mainCount = static_cast<uint16_t>(lists_.mainCount + k);
}

void CommandQueue::AppendPacket(const uint8_t* payload, size_t size) { AppendBlock(payload, size); }

void CommandQueue::LoadPacket(const uint8_t* payload, size_t size)
{
    lists_.mainCount = 0;
    AppendBlock(payload, size);
}

void CommandQueue::MergePending()
{
    uint16_t room = static_cast<uint16_t>(kMainCapacity - lists_.mainCount);
    uint16_t k = std::min(lists_.pendingCount, room);
    std::memcpy(&lists_.main[lists_.mainCount], lists_.pending, sizeof(Command) * k);
    lists_.mainCount = static_cast<uint16_t>(lists_.mainCount + k);
    lists_.pendingCount = 0;
}
