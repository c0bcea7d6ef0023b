/*
 * Connects providers inside one process: sessions live in a shared hub, and sending a packet means
 * appending it to the receiver's queue. The hub keeps endpoints and sessions in two vectors and
 * ties them by index, so an endpoint holds its slot number and the slot holds its session's index.
 * Calls lock the hub's mutex, find the session and the caller's member entry, then change both in
 * place. Hosting or joining only adds a member with player id 0; CreatePlayer must follow before
 * that member can send or be sent to. Packets and system notices share the queue, where a due time
 * decides when Receive may hand them out.
 */
#include "platform/dplay/loopback_hub.h"

#include "platform/dplay/provider_registry.h"
#include "platform/os/clock.h"
#include "platform/os/guid.h"

#include <algorithm>

namespace dplay {

// One participant's handle on the hub. It stores no session state of its own, so a change another
// endpoint makes, such as a new host, shows at its next call.
class LoopbackEndpoint final : public Provider {
public:
    LoopbackEndpoint(std::shared_ptr<LoopbackHub> hub, uint32_t index) : hub_(std::move(hub)), index_(index) {}
    ~LoopbackEndpoint() override { Close(); }

    uint32_t Host(const SessionDesc& desc) override;
    uint32_t EnumSessions(const Guid& application, uint32_t, std::vector<SessionDesc>& out) override;
    uint32_t Join(const Guid& instance, const Guid& application, const std::string& password) override;
    uint32_t CreatePlayer(const std::string& name, uint32_t& id) override;
    uint32_t DestroyPlayer(uint32_t id) override;
    uint32_t Players(std::vector<PlayerEntry>& out) override;
    uint32_t Send(uint32_t from, uint32_t to, const uint8_t* data, size_t size, bool guaranteed) override;
    uint32_t MessageCount(uint32_t& count) override;
    uint32_t Receive(Packet& out) override;
    uint32_t GetSessionDesc(SessionDesc& out) override;
    uint32_t SetSessionDesc(const SessionDesc& desc) override;
    uint32_t HostPlayer() override;
    void Close() override { hub_->Leave(index_); }

private:
    LoopbackHub::Member* Self(LoopbackHub::Session& s);

    // Shared ownership keeps the hub, and with it the slot index_ names, in existence for as long
    // as this endpoint does.
    std::shared_ptr<LoopbackHub> hub_;
    uint32_t index_;
};

std::shared_ptr<LoopbackHub> LoopbackHub::Create(const FaultSpec& faults)
{
    return std::shared_ptr<LoopbackHub>(new LoopbackHub(faults));
}

std::unique_ptr<Provider> LoopbackHub::Connect()
{
    std::lock_guard<std::mutex> lock(mutex_);
    endpoints_.emplace_back();
    return std::make_unique<LoopbackEndpoint>(shared_from_this(), static_cast<uint32_t>(endpoints_.size() - 1));
}

void LoopbackHub::Register(const std::string& name)
{
    // The registry's callback holds the hub weakly, so registering doesn't extend its life. Once
    // the last owner has let go, the callback yields a null provider.
    std::weak_ptr<LoopbackHub> weak = shared_from_this();
    RegisterProvider(kLoopbackProviderGuid, name, [weak]() -> std::unique_ptr<Provider> {
        auto hub = weak.lock();
        return hub ? hub->Connect() : nullptr;
    });
}

uint64_t LoopbackHub::BytesSent()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesSent_;
}

// Takes no lock, as do Deliver and Notify: the caller must already hold mutex_. The pointer leads
// into a vector, so it must not be kept past the lock, since another Host call may move the
// sessions.
LoopbackHub::Session* LoopbackHub::SessionOf(uint32_t endpoint)
{
    int s = endpoints_[endpoint].session;
    return s < 0 ? nullptr : &sessions_[static_cast<size_t>(s)];
}

void LoopbackHub::Deliver(uint32_t endpoint, Packet packet, uint32_t due)
{
    Endpoint& e = endpoints_[endpoint];
    if (e.alive) e.queue.push_back({due, std::move(packet)});
}

void LoopbackHub::Notify(uint32_t endpoint, const Notice& notice)
{
    Packet p;
    p.from = kSystemSender;
    p.notice = notice;
    Deliver(endpoint, std::move(p), os::TickCount());
}

// Locks mutex_ itself, so it must be called without it. The slot is reset and its queue emptied
// before any early return, which makes a second call, such as Close followed by the destructor,
// harmless.
void LoopbackHub::Leave(uint32_t endpoint)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Session* s = SessionOf(endpoint);
    Endpoint& e = endpoints_[endpoint];
    e.session = -1;
    e.queue.clear();
    if (!s) return;
    auto it = std::find_if(s->members.begin(), s->members.end(),
                           [&](const Member& m) { return m.endpoint == endpoint; });
    if (it == s->members.end()) return;
    uint32_t gone = it->player;
    s->members.erase(it);
    // A member that never created a player was never announced, so it goes without a notice and
    // can't have been host.
    if (gone == 0) return;
    s->desc.currentPlayers = static_cast<uint32_t>(s->members.size());
    for (const Member& m : s->members) Notify(m.endpoint, {kNoticeDestroyPlayer, gone, 0});
    if (s->host != gone) return;
    s->host = 0;
    // The lowest surviving player id takes over. If host 2 leaves players 3 and 5, both are told
    // that 2 is gone, then 3 alone gets the host notice, queued behind the first. With no player
    // left, host stays 0 and the next CreatePlayer claims it.
    const Member* next = nullptr;
    for (const Member& m : s->members) {
        if (m.player && (!next || m.player < next->player)) next = &m;
    }
    if (!next) return;
    s->host = next->player;
    Notify(next->endpoint, {kNoticeHost, 0, 0});
}

LoopbackHub::Member* LoopbackEndpoint::Self(LoopbackHub::Session& s)
{
    for (LoopbackHub::Member& m : s.members) {
        if (m.endpoint == index_) return &m;
    }
    return nullptr;
}

uint32_t LoopbackEndpoint::Host(const SessionDesc& desc)
{
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    if (hub_->endpoints_[index_].session >= 0) return kAlreadyInitialized;
    LoopbackHub::Session s;
    s.desc = desc;
    // Replaces whatever instance the caller passed, so that Join can tell sessions of the same
    // application apart.
    os::NewGuid(s.desc.instance.data());
    s.members.push_back({index_, 0, {}});
    hub_->sessions_.push_back(std::move(s));
    hub_->endpoints_[index_].session = static_cast<int>(hub_->sessions_.size() - 1);
    return kOk;
}

uint32_t LoopbackEndpoint::EnumSessions(const Guid& application, uint32_t, std::vector<SessionDesc>& out)
{
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    out.clear();
    for (const LoopbackHub::Session& s : hub_->sessions_) {
        // A session whose members have all left stays in the vector, because erasing it would
        // shift the indices that endpoints hold. An empty member list marks it as finished, here
        // and in Join.
        if (s.members.empty() || s.desc.application != application) continue;
        if (s.desc.flags & kSessionJoinDisabled) continue;
        SessionDesc d = s.desc;
        d.password.clear();
        out.push_back(d);
    }
    return kOk;
}

uint32_t LoopbackEndpoint::Join(const Guid& instance, const Guid& application, const std::string& password)
{
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    if (hub_->endpoints_[index_].session >= 0) return kAlreadyInitialized;
    for (size_t i = 0; i < hub_->sessions_.size(); ++i) {
        LoopbackHub::Session& s = hub_->sessions_[i];
        if (s.members.empty() || s.desc.instance != instance || s.desc.application != application) continue;
        if ((s.desc.flags & kSessionJoinDisabled) || s.desc.password != password ||
            s.members.size() >= s.desc.maxPlayers) {
            return kAccessDenied;
        }
        s.members.push_back({index_, 0, {}});
        hub_->endpoints_[index_].session = static_cast<int>(i);
        return kOk;
    }
    return kNoSessions;
}

uint32_t LoopbackEndpoint::CreatePlayer(const std::string& name, uint32_t& id)
{
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    LoopbackHub::Session* s = hub_->SessionOf(index_);
    LoopbackHub::Member* self = s ? Self(*s) : nullptr;
    // An endpoint has at most one player per stay in a session.
    if (!self || self->player) return kCantCreatePlayer;
    // Ids only count up within a session, so the id of a player who left isn't given out again.
    self->player = s->nextId++;
    self->name = name;
    id = self->player;
    if (!s->host) s->host = id;
    s->desc.currentPlayers = static_cast<uint32_t>(s->members.size());
    for (const LoopbackHub::Member& m : s->members) {
        if (m.endpoint != index_ && m.player) hub_->Notify(m.endpoint, {kNoticeCreatePlayer, 0, 0});
    }
    return kOk;
}

uint32_t LoopbackEndpoint::DestroyPlayer(uint32_t id)
{
    // The inner block releases the mutex before Leave takes it again; calling Leave inside would
    // lock a std::mutex twice on one thread.
    uint32_t endpoint = index_;
    {
        std::lock_guard<std::mutex> lock(hub_->mutex_);
        LoopbackHub::Session* s = hub_->SessionOf(index_);
        LoopbackHub::Member* self = s ? Self(*s) : nullptr;
        if (!self || id == 0) return kInvalidPlayer;
        if (self->player != id) {
            // Only the host puts another player out of the session.
            auto it = std::find_if(s->members.begin(), s->members.end(),
                                   [id](const LoopbackHub::Member& m) { return m.player == id; });
            if (s->host != self->player || it == s->members.end()) return kInvalidPlayer;
            endpoint = it->endpoint;
        }
    }
    hub_->Leave(endpoint);
    // Leave told only the remaining members and emptied the removed endpoint's queue, so its own
    // notice has to be queued afterwards or it would be wiped.
    if (endpoint != index_) {
        std::lock_guard<std::mutex> lock(hub_->mutex_);
        hub_->Notify(endpoint, {kNoticeDestroyPlayer, id, 0});
    }
    return kOk;
}

uint32_t LoopbackEndpoint::Players(std::vector<PlayerEntry>& out)
{
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    out.clear();
    LoopbackHub::Session* s = hub_->SessionOf(index_);
    if (!s) return kNoConnection;
    for (const LoopbackHub::Member& m : s->members) {
        if (m.player) out.push_back({m.player, m.name});
    }
    return kOk;
}

uint32_t LoopbackEndpoint::Send(uint32_t from, uint32_t to, const uint8_t* data, size_t size, bool guaranteed)
{
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    LoopbackHub::Session* s = hub_->SessionOf(index_);
    LoopbackHub::Member* self = s ? Self(*s) : nullptr;
    if (!self || !self->player || self->player != from) return kInvalidPlayer;
    if (size == 0 || size > kMaxPacket) return kSendTooBig;
    uint32_t now = os::TickCount();
    for (const LoopbackHub::Member& m : s->members) {
        // The sender gets no copy of its own broadcast. A target id that matches nobody queues
        // nothing, yet the call still returns kOk.
        if (!m.player || m.player == from || (to != kAllPlayers && m.player != to)) continue;
        Packet p;
        p.from = from;
        p.to = m.player;
        p.data.assign(data, data + size);
        // Each time in the list is one delivery: an empty list loses the packet, two entries
        // duplicate it. Guaranteed sends skip the fault injector and are due at once. Bytes are
        // counted per queued copy, so a guaranteed 100-byte broadcast to three other players adds
        // 300.
        std::vector<uint32_t> times =
            guaranteed ? std::vector<uint32_t>{now} : hub_->faults_.Deliveries(from, m.player, now);
        for (uint32_t due : times) {
            hub_->bytesSent_ += size;
            hub_->Deliver(m.endpoint, p, due);
        }
    }
    return kOk;
}

uint32_t LoopbackEndpoint::MessageCount(uint32_t& count)
{
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    uint32_t now = os::TickCount();
    count = 0;
    // Counts only packets already due, the same test Receive applies, so delayed ones stay
    // invisible until their time.
    for (const LoopbackHub::Queued& q : hub_->endpoints_[index_].queue) {
        if (os::Reached(now, q.due)) ++count;
    }
    return kOk;
}

uint32_t LoopbackEndpoint::Receive(Packet& out)
{
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    auto& queue = hub_->endpoints_[index_].queue;
    uint32_t now = os::TickCount();
    // Takes the first due packet in queue order, not the one with the earliest due time. With due
    // times 150 and 120 queued in that order, a call at 130 skips the first and returns the
    // second, which is how a delay reorders packets.
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!os::Reached(now, it->due)) continue;
        out = std::move(it->packet);
        queue.erase(it);
        return kOk;
    }
    return kNoMessages;
}

uint32_t LoopbackEndpoint::GetSessionDesc(SessionDesc& out)
{
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    LoopbackHub::Session* s = hub_->SessionOf(index_);
    if (!s) return kNoConnection;
    out = s->desc;
    LoopbackHub::Member* self = Self(*s);
    if (!self || self->player != s->host) out.password.clear();
    return kOk;
}

uint32_t LoopbackEndpoint::SetSessionDesc(const SessionDesc& desc)
{
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    LoopbackHub::Session* s = hub_->SessionOf(index_);
    LoopbackHub::Member* self = s ? Self(*s) : nullptr;
    if (!self || !self->player || self->player != s->host) return kAccessDenied;
    // Instance and player count belong to the hub and survive the overwrite; a changed instance
    // would make Join miss the session under the id already listed. The other fields, password and
    // flags included, come from the caller.
    Guid instance = s->desc.instance;
    uint32_t current = s->desc.currentPlayers;
    s->desc = desc;
    s->desc.instance = instance;
    s->desc.currentPlayers = current;
    return kOk;
}

uint32_t LoopbackEndpoint::HostPlayer()
{
    std::lock_guard<std::mutex> lock(hub_->mutex_);
    LoopbackHub::Session* s = hub_->SessionOf(index_);
    return s ? s->host : 0;
}

}  // namespace dplay
