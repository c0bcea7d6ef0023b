/*
 * Keeps the list of sockets and turns poll results into calls of their event operations. Sweep
 * first waits for any readiness, then runs a write, an error and a read pass. Each pass gathers
 * its own snapshot, polls it without waiting and looks a socket up again before calling it,
 * because a handler or another thread may have closed it meanwhile. The mutex guards the list and
 * the sweep flag but is not held during event calls. Handles that other threads release while a
 * sweep runs are kept and closed at its end.
 */
#include "sdk/src/net/socket_registry.h"

#include <algorithm>

#include "platform/net/poll_set.h"
#include "platform/net/socket_api.h"
#include "sdk/src/net/socket_base.h"

CSocketRegistry& CSocketRegistry::Global()
{
    static CSocketRegistry registry;
    return registry;
}

CSocketRegistry::CSocketRegistry() : wakeFd_(net::OpenWakeHandle()) {}

CSocketRegistry::~CSocketRegistry()
{
    CloseAll();
    net::CloseWakeHandle(wakeFd_);
}

bool CSocketRegistry::Add(CSocketBase* socket)
{
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        if (nodes_.size() >= kMaxSockets) return false;
        for (const Node& n : nodes_)
            if (n.socket == socket) return true;
        // Serials start at 1, so 0 remains the value of a socket that was never added.
        socket->serial_.store(++nextSerial_);
        nodes_.push_back(Node{socket, socket->serial_.load()});
    }
    // A poll already waiting does not contain this socket, so it has to end before a new sweep can
    // gather it.
    Wake();
    return true;
}

bool CSocketRegistry::Remove(CSocketBase* socket)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.socket == socket; });
    if (it == nodes_.end()) return false;
    nodes_.erase(it);
    return true;
}

bool CSocketRegistry::Contains(const CSocketBase* socket)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return std::any_of(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.socket == socket; });
}

size_t CSocketRegistry::Count()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return nodes_.size();
}

// Picks the first socket under the lock but closes it without, then looks again. The loop ends
// only on an empty list, so it depends on Close taking the socket off the list.
void CSocketRegistry::CloseAll()
{
    for (;;) {
        CSocketBase* socket;
        {
            std::lock_guard<std::recursive_mutex> hold(mutex_);
            if (nodes_.empty()) return;
            socket = nodes_.front().socket;
        }
        socket->Close();
    }
}

void CSocketRegistry::ReleaseHandle(int fd)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // A handler that closes a socket on the sweeping thread is not delayed, since the pass looks
    // up each later entry again before using it.
    if (sweeping_ && sweeper_ != std::this_thread::get_id()) {
        closeAfterSweep_.push_back(fd);
        return;
    }
    net::CloseSocket(fd);
}

void CSocketRegistry::Wake() { net::SignalWake(wakeFd_); }

void CSocketRegistry::DrainWake() { net::DrainWake(wakeFd_); }

// Takes a snapshot, in list order, of the sockets that concern one phase. Polled::revents carries
// the requested events here and the results after PollGathered.
std::vector<CSocketRegistry::Polled> CSocketRegistry::Gather(Phase phase)
{
    std::vector<Polled> polled;
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    for (const Node& n : nodes_) {
        const int fd = n.socket->Handle();
        if (fd < 0) continue;
        const uint32_t interest = n.socket->InterestFlags();
        // A socket with no interest yet (being set up) is not looked at.
        if (interest == 0) continue;
        const bool reads = interest & (CSocketBase::kInterestRead | CSocketBase::kInterestAccept);
        const bool writes = interest & (CSocketBase::kInterestWrite | CSocketBase::kInterestConnect);
        short events = 0;
        switch (phase) {
        case Phase::Any:
            events = static_cast<short>((reads ? net::kPollIn : 0) | (writes ? net::kPollOut : 0));
            break;
        case Phase::Write:
            if (!writes) continue;
            events = net::kPollOut;
            break;
        // No events are requested, because poll reports errors and hang-ups unasked.
        case Phase::Error:
            break;
        case Phase::Read:
            // Sockets without read interest stay in the snapshot, as they may have buffered input
            // to serve.
            events = reads ? net::kPollIn : 0;
            break;
        }
        polled.push_back(Polled{n.serial, fd, interest, events});
    }
    return polled;
}

bool CSocketRegistry::PollGathered(std::vector<Polled>& polled, int waitMs, bool withWake)
{
    std::vector<net::PollItem> items;
    items.reserve(polled.size() + 1);
    for (const Polled& p : polled) items.push_back(net::PollItem{p.fd, p.revents, 0});
    // Appended last, so items[i] still belongs to polled[i] and back() is the wake handle.
    if (withWake) items.push_back(net::PollItem{wakeFd_, net::kPollIn, 0});
    const int ready = net::Poll(items, waitMs);
    bool any = false;
    for (size_t i = 0; i < polled.size(); ++i) {
        polled[i].revents = items[i].revents;
        any = any || items[i].revents != 0;
    }
    if (withWake && (items.back().revents & net::kPollIn)) DrainWake();
    // A wake alone does not count: ready is then 1 but any is false, and Sweep goes on to the
    // deadlines only.
    return ready > 0 && any;
}

// Both values must match. The serial rejects a new socket that was given the same handle number,
// and the handle rejects a socket closed since: after gathering serial 7 with handle 12, a handle
// of -1 gives null.
CSocketBase* CSocketRegistry::Lookup(uint32_t serial, int fd)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    for (const Node& n : nodes_)
        if (n.serial == serial) return n.socket->Handle() == fd ? n.socket : nullptr;
    return nullptr;
}

void CSocketRegistry::Sweep(int firstWaitMs)
{
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        sweeping_ = true;
        sweeper_ = std::this_thread::get_id();
    }
    std::vector<Polled> all = Gather(Phase::Any);
    // This poll only decides whether there is work; its results are dropped and the passes poll
    // again. With no socket to poll there is no wait at all.
    if (!all.empty() && PollGathered(all, firstWaitMs, true)) {
        WriteSweep();
        ErrorSweep();
        ReadSweep();
    } else {
        // A quiet socket's deadline still passes.
        FireDeadlines();
    }
    std::vector<int> closing;
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        sweeping_ = false;
        // Taken in the same locked step that clears the flag, so a later release closes its handle
        // directly and none is left behind in the list.
        closing.swap(closeAfterSweep_);
    }
    for (int fd : closing) net::CloseSocket(fd);
}

bool CSocketRegistry::SweepInProgress()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return sweeping_;
}

void CSocketRegistry::WriteSweep()
{
    std::vector<Polled> polled = Gather(Phase::Write);
    if (!PollGathered(polled, 0, false)) return;
    for (const Polled& p : polled) {
        if (!p.revents) continue;
        CSocketBase* s = Lookup(p.serial, p.fd);
        if (!s) continue;
        const uint32_t interest = s->InterestFlags();
        if (interest & CSocketBase::kInterestConnect) {
            // Writable, or failed: the connect is over either way and SO_ERROR says how.
            const int error = net::PendingError(p.fd);
            // Cleared before the call, so the result is not reported again by a later pass and the
            // handler may set new interest.
            s->RemoveInterest(CSocketBase::kInterestConnect);
            s->OnConnect(error);
        } else if ((interest & CSocketBase::kInterestWrite) && (p.revents & net::kPollOut) &&
                   !(p.revents & net::kPollErr)) {
            s->OnWrite(0);
        }
    }
}

void CSocketRegistry::ErrorSweep()
{
    // Deadlines come before the gathering, so a socket closed by OnTimeout is not polled below.
    FireDeadlines();
    std::vector<Polled> polled = Gather(Phase::Error);
    if (!PollGathered(polled, 0, false)) return;
    for (const Polled& p : polled) {
        const bool failed = (p.revents & net::kPollErr) || ((p.revents & net::kPollHup) && !(p.revents & net::kPollIn));
        if (!failed) continue;
        CSocketBase* s = Lookup(p.serial, p.fd);
        if (!s) continue;
        const int error = net::PendingError(p.fd);
        if (s->InterestFlags() & CSocketBase::kInterestConnect) {
            if (net::IsWouldBlock(error) || error == net::InProgressError()) continue;
            s->RemoveInterest(CSocketBase::kInterestConnect);
            s->OnConnect(error);
            continue;
        }
        // Off the list before OnClose, so later passes do not touch the socket even if the handler
        // leaves it open.
        Remove(s);
        s->NoteError(error);
        s->OnClose(error ? error : s->LastError());
    }
}

void CSocketRegistry::ReadSweep()
{
    std::vector<Polled> polled = Gather(Phase::Read);
    const bool anyReadable = PollGathered(polled, 0, false);
    std::vector<bool> buffered(polled.size(), false);
    bool anyBuffered = false;
    for (size_t i = 0; i < polled.size(); ++i) {
        CSocketBase* s = Lookup(polled[i].serial, polled[i].fd);
        // Asked before the first OnRead of the pass. Buffered input keeps the pass going even when
        // poll found nothing.
        buffered[i] = s && s->HasBufferedInput() != 0;
        anyBuffered = anyBuffered || buffered[i];
    }
    if (!anyReadable && !anyBuffered) return;

    auto serve = [&](size_t i) {
        CSocketBase* s = Lookup(polled[i].serial, polled[i].fd);
        if (!s) return;
        const bool readable = polled[i].revents & (net::kPollIn | net::kPollHup);
        const uint32_t interest = s->InterestFlags();
        if (readable && (interest & CSocketBase::kInterestAccept))
            s->OnAccept();
        else if ((readable && (interest & CSocketBase::kInterestRead)) || buffered[i])
            s->OnRead(0);
    };
    size_t late = polled.size();
    for (size_t i = 0; i < polled.size(); ++i) {
        const bool readable = polled[i].revents & (net::kPollIn | net::kPollHup);
        CSocketBase* s = readable ? Lookup(polled[i].serial, polled[i].fd) : nullptr;
        if (s && s->Kind() == CSocketBase::kLateKind) {
            late = i;
            continue;
        }
        serve(i);
    }
    if (late < polled.size()) serve(late);
}

void CSocketRegistry::FireDeadlines()
{
    // Phase::Error serves here because it lists the sockets that have a handle and some interest;
    // nothing is polled. A socket without interest therefore does not time out.
    std::vector<Polled> polled = Gather(Phase::Error);
    for (const Polled& p : polled) {
        CSocketBase* s = Lookup(p.serial, p.fd);
        if (s && s->TakeExpiredDeadline()) s->OnTimeout();
    }
}
