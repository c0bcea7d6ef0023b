/*
 * Carries a game session over UDP: hosts are found by probe and answer datagrams on a plain
 * socket, and players talk over a full mesh of ENet connections. A joining side calls
 * EnumSessions, Join and CreatePlayer in that order; a hosting side calls Host, then CreatePlayer.
 * Public calls and one background thread share State under its mutex: Loop services ENet, the
 * handlers update members and queue packets, and Receive drains that queue. Calls that need a
 * reply wait on a condition variable that Loop signals on every pass. When the host goes, the
 * lowest surviving id takes over.
 */
#include "platform/dplay/lan_provider.h"

#include "platform/dplay/provider_registry.h"
#include "platform/os/clock.h"
#include "platform/os/guid.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace dplay {

namespace {

// The first byte of every ENet message. The values go over the wire, so both ends must number them
// alike, and a new kind belongs at the end.
enum Kind : uint8_t {
    kJoin = 1,
    kJoinAccept,
    kJoinRefuse,
    kCreate,
    kCreated,
    kMember,
    kHello,
    kHelloOk,
    kData,
    kHostIs,
    kRemove,  // from the host: that player is put out of the session
};

// ENet channel numbers, from which SendTo also picks the packet flags. Hosts and connections are
// opened with two channels to match.
constexpr uint8_t kReliable = 0;
constexpr uint8_t kUnreliable = 1;
// Sizes the ENet host and also caps the member list read from a kCreated message.
constexpr size_t kMaxPeers = 16;
constexpr uint32_t kDefaultEnumMs = 300;
// The limit of one wait. Join and CreatePlayer each wait up to twice, so either can block for
// about six seconds.
constexpr auto kReplyWait = std::chrono::milliseconds(3000);
constexpr char kProbeMagic[4] = {'H', 'M', 'Q', '1'};
constexpr char kAnswerMagic[4] = {'H', 'M', 'A', '1'};

// Little-endian building and bounded reading of our own control messages.
class Out {
public:
    explicit Out(uint8_t kind) { bytes.push_back(kind); }
    Out& U16(uint16_t v)
    {
        // The low byte goes first: 0x1234 is written as 34 12.
        for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Out& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Out& U64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Out& Raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    // Writes a 16-bit length and then the bytes. A 300-byte string goes out as length 255 with its
    // first 255 bytes, so the length agrees with what follows.
    Out& Text(const std::string& s)
    {
        U16(static_cast<uint16_t>(std::min<size_t>(s.size(), 255)));
        return Raw(s.data(), std::min<size_t>(s.size(), 255));
    }
    std::vector<uint8_t> bytes;
};

// Failure is sticky: after the first short read every later read gives zero or an empty string.
// Callers can thus read a whole message and test ok() once, before they use the values. The bytes
// are not owned and must outlive the reader.
class In {
public:
    In(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool ok() const { return ok_; }
    uint64_t Uint(int width)
    {
        if (!Need(static_cast<size_t>(width))) return 0;
        uint64_t v = 0;
        // Undoes the low-byte-first order of Out: bytes 34 12 with width 2 give 0x1234.
        for (int i = 0; i < width; ++i) v |= static_cast<uint64_t>(p_[pos_ + static_cast<size_t>(i)]) << (8 * i);
        pos_ += static_cast<size_t>(width);
        return v;
    }
    uint16_t U16() { return static_cast<uint16_t>(Uint(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Uint(4)); }
    uint64_t U64() { return Uint(8); }
    void Raw(void* out, size_t n)
    {
        if (!Need(n)) {
            // The target is filled even on failure, so no caller sees uninitialised bytes.
            std::memset(out, 0, n);
            return;
        }
        std::memcpy(out, p_ + pos_, n);
        pos_ += n;
    }
    std::string Text()
    {
        size_t n = U16();
        if (!Need(n)) return {};
        std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
        pos_ += n;
        return s;
    }
    const uint8_t* rest() const { return p_ + pos_; }
    size_t remaining() const { return n_ - pos_; }

private:
    bool Need(size_t n)
    {
        // Compares against what is left instead of adding n to pos_, which could overflow. pos_
        // never passes n_, so the subtraction cannot wrap.
        if (!ok_ || n > n_ - pos_) ok_ = false;
        return ok_;
    }
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Loopback, private and link-local senders only: discovery never answers the wide network.
bool IsLocalNetwork(uint32_t hostOrder)
{
    uint8_t a = static_cast<uint8_t>(hostOrder >> 24);
    uint8_t b = static_cast<uint8_t>(hostOrder >> 16);
    // The mask keeps the upper four bits of the second octet, so 172 matches with 16 to 31: 20 &
    // 0xF0 is 16, while 32 & 0xF0 is 32.
    return a == 127 || a == 10 || (a == 172 && (b & 0xF0) == 16) || (a == 192 && b == 168) ||
           (a == 169 && b == 254);
}

// Takes numeric IPv4 text only. Host names are not looked up, so the call does not wait on a name
// server.
bool ResolveIp(const std::string& text, uint32_t& networkOrder)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    networkOrder = a.s_addr;
    return true;
}

void InitEnetOnce()
{
    // ENet's setup is global to the process, while several providers may exist. The cleanup is
    // registered only when the setup succeeded.
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() == 0) std::atexit(enet_deinitialize);
    });
}

uint32_t EnvNumber(const char* name, uint32_t fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    unsigned long n = std::strtoul(v, &end, 10);
    // Trailing text or a number above 32 bits gives the fallback, as an unset or empty variable
    // does.
    return (*end || n > 0xFFFFFFFFul) ? fallback : static_cast<uint32_t>(n);
}

}  // namespace

// `out.port` is also an input: it is the port used when the text names none. `out` is written only
// on success.
bool ParseLanEndpoint(const std::string& text, LanEndpoint& out)
{
    LanEndpoint e;
    // Splits at the last colon; what stands before it must be a numeric address.
    size_t colon = text.rfind(':');
    e.address = colon == std::string::npos ? text : text.substr(0, colon);
    uint32_t ip = 0;
    if (!ResolveIp(e.address, ip)) return false;
    if (colon != std::string::npos) {
        std::string port = text.substr(colon + 1);
        char* end = nullptr;
        unsigned long p = std::strtoul(port.c_str(), &end, 10);
        if (port.empty() || *end || p > 65535) return false;
        e.port = static_cast<uint16_t>(p);
    } else {
        e.port = out.port;
    }
    out = e;
    return true;
}

LanOptions LanOptions::FromEnvironment() { return FromEnvironment(LanOptions{}); }

// A variable that is set wins over the given default. Probes from the environment are added to
// those already in the defaults.
LanOptions LanOptions::FromEnvironment(const LanOptions& defaults)
{
    LanOptions o = defaults;
    o.discoveryPort = static_cast<uint16_t>(EnvNumber("HEARTHMOOR_LAN_DISCOVERY_PORT", o.discoveryPort));
    o.timeoutMs = EnvNumber("HEARTHMOOR_LAN_TIMEOUT_MS", o.timeoutMs);
    o.meshPort = static_cast<uint16_t>(EnvNumber("HEARTHMOOR_LAN_PORT", o.meshPort));
    if (const char* probes = std::getenv("HEARTHMOOR_LAN_PROBE")) {
        std::stringstream list(probes);
        std::string item;
        while (std::getline(list, item, ',')) {
            LanEndpoint e;
            // Set beforehand because ParseLanEndpoint falls back to it when an item has no port.
            // Items that do not parse are skipped.
            e.port = o.discoveryPort;
            if (ParseLanEndpoint(item, e)) o.probes.push_back(e);
        }
    }
    if (const char* faults = std::getenv("HEARTHMOOR_DPLAY_FAULTS")) {
        std::string error;
        // After an error o.faults still holds the default, as ParseFaultSpec writes its result
        // only on success.
        if (!ParseFaultSpec(faults, o.faults, error)) std::fprintf(stderr, "hearthmoor: %s\n", error.c_str());
    }
    return o;
}

// Everything the public calls and the background thread share. The mutex guards it, and ENet is
// also used only under that mutex or, in Shutdown, after the thread has ended.
struct LanProvider::State {
    struct Member {
        std::string name;
        uint32_t ip = 0;  // network order, as the host saw it
        uint16_t port = 0;
        // Null for this side's own player, and for an announced newcomer until its kHello arrives.
        ENetPeer* peer = nullptr;
    };
    // One answer to EnumSessions, kept with the address that Join will connect to.
    struct Found {
        SessionDesc desc;
        ENetAddress address{};
    };
    // Addressed by player id and not by connection, so a packet whose target left before `due` is
    // dropped by SendToMember.
    struct Delayed {
        uint32_t due;
        uint32_t to;
        std::vector<uint8_t> bytes;
    };
    // kJoining lasts only while Join waits. kHosting is reached through Host, or through OnGone
    // when this member takes over.
    enum class Role { kNone, kHosting, kJoining, kJoined };

    explicit State(const LanOptions& o) : options(o), faults(o.faults) {}

    LanOptions options;
    FaultInjector faults;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    // Atomic because Loop tests it outside the mutex.
    std::atomic<bool> running{false};

    ENetHost* host = nullptr;
    int discovery = -1;
    // The port really bound, which matters when the configured one is 0.
    uint16_t discoveryPort = 0;
    Role role = Role::kNone;
    SessionDesc desc;
    // Drawn in Host, given to joiners in kJoinAccept and shown by them in kHello when they connect
    // to other members.
    uint64_t secret = 0;
    // 0 until this side has made its player; Send and CreatePlayer depend on that.
    uint32_t self = 0;
    uint32_t hostId = 0;
    uint32_t nextId = kFirstPlayerId;
    std::map<uint32_t, Member> members;     // every player, this one included
    std::map<ENetPeer*, uint32_t> peerIds;  // 0 until the peer is known
    // The connection Join made to the host; cleared when that link goes.
    ENetPeer* hostPeer = nullptr;
    // kOk means that no refusal has come, so a refusal must never be stored as kOk.
    uint32_t refused = kOk;
    bool accepted = false;
    bool created = false;
    std::vector<Found> found;
    // Holds messages and system notices together, in the order in which they were queued.
    std::deque<Packet> incoming;
    std::deque<Delayed> delayed;

    // All below run with the mutex held.
    // The hosting side binds the configured mesh port; a joining side any free one.
    bool MakeHost(uint16_t port);
    void StartThread();
    // Locks the mutex itself on each pass, so it must not be called with the mutex held.
    void Loop();
    void Handle(const ENetEvent& ev);
    void OnPacket(ENetPeer* peer, const uint8_t* data, size_t size);
    void OnHostControl(ENetPeer* peer, Kind kind, In& in);
    void OnMemberControl(ENetPeer* peer, Kind kind, In& in);
    void OnGone(ENetPeer* peer);
    void Notify(uint32_t type, uint32_t id1 = 0);
    void SendTo(ENetPeer* peer, const std::vector<uint8_t>& bytes, uint8_t channel);
    void SendToMember(uint32_t id, const std::vector<uint8_t>& bytes, uint8_t channel);
    void FlushDelayed();
    void PollDiscovery();
    ENetPeer* Connect(uint32_t ip, uint16_t port);
    // Also takes the mutex itself, and lets it go while it joins the thread.
    void Shutdown(bool announce);
};

// A notice travels as a packet from kSystemSender, so the program receives it in sequence with the
// player messages around it.
void LanProvider::State::Notify(uint32_t type, uint32_t id1)
{
    Packet p;
    p.from = kSystemSender;
    p.notice = {type, id1, 0};
    incoming.push_back(std::move(p));
}

bool LanProvider::State::MakeHost(uint16_t port)
{
    // An existing host is kept whatever port is asked for. A failed Join leaves one behind, and
    // the next attempt uses it again.
    if (host) return true;
    InitEnetOnce();
    ENetAddress a{};
    if (enet_address_set_host_ip(&a, options.bindAddress.c_str()) != 0) return false;
    a.port = port;
    // Two channels, and no limit on bandwidth in either direction.
    host = enet_host_create(&a, kMaxPeers, 2, 0, 0);
    if (!host) return false;
    // Reads back the bound address, since port 0 lets the system choose. Discovery answers and
    // MeshPort need the real number.
    enet_socket_get_address(host->socket, &host->address);
    StartThread();
    return true;
}

void LanProvider::State::StartThread()
{
    // One thread per State. The callers of MakeHost hold the mutex, so the new thread's first pass
    // waits until they release it or start to wait.
    if (running) return;
    running = true;
    thread = std::thread([this] { Loop(); });
}

// Each pass handles all waiting ENet events, sends the delayed packets that are due, and answers
// probes. Then it wakes the waiting calls so that they test their conditions again.
void LanProvider::State::Loop()
{
    while (running) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (host) {
                ENetEvent ev;
                while (host && enet_host_service(host, &ev, 0) > 0) Handle(ev);
                FlushDelayed();
                // Sends out at once what the handlers and FlushDelayed have queued.
                if (host) enet_host_flush(host);
            }
            PollDiscovery();
        }
        changed.notify_all();
        // Sleeps without the mutex, which gives the public calls their chance to take it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LanProvider::State::Handle(const ENetEvent& ev)
{
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
        // The first argument, 0, keeps ENet's default retry limit. With minimum and maximum equal,
        // a peer that stops acknowledging is dropped after about timeoutMs.
        enet_peer_timeout(ev.peer, 0, options.timeoutMs, options.timeoutMs);
        // A connection is unknown at first. Links dialled after kCreated already have an entry,
        // which must stay.
        if (!peerIds.count(ev.peer)) peerIds[ev.peer] = 0;
        // A connection this member made into the mesh presents the session secret.
        for (const auto& [id, m] : members) {
            // Only a link this side dialled is already stored in a member. The host is left out
            // because kCreated has already identified that link.
            if (m.peer == ev.peer && ev.peer != hostPeer && self) {
                SendTo(ev.peer, Out(kHello).U64(secret).U32(self).bytes, kReliable);
            }
        }
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        OnPacket(ev.peer, ev.packet->data, ev.packet->dataLength);
        // ENet hands the packet to the receiver, who must free it. OnPacket therefore copies
        // whatever it keeps.
        enet_packet_destroy(ev.packet);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        OnGone(ev.peer);
        break;
    default:
        break;
    }
}

void LanProvider::State::SendTo(ENetPeer* peer, const std::vector<uint8_t>& bytes, uint8_t channel)
{
    if (!peer || bytes.empty()) return;
    // Unsequenced packets may be lost or overtake one another, and none is held back for an
    // earlier one.
    uint32_t flags = channel == kReliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    // ENet takes the packet over only when the send succeeds; otherwise it is still ours to free.
    if (packet && enet_peer_send(peer, channel, packet) != 0) enet_packet_destroy(packet);
}

void LanProvider::State::SendToMember(uint32_t id, const std::vector<uint8_t>& bytes, uint8_t channel)
{
    auto it = members.find(id);
    if (it != members.end()) SendTo(it->second.peer, bytes, channel);
}

void LanProvider::State::FlushDelayed()
{
    uint32_t now = os::TickCount();
    for (auto it = delayed.begin(); it != delayed.end();) {
        // The queue is in order of sending, not of due time, so every entry is tested: one due at
        // 1050 may stand behind one due at 1200.
        if (os::Reached(now, it->due)) {
            SendToMember(it->to, it->bytes, kUnreliable);
            it = delayed.erase(it);
        } else {
            ++it;
        }
    }
}

void LanProvider::State::OnPacket(ENetPeer* peer, const uint8_t* data, size_t size)
{
    // Needed before the kind byte is read and before size - 1, which would wrap for zero.
    if (size == 0) return;
    In in(data + 1, size - 1);
    Kind kind = static_cast<Kind>(data[0]);
    if (kind == kData) {
        auto known = peerIds.find(peer);
        uint32_t from = known == peerIds.end() ? 0 : known->second;
        in.U32();  // the claimed sender; the connection says who it is
        // Empty and oversized packets are dropped, as are those of a connection not yet known.
        if (!from || !in.ok() || in.remaining() == 0 || in.remaining() > kMaxPacket) return;
        Packet p;
        p.from = from;
        p.to = self;
        p.data.assign(in.rest(), in.rest() + in.remaining());
        incoming.push_back(std::move(p));
        return;
    }
    // Joining and player creation are answered only by the hosting side; OnHostControl passes the
    // other kinds on to OnMemberControl.
    if (role == Role::kHosting) {
        OnHostControl(peer, kind, in);
    } else {
        OnMemberControl(peer, kind, in);
    }
}

void LanProvider::State::OnHostControl(ENetPeer* peer, Kind kind, In& in)
{
    if (kind == kJoin) {
        std::string password = in.Text();
        Guid application{}, instance{};
        in.Raw(application.data(), 16);
        in.Raw(instance.data(), 16);
        uint32_t result = kOk;
        size_t joined = members.size();
        // Other connections without a player hold a place too. With maxPlayers 4, three members
        // and one such connection make 4, so this join is refused. The asking peer itself is not
        // counted.
        for (const auto& [p, id] : peerIds) joined += (id == 0 && p != peer) ? 1 : 0;
        // A message cut short, or one for another application or session, gets kNoSessions.
        // Joining disabled, a wrong password and a full session all get kAccessDenied.
        if (!in.ok() || application != desc.application || instance != desc.instance) result = kNoSessions;
        else if ((desc.flags & kSessionJoinDisabled) || password != desc.password || joined >= desc.maxPlayers)
            result = kAccessDenied;
        if (result != kOk) {
            SendTo(peer, Out(kJoinRefuse).U32(result).bytes, kReliable);
            return;
        }
        SessionDesc shown = desc;
        // Accepting makes no player yet. The peer keeps id 0 until its kCreate is handled. The
        // field order must match the reads under kJoinAccept.
        SendTo(peer,
               Out(kJoinAccept).U64(secret).U32(hostId).U32(shown.flags).U32(shown.maxPlayers).Text(shown.name).bytes,
               kReliable);
        return;
    }
    if (kind == kCreate) {
        std::string name = in.Text();
        // One player per connection: a further kCreate gets no reply.
        if (!in.ok() || peerIds[peer] != 0) return;
        uint32_t id = nextId++;
        // Stores the address as the host sees it. Other members dial it, or compare it with the
        // source of a kHello.
        Member m{name, peer->address.host, peer->address.port, peer};
        // Built before the newcomer enters the map, so the list holds only the players it has to
        // link to, the host included.
        Out created(kCreated);
        created.U32(id).U32(hostId).U32(static_cast<uint32_t>(members.size()));
        for (const auto& [mid, other] : members) created.U32(mid).Text(other.name).U32(other.ip).U16(other.port);
        Out added(kMember);
        added.U32(id).Text(name).U32(m.ip).U16(m.port);
        // Queued ahead of kCreated, because a member that does not know the new id turns its
        // kHello away.
        for (const auto& [mid, other] : members) {
            if (mid != self) SendTo(other.peer, added.bytes, kReliable);
        }
        members[id] = m;
        peerIds[peer] = id;
        desc.currentPlayers = static_cast<uint32_t>(members.size());
        SendTo(peer, created.bytes, kReliable);
        Notify(kNoticeCreatePlayer);
        return;
    }
    OnMemberControl(peer, kind, in);
}

void LanProvider::State::OnMemberControl(ENetPeer* peer, Kind kind, In& in)
{
    switch (kind) {
    case kJoinAccept:
        // Replies to a join count only on the connection that Join opened.
        if (peer != hostPeer) return;
        secret = in.U64();
        hostId = in.U32();
        desc.flags = in.U32();
        desc.maxPlayers = in.U32();
        desc.name = in.Text();
        // Join waits for this flag, so it is set only when the whole message could be read.
        accepted = in.ok();
        break;
    case kJoinRefuse:
        if (peer != hostPeer) return;
        refused = in.U32();
        // A refusal carrying kOk would look like no reply, and Join would wait until its time ran
        // out.
        if (refused == kOk) refused = kAccessDenied;
        break;
    case kCreated: {
        if (peer != hostPeer) return;
        uint32_t id = in.U32();
        uint32_t hostPlayer = in.U32();
        uint32_t n = in.U32();
        std::map<uint32_t, Member> list;
        // The count comes from the wire, so the loop also stops after kMaxPeers entries or at the
        // first short read.
        for (uint32_t i = 0; i < n && i < kMaxPeers && in.ok(); ++i) {
            uint32_t mid = in.U32();
            Member m;
            m.name = in.Text();
            m.ip = in.U32();
            m.port = in.U16();
            list[mid] = m;
        }
        // Nothing has been stored yet, so an incomplete list or one without the host leaves the
        // state as it was.
        if (!in.ok() || !list.count(hostPlayer)) return;
        self = id;
        hostId = hostPlayer;
        members = list;
        // The host is reached over the connection that already exists, and it is known from here
        // on without a kHello.
        members[hostId].peer = hostPeer;
        peerIds[hostPeer] = hostId;
        // Has no name yet; CreatePlayer fills it in after its wait.
        members[self] = Member{};
        for (auto& [mid, m] : members) {
            if (mid == self || mid == hostId) continue;
            // The newcomer dials all older members while they wait for its call, so each pair gets
            // one link. The id stays 0 until kHelloOk confirms it.
            m.peer = Connect(m.ip, m.port);
            if (m.peer) peerIds[m.peer] = 0;
        }
        created = true;
        break;
    }
    case kMember: {
        auto hostMember = members.find(hostId);
        // Takes announcements only from the current host, and only once this side has a player and
        // with it a member list.
        if (hostMember == members.end() || peer != hostMember->second.peer || !self) return;
        uint32_t id = in.U32();
        Member m;
        m.name = in.Text();
        m.ip = in.U32();
        m.port = in.U16();
        if (in.ok() && !members.count(id)) {
            // Stored without a connection; the newcomer dials in and kHello completes the entry.
            members[id] = m;
            Notify(kNoticeCreatePlayer);
        }
        break;
    }
    case kHello: {
        uint64_t key = in.U64();
        uint32_t id = in.U32();
        auto it = members.find(id);
        // Only a member the host announced, from the address it registered, with the secret.
        bool good = in.ok() && key == secret && it != members.end() && id != self && !it->second.peer &&
                    it->second.ip == peer->address.host && it->second.port == peer->address.port;
        if (!good) {
            // disconnect_now raises no event on this side, so OnGone will not run and the entry is
            // erased here.
            enet_peer_disconnect_now(peer, 0);
            peerIds.erase(peer);
            return;
        }
        it->second.peer = peer;
        peerIds[peer] = id;
        // Tells the caller who answered. Until it has this, it drops data arriving on the link as
        // coming from an unknown sender.
        SendTo(peer, Out(kHelloOk).U32(self).bytes, kReliable);
        break;
    }
    case kHelloOk: {
        uint32_t id = in.U32();
        auto it = members.find(id);
        // The id counts only if that member's stored connection is the one the message came by.
        if (in.ok() && it != members.end() && it->second.peer == peer) peerIds[peer] = id;
        break;
    }
    case kHostIs: {
        uint32_t id = in.U32();
        auto known = peerIds.find(peer);
        // A member can name only itself as host, on a link already known to be its own.
        if (in.ok() && known != peerIds.end() && known->second == id && members.count(id)) hostId = id;
        break;
    }
    case kRemove: {
        uint32_t id = in.U32();
        auto known = peerIds.find(peer);
        // Only the current host may remove a player.
        if (!in.ok() || known == peerIds.end() || known->second != hostId || !members.count(id)) return;
        if (id != self) {
            // The link closes after its queued packets have gone out. The member is erased, and
            // the notice raised, when OnGone sees the disconnection.
            if (ENetPeer* gone = members[id].peer) enet_peer_disconnect_later(gone, 0);
            return;
        }
        for (const auto& [mid, m] : members)
            if (mid != self && m.peer) enet_peer_disconnect_later(m.peer, 0);
        // Cleared before the disconnections arrive, so that OnGone finds no member and raises no
        // further notices. The program gets one notice, with its own id.
        members.clear();
        role = Role::kNone;
        Notify(kNoticeDestroyPlayer, self);
        break;
    }
    default:
        break;
    }
}

// Runs for a departure as well as a timeout. It forgets the connection first, then the member, and
// last chooses a new host if the old one has gone.
void LanProvider::State::OnGone(ENetPeer* peer)
{
    auto known = peerIds.find(peer);
    uint32_t id = known == peerIds.end() ? 0 : known->second;
    peerIds.erase(peer);
    if (peer == hostPeer) hostPeer = nullptr;
    // A link that never got an id, or whose member is already gone, leaves without a notice.
    if (!id || !members.count(id)) return;
    members.erase(id);
    desc.currentPlayers = static_cast<uint32_t>(members.size());
    Notify(kNoticeDestroyPlayer, id);
    if (id != hostId || members.empty()) return;
    // Every survivor applies the same rule to its own list, so no vote is needed: of 3, 5 and 8,
    // when 3 was host and leaves, 5 takes over.
    uint32_t next = members.begin()->first;  // the lowest surviving id
    hostId = next;
    if (next != self) return;
    role = Role::kHosting;
    // A joined member has not counted the ids given out, so it continues above the highest it
    // knows: with 5 and 8 left, the next is at least 9.
    nextId = std::max(nextId, members.rbegin()->first + 1);
    // The others learn of the new host before any message of it as host can reach them.
    for (const auto& [mid, m] : members) {
        if (mid != self) SendTo(m.peer, Out(kHostIs).U32(self).bytes, kReliable);
    }
    if (host) enet_host_flush(host);
    Notify(kNoticeHost);
}

// Only starts the connection; Loop completes it later and Handle sees the event. `ip` is in
// network order, as ENet keeps it.
ENetPeer* LanProvider::State::Connect(uint32_t ip, uint16_t port)
{
    if (!host) return nullptr;
    ENetAddress a{};
    a.host = ip;
    a.port = port;
    ENetPeer* peer = enet_host_connect(host, &a, 2, 0);
    if (peer) enet_peer_timeout(peer, 0, options.timeoutMs, options.timeoutMs);
    return peer;
}

void LanProvider::State::PollDiscovery()
{
    if (discovery < 0 || role != Role::kHosting) return;
    for (;;) {
        uint8_t buffer[64];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = recvfrom(discovery, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // The socket does not block, so an empty queue ends the loop here.
        if (n < 0) return;
        // A probe is exactly 20 bytes: a 4-byte magic and the 16-byte application id.
        if (n != 20 || std::memcmp(buffer, kProbeMagic, 4) != 0) continue;
        if (!IsLocalNetwork(ntohl(from.sin_addr.s_addr))) continue;
        Guid application{};
        std::memcpy(application.data(), buffer + 4, 16);
        // Another game's probe, or one that comes while joining is disabled, gets no answer, so
        // the session does not appear in that search.
        if (application != desc.application || (desc.flags & kSessionJoinDisabled)) continue;
        // Name, instance, flags, players and port; never the password.
        Out answer(0);
        // Out starts with a kind byte, which answers do not have; they begin with their magic.
        answer.bytes.clear();
        // EnumSessions reads these fields in the same order, so the two must change together.
        answer.Raw(kAnswerMagic, 4)
            .Raw(desc.instance.data(), 16)
            .Raw(desc.application.data(), 16)
            .U32(desc.flags)
            .U32(static_cast<uint32_t>(members.size()))
            .U32(desc.maxPlayers)
            .U16(host ? host->address.port : 0)
            .Text(desc.name);
        sendto(discovery, answer.bytes.data(), answer.bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from),
               length);
    }
}

void LanProvider::State::Shutdown(bool announce)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Without the announcement the other members notice the loss only when their timeout runs out.
    if (host && announce) {
        for (auto& [peer, id] : peerIds) enet_peer_disconnect(peer, 0);
        enet_host_flush(host);
        // A short grace lets the others hear of the departure at once.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        // The mutex stays held here, so Loop cannot service the same ENet host at the same time.
        while (!peerIds.empty() && std::chrono::steady_clock::now() < until) {
            ENetEvent ev;
            int r = enet_host_service(host, &ev, 5);
            if (r <= 0) continue;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) peerIds.erase(ev.peer);
            // Late messages are thrown away, but their packets must still be freed.
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        }
    }
    running = false;
    // Loop needs the mutex to finish its pass; joining with it held would never end.
    lock.unlock();
    if (thread.joinable()) thread.join();
    lock.lock();
    // Destroyed only after the thread has ended. This also frees the peers, so the maps and
    // pointers that name them are cleared below.
    if (host) enet_host_destroy(host);
    host = nullptr;
    if (discovery >= 0) close(discovery);
    discovery = -1;
    peerIds.clear();
    members.clear();
    hostPeer = nullptr;
    role = Role::kNone;
    self = hostId = 0;
}

LanProvider::LanProvider(const LanOptions& options) : state_(std::make_unique<State>(options)) {}

LanProvider::~LanProvider() { Close(); }

// Opens the discovery socket and the ENet host, then draws the session's instance id and secret.
// It makes no player; CreatePlayer does that.
uint32_t LanProvider::Host(const SessionDesc& desc)
{
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.role != State::Role::kNone) return kAlreadyInitialized;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return kCantCreateSession;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(s.options.discoveryPort);
    uint32_t ip = 0;
    bool resolved = ResolveIp(s.options.bindAddress, ip);
    a.sin_addr.s_addr = ip;
    if (!resolved || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return kCantCreateSession;
    }
    // PollDiscovery runs under the mutex and reads until nothing is left, so a blocking socket
    // would stop every other call.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    s.discovery = fd;
    s.discoveryPort = ntohs(a.sin_port);
    if (!s.MakeHost(s.options.meshPort)) {
        // Closes the socket again, so a failed call leaves no discovery behind and Host can be
        // tried anew.
        close(fd);
        s.discovery = -1;
        return kCantCreateSession;
    }
    s.desc = desc;
    // Replaces the instance the caller passed, so each hosted session has its own.
    os::NewGuid(s.desc.instance.data());
    uint8_t key[16];
    os::NewGuid(key);
    // Uses 8 of the 16 generated bytes, the size of the secret.
    std::memcpy(&s.secret, key, sizeof s.secret);
    s.role = State::Role::kHosting;
    return kOk;
}

// Blocks the caller for the whole time, even after answers have come. It works on its own socket
// and takes the mutex only to store the list.
uint32_t LanProvider::EnumSessions(const Guid& application, uint32_t timeoutMs, std::vector<SessionDesc>& out)
{
    State& s = *state_;
    out.clear();
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return kGeneric;
    int yes = 1;
    // Sending to the broadcast address fails without this option.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
    std::vector<LanEndpoint> probes = s.options.probes;
    if (probes.empty()) probes.push_back({"255.255.255.255", s.options.discoveryPort});
    uint8_t probe[20];
    std::memcpy(probe, kProbeMagic, 4);
    std::memcpy(probe + 4, application.data(), 16);
    for (const LanEndpoint& e : probes) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(e.port);
        uint32_t ip = 0;
        if (!ResolveIp(e.address, ip)) continue;
        to.sin_addr.s_addr = ip;
        sendto(fd, probe, sizeof probe, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    std::vector<State::Found> found;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs ? timeoutMs : kDefaultEnumMs);
    while (std::chrono::steady_clock::now() < until) {
        // A short receive timeout brings the loop back to test its deadline about every 10 ms when
        // nothing arrives.
        timeval tv{0, 10000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        uint8_t buffer[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // n is -1 after a timeout, and the length test also guards the comparison that follows.
        if (n < 4 || std::memcmp(buffer, kAnswerMagic, 4) != 0) continue;
        In in(buffer + 4, static_cast<size_t>(n) - 4);
        State::Found f;
        in.Raw(f.desc.instance.data(), 16);
        in.Raw(f.desc.application.data(), 16);
        f.desc.flags = in.U32();
        f.desc.currentPlayers = in.U32();
        f.desc.maxPlayers = in.U32();
        f.address.port = in.U16();
        f.desc.name = in.Text();
        // The address is the sender's, but the port comes from the message, since the mesh and
        // discovery use different sockets.
        f.address.host = from.sin_addr.s_addr;
        if (!in.ok() || f.desc.application != application) continue;
        // A host reached by several probes answers each one; its instance id keeps it to one
        // entry.
        bool seen = std::any_of(found.begin(), found.end(),
                                [&](const State::Found& g) { return g.desc.instance == f.desc.instance; });
        if (!seen) found.push_back(f);
    }
    close(fd);
    std::lock_guard<std::mutex> lock(s.mutex);
    // Replaces the earlier list. Join can only reach sessions from the latest search.
    s.found = found;
    for (const State::Found& f : found) out.push_back(f.desc);
    return kOk;
}

uint32_t LanProvider::Join(const Guid& instance, const Guid& application, const std::string& password)
{
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.role != State::Role::kNone) return kAlreadyInitialized;
    auto it = std::find_if(s.found.begin(), s.found.end(), [&](const State::Found& f) { return f.desc.instance == instance; });
    if (it == s.found.end() || it->desc.application != application) return kNoSessions;
    // Port 0 takes any free one, so a joining side can run beside a host on one machine.
    if (!s.MakeHost(0)) return kNoConnection;
    s.role = State::Role::kJoining;
    s.desc = it->desc;
    s.accepted = false;
    s.refused = kOk;
    s.hostPeer = s.Connect(it->address.host, it->address.port);
    // Waiting releases the mutex, which Loop needs to bring the connection up.
    bool connected = s.changed.wait_for(lock, kReplyWait, [&] {
        return s.hostPeer && s.hostPeer->state == ENET_PEER_STATE_CONNECTED;
    });
    if (connected) {
        s.SendTo(s.hostPeer, Out(kJoin).Text(password).Raw(application.data(), 16).Raw(instance.data(), 16).bytes, kReliable);
        // Ends on acceptance, on refusal, or when OnGone clears hostPeer because the link broke.
        s.changed.wait_for(lock, kReplyWait, [&] { return s.accepted || s.refused != kOk || !s.hostPeer; });
    }
    if (!s.accepted) {
        // The host's own reason is passed on; silence or a lost link becomes kNoConnection.
        uint32_t result = s.refused != kOk ? s.refused : kNoConnection;
        if (s.hostPeer) enet_peer_disconnect_now(s.hostPeer, 0);
        // disconnect_now raises no event, so the entry is removed by hand. The ENet host stays for
        // the next attempt.
        s.peerIds.erase(s.hostPeer);
        s.hostPeer = nullptr;
        s.role = State::Role::kNone;
        return result;
    }
    s.role = State::Role::kJoined;
    return kOk;
}

uint32_t LanProvider::CreatePlayer(const std::string& name, uint32_t& id)
{
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    // One player per provider.
    if (s.self) return kCantCreatePlayer;
    // The hosting side numbers its own player and asks nobody, so this path does not wait.
    if (s.role == State::Role::kHosting) {
        s.self = s.nextId++;
        s.hostId = s.self;
        State::Member m;
        m.name = name;
        s.members[s.self] = m;
        s.desc.currentPlayers = 1;
        id = s.self;
        return kOk;
    }
    if (s.role != State::Role::kJoined || !s.hostPeer) return kCantCreatePlayer;
    // Cleared before the request, so the wait below cannot end on an earlier reply.
    s.created = false;
    s.SendTo(s.hostPeer, Out(kCreate).Text(name).bytes, kReliable);
    if (!s.changed.wait_for(lock, kReplyWait, [&] { return s.created; })) return kCantCreatePlayer;
    s.members[s.self].name = name;
    // Guaranteed sends must reach everybody, so the mesh stands before the player is made.
    s.changed.wait_for(lock, kReplyWait, [&] {
        for (const auto& [mid, m] : s.members) {
            if (mid == s.self) continue;
            // A link is ready when its entry holds the member's id: kCreated sets it for the host,
            // kHelloOk for the others. An entry of 0 is still being set up.
            auto known = s.peerIds.find(m.peer);
            if (!m.peer || known == s.peerIds.end() || known->second != mid) return false;
        }
        return true;
    });
    id = s.self;
    return kOk;
}

uint32_t LanProvider::DestroyPlayer(uint32_t id)
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        State& s = *state_;
        if (!id) return kInvalidPlayer;
        if (id != s.self) {
            // The host puts a member out: everyone drops the connection to it, the member itself
            // leaves the session; the disconnections give the usual DESTROYPLAYER.
            auto it = s.members.find(id);
            if (s.role != State::Role::kHosting || it == s.members.end()) return kInvalidPlayer;
            for (const auto& [mid, m] : s.members)
                if (mid != s.self && m.peer) s.SendTo(m.peer, Out(kRemove).U32(id).bytes, kReliable);
            // Closes after the queued kRemove has been delivered, so the member learns why it
            // loses its links.
            if (it->second.peer) enet_peer_disconnect_later(it->second.peer, 0);
            if (s.host) enet_host_flush(s.host);
            return kOk;
        }
    }
    // Outside the block above because Shutdown locks the same mutex, which is not recursive.
    Close();
    return kOk;
}

uint32_t LanProvider::Players(std::vector<PlayerEntry>& out)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    out.clear();
    if (state_->role == State::Role::kNone) return kNoConnection;
    for (const auto& [id, m] : state_->members) out.push_back({id, m.name});
    return kOk;
}

uint32_t LanProvider::Send(uint32_t from, uint32_t to, const uint8_t* data, size_t size, bool guaranteed)
{
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only this side's own player can send, and not before CreatePlayer has made it.
    if (!s.self || from != s.self) return kInvalidPlayer;
    if (size == 0 || size > kMaxPacket) return kSendTooBig;
    // A kind byte and the sender's id come first, so 100 bytes of data make a 105-byte message.
    std::vector<uint8_t> bytes = Out(kData).U32(from).Raw(data, size).bytes;
    uint32_t now = os::TickCount();
    for (const auto& [id, m] : s.members) {
        if (id == s.self || (to != kAllPlayers && id != to)) continue;
        // Guaranteed messages skip the fault injector.
        if (guaranteed) {
            s.SendTo(m.peer, bytes, kReliable);
            continue;
        }
        // No times means the packet is lost, two mean it is sent twice. Sent at 1000 with a delay
        // of 50, it is queued as due at 1050 and FlushDelayed sends it.
        for (uint32_t due : s.faults.Deliveries(from, id, now)) {
            if (os::Reached(now, due)) {
                s.SendTo(m.peer, bytes, kUnreliable);
            } else {
                s.delayed.push_back({due, id, bytes});
            }
        }
    }
    return kOk;
}

uint32_t LanProvider::MessageCount(uint32_t& count)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Counts system notices as well as player messages.
    count = static_cast<uint32_t>(state_->incoming.size());
    return kOk;
}

uint32_t LanProvider::Receive(Packet& out)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->incoming.empty()) return kNoMessages;
    out = std::move(state_->incoming.front());
    state_->incoming.pop_front();
    return kOk;
}

uint32_t LanProvider::GetSessionDesc(SessionDesc& out)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->role == State::Role::kNone) return kNoConnection;
    out = state_->desc;
    // Counted from the map, as the stored number is not updated on every change of members.
    out.currentPlayers = static_cast<uint32_t>(state_->members.size());
    return kOk;
}

uint32_t LanProvider::SetSessionDesc(const SessionDesc& desc)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->role != State::Role::kHosting) return kAccessDenied;
    // The instance is kept because joiners are matched against it. Only this side's copy changes;
    // nothing is sent to the members.
    Guid instance = state_->desc.instance;
    state_->desc = desc;
    state_->desc.instance = instance;
    return kOk;
}

uint32_t LanProvider::HostPlayer()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->hostId;
}

void LanProvider::Close() { state_->Shutdown(true); }

// Leaves without a word, so the others see what a crash or a pulled cable would show them.
void LanProvider::Vanish() { state_->Shutdown(false); }

uint16_t LanProvider::MeshPort()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->host ? state_->host->address.port : 0;
}

uint16_t LanProvider::DiscoveryPort()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->discoveryPort;
}

uint64_t LanProvider::WireBytesSent()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Covers ENet traffic only, as discovery has its own socket. The count starts again with each
    // new ENet host.
    return state_->host ? state_->host->totalSentData : 0;
}

void LanProvider::Register(const std::string& name, uint16_t meshPort)
{
    LanOptions defaults;
    defaults.meshPort = meshPort;
    RegisterProvider(kLanProviderGuid, name,
                     [defaults] { return std::make_unique<LanProvider>(LanOptions::FromEnvironment(defaults)); });
}

}  // namespace dplay
