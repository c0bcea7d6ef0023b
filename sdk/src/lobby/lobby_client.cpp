/*
 * Runs the client side of the lobby connection: it opens the stream, queues and enciphers outgoing
 * messages, cuts received bytes into frames for HandleMessage, and reports events to the sink.
 * Initialize must come before Connect, since it sets the seed for the hello and the cipher key.
 * Outgoing data goes from SendMessage through sendBuffer_ to Flush, incoming data from OnRead
 * through TakeFrame. lobbyLock_ guards the buffers and the hello flag, and Serial() tells an event
 * of an earlier connection from one of the current connection.
 */
#include "sdk/src/lobby/lobby_client.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/socket.h>

#include "sdk/src/service/library.h"
#include "sdk/src/net/game_data_socket.h"
#include "sdk/src/lobby/payload_reader.h"
#include "sdk/src/lobby/file_fetch.h"
#include "sdk/src/lobby/identify.h"
#include "sdk/src/lobby/temp_file_cache.h"
#include "platform/os/locale_country.h"
#include "sdk/src/base/crash_report.h"
#include "sdk/src/net/network_poll_thread.h"
#include "sdk/src/lobby/ping_thread.h"
#include "platform/net/socket_api.h"
#include "sdk/src/base/tavo_settings.h"

namespace lobby_events {
namespace {
// A count rather than a flag, so that after a nested event the thread still counts as inside the
// outer one. Each thread has its own.
thread_local int t_eventDepth = 0;
}
void Enter() { ++t_eventDepth; }
void Leave() { --t_eventDepth; }
bool Inside() { return t_eventDepth > 0; }
} // namespace lobby_events

namespace {

constexpr uint16_t kKeepAliveId = 19;
constexpr uint16_t kStatusId = 20;
constexpr uint32_t kStatusProbe = 254;

void PutU16(uint8_t* at, uint16_t v)
{
    // Low byte first: 300 is stored as 0x2C, 0x01.
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

} // namespace

CLobbyClient::CLobbyClient(os::Clock* clock)
{
    SetClock(clock);
    // The parameter hides the member function of the same name and may be null, hence this->.
    lastStatusMs_ = this->clock().Now();
    lastKeepAliveMs_ = lastStatusMs_;
    CrashReportSetPath(kLobbyCrashReportPath);
    ReadInstallationGuid(installationGuid_);
    CopyField(countryCode_, os::LocaleCountryCode());
    pingThread_ = new CPingThread(clock);
    pingThread_->Start();
    // Started last, because this thread calls into the object and needs the ping thread and the
    // fields above in place.
    pollThread_ = new CNetworkPollThread(this, clock);
    pollThread_->Start();
}

CLobbyClient::~CLobbyClient()
{
    // The poll thread calls into this object: it goes first.
    StopThreads();
    established_ = false;
    Reset();
    key_.Clear();
    ClearRankPicture();
}

bool CLobbyClient::StopThreads()
{
    if (pollThread_) {
        pollThread_->Stop();
        // Read before Destroy, which may delete the thread object. Once set, threadsAbandoned_
        // stays set.
        threadsAbandoned_ = threadsAbandoned_ || pollThread_->Abandoned();
        CWorkerThread::Destroy(pollThread_);
        pollThread_ = nullptr;
    }
    // No event can reach a transfer now, unless the poll thread would not stop.
    if (!threadsAbandoned_) transfers_.Clear();
    // The ping thread goes second because Tick still uses it while the poll thread runs. The null
    // pointers make a repeated call skip both.
    if (pingThread_) {
        pingThread_->Stop();
        threadsAbandoned_ = threadsAbandoned_ || pingThread_->Abandoned();
        CWorkerThread::Destroy(pingThread_);
        pingThread_ = nullptr;
    }
    return !threadsAbandoned_;
}

uint32_t CLobbyClient::Initialize(uint32_t gameId, uint32_t gameVersion, const uint8_t* gameGuid,
                                  uint32_t fileKindMask)
{
    return InitializeWithSeed(gameId, gameVersion, gameGuid, fileKindMask, clock().Now());
}

uint32_t CLobbyClient::InitializeWithSeed(uint32_t gameId, uint32_t gameVersion, const uint8_t* gameGuid,
                                          uint32_t fileKindMask, uint32_t seed)
{
    // Cleared before the close, so that a deliberate restart is not reported to the sink as a lost
    // connection; Connect and Disconnect do the same.
    established_ = false;
    Reset();
    // The high byte becomes the first character: 0x41424344 gives "ABCD".
    for (int i = 0; i < 4; ++i) gameIdText_[i] = static_cast<char>(gameId >> (8 * (3 - i)));
    gameIdText_[4] = 0;
    gameVersion_ = gameVersion;
    if (gameGuid)
        std::memcpy(gameGuid_, gameGuid, sizeof gameGuid_);
    else
        std::memset(gameGuid_, 0, sizeof gameGuid_);
    fileKindMask_ = fileKindMask;
    // Both checksums read whole files, so they are taken before the lobby lock is held.
    programChecksum_ = ProgramFileChecksum();
    libraryChecksum_ = LibraryFileChecksum();
    {
        // Seed and key change together under the lock: the hello announces the seed, and the
        // frames after it must use the key made from it.
        os::LockGuard hold(lobbyLock_);
        seed_ = seed;
        key_.SetSeed(seed, ReadKeyGenerator());
    }
    gameId_ = gameId;
    return kTavoOk;
}

uint32_t CLobbyClient::Connect(const char* host)
{
    if (!IsInitialised()) return kTavoNotInitialised;
    established_ = false;
    Reset();
    uint32_t address = 0;
    if (!host || !net::ResolveHost(host, address)) {
        // A null host and a name that does not resolve end the same way, with an invalid-argument
        // error noted.
        NoteError(net::InvalidArgumentError());
        return kTavoConnectFailed;
    }
    // No interest until the connect is under way, so no sweep sees a half-made socket.
    if (!Create(0, SOCK_STREAM, nullptr, 0)) {
        Reset();
        return kTavoConnectFailed;
    }
    // The progress goes out before the connect starts: a refused one is reported at once.
    Deliver([](ITavoServiceSink& sink) { sink.OnProgress(0); });
    if (!ConnectToAddress(address, kLobbyPort)) {
        Reset();
        return kTavoConnectFailed;
    }
    // From here the result arrives through OnConnect; kTavoOk means that the connect is under way,
    // not that it succeeded.
    AddInterest(kInterestRead | kInterestWrite);
    return kTavoOk;
}

uint32_t CLobbyClient::Disconnect()
{
    if (!IsInitialised()) return kTavoNotInitialised;
    established_ = false;
    Reset();
    return kTavoOk;
}

// Drops unsent bytes and any partial frame, so nothing from one connection leaks into the next.
// With helloSent_ off, SendMessage queues nothing until OnConnect has written a new hello.
void CLobbyClient::Reset()
{
    Close();
    os::LockGuard hold(lobbyLock_);
    helloSent_ = false;
    sendLength_ = 0;
    receiveCount_ = 0;
}

void CLobbyClient::OnConnect(int error)
{
    // Another thread may disconnect or reconnect while this event runs. A changed serial means the
    // event must leave the new state alone.
    const uint32_t serial = Serial();
    if (error == 0) {
        const uint8_t opening = kOpeningByte;
        // The fallback keeps the error nonzero, so a short send without an error code still takes
        // the failure path below.
        if (Send(&opening, 1) != 1) error = LastError() ? LastError() : net::ProtocolError();
    }
    if (error != 0) {
        if (Serial() != serial) return;
        Reset();
        Deliver([error](ITavoServiceSink& sink) { sink.OnDisconnected(static_cast<uint32_t>(error), nullptr); });
        return;
    }
    {
        // The hello is the one frame that goes out plain.
        os::LockGuard hold(lobbyLock_);
        if (Serial() != serial) return;
        // No room check is needed: Reset emptied the buffer, and SendMessage adds nothing before
        // helloSent_ is set. The frame is the id, the length 8 with its header included, and the
        // seed, low byte first.
        uint8_t* at = sendBuffer_ + sendLength_;
        PutU16(at, kHelloId);
        PutU16(at + 2, 8);
        for (int i = 0; i < 4; ++i) at[4 + i] = static_cast<uint8_t>(seed_ >> (8 * i));
        sendLength_ += 8;
        helloSent_ = true;
    }
    Flush();
}

// Enciphers the caller's message in place, so the same object must not be sent twice. A message
// given before the hello is dropped, yet the result is kTavoOk.
uint32_t CLobbyClient::SendMessage(CLobbyMessage& message)
{
    {
        os::LockGuard hold(lobbyLock_);
        // Before the hello, enciphered bytes must not reach the stream.
        if (!helloSent_) return kTavoOk;
        const size_t length = message.Length();
        // Checked before enciphering, so a refused message is still plain. Subtracting from the
        // capacity avoids an overflow in the sum.
        if (length > kSendBufferBytes - sendLength_) return kTavoFailed;
        key_.Encipher(message.Payload(), message.PayloadLength());
        uint8_t* at = sendBuffer_ + sendLength_;
        PutU16(at, message.Id());
        PutU16(at + 2, message.Length());
        std::memcpy(at + 4, message.Payload(), message.PayloadLength());
        sendLength_ += length;
    }
    return Flush();
}

uint32_t CLobbyClient::Flush()
{
    int failure = 0;
    {
        os::LockGuard hold(lobbyLock_);
        if (sendLength_ == 0) return kTavoOk;
        const long sent = Send(sendBuffer_, sendLength_);
        if (sent < 0) {
            // A full socket buffer is no failure: the rest goes on the next writable sweep.
            if (net::IsWouldBlock(LastError())) return kTavoOk;
            failure = LastError() ? LastError() : net::ProtocolError();
        } else {
            const size_t done = static_cast<size_t>(sent);
            // After a partial send the rest moves to the front: with 100 bytes queued and 60 sent,
            // 40 remain, still in order.
            std::memmove(sendBuffer_, sendBuffer_ + done, sendLength_ - done);
            sendLength_ -= done;
        }
    }
    // Handled after the lock is released, because Fail may call the sink.
    if (failure) {
        Fail(failure, 0);
        return kTavoFailed;
    }
    return kTavoOk;
}

void CLobbyClient::OnWrite(int error)
{
    if (error) {
        Fail(error, Serial());
        return;
    }
    Flush();
}

void CLobbyClient::OnClose(int error) { Fail(error, Serial()); }

void CLobbyClient::OnRead(int error)
{
    const uint32_t serial = Serial();
    if (error) {
        Fail(error, serial);
        return;
    }
    CLobbyMessage frame;
    bool first = true;
    for (;;) {
        // One receive per event, then as many whole frames as the buffer holds. The serial from
        // the start of the event is passed along, so the loop stops if HandleMessage ends or
        // replaces the connection.
        const int taken = TakeFrame(frame, first, serial);
        first = false;
        if (taken != 1) return;
        HandleMessage(frame);
    }
}

int CLobbyClient::TakeFrame(CLobbyMessage& frame, bool receiveFirst)
{
    return TakeFrame(frame, receiveFirst, Serial());
}

// Returns 1 with a deciphered frame, 0 when more bytes are needed, and -1 when the connection
// failed or is no longer the one the serial names.
int CLobbyClient::TakeFrame(CLobbyMessage& frame, bool receiveFirst, uint32_t serial)
{
    if (receiveFirst) {
        size_t room;
        {
            os::LockGuard hold(lobbyLock_);
            room = kReceiveBufferBytes - receiveCount_;
        }
        // Received outside the lobby lock, appended under it.
        uint8_t local[kReceiveBufferBytes];
        // With a full buffer nothing is received, and the test on room below keeps that zero from
        // being taken for the peer's close.
        const long got = room ? Receive(local, room, 0) : 0;
        if (room && got == 0) {
            Fail(0, serial);
            return -1;
        }
        if (got < 0 && !net::IsWouldBlock(LastError())) {
            Fail(LastError(), serial);
            return -1;
        }
        if (got > 0) {
            os::LockGuard hold(lobbyLock_);
            if (Serial() != serial) return -1;
            const size_t n = std::min(static_cast<size_t>(got), kReceiveBufferBytes - receiveCount_);
            std::memcpy(receiveBuffer_ + receiveCount_, local, n);
            receiveCount_ += n;
        }
    }
    bool broken = false;
    {
        os::LockGuard hold(lobbyLock_);
        if (Serial() != serial) return -1;
        if (receiveCount_ < CLobbyMessage::kHeaderBytes) return 0;
        const uint16_t id = GetU16(receiveBuffer_);
        const uint16_t length = GetU16(receiveBuffer_ + 2);
        // The length counts the 4 header bytes. A smaller value would make length - 4 wrap in the
        // copy below, and the stream could not be split into frames any further.
        if (length < CLobbyMessage::kHeaderBytes) {
            broken = true;
        } else {
            if (receiveCount_ < length) return 0;
            frame.SetFrame(id, length);
            std::memcpy(frame.Payload(), receiveBuffer_ + 4, length - 4u);
            // With 12 bytes held and a frame of 8, the payload is 4 bytes and the other 4 move to
            // the front as the start of the next frame.
            std::memmove(receiveBuffer_, receiveBuffer_ + length, receiveCount_ - length);
            receiveCount_ -= length;
            key_.Decipher(frame.Payload(), frame.PayloadLength());
        }
    }
    if (broken) {
        Fail(net::ProtocolError(), serial);
        return -1;
    }
    return 1;
}

// A serial of 0 skips the check. State is reset before the sink is told, so a sink that reconnects
// from its callback does not have its new connection wiped afterwards.
void CLobbyClient::Fail(int code, uint32_t serial)
{
    if (serial && Serial() != serial) return;
    Shutdown();
    Reset();
    EndConnection(code);
}

void CLobbyClient::EndConnection(int code)
{
    SetGameDataPort(6112);
    // The exchange lets a single caller report the loss, even if two threads fail at once. A
    // connection that was never established is not reported as lost.
    if (established_.exchange(false)) {
        Deliver([code](ITavoServiceSink& sink) { sink.OnConnectionLost(static_cast<uint32_t>(code)); });
    }
}

void CLobbyClient::SendEmpty(uint16_t id)
{
    CLobbyMessage message(id);
    SendMessage(message);
}

void CLobbyClient::SetKeepAlive(bool on)
{
    // A message goes out at once when this turns from off to on; setting it again changes nothing.
    const bool was = keepAlive_.exchange(on);
    if (on && !was) {
        lastKeepAliveMs_ = clock().Now();
        SendEmpty(kKeepAliveId);
    }
}

void CLobbyClient::Tick()
{
    const uint32_t now = clock().Now();
    if (keepAlive_ && os::Elapsed(lastKeepAliveMs_.load(), now) > kKeepAliveMs) {
        SendEmpty(kKeepAliveId);
        lastKeepAliveMs_ = now;
    }
    if (established_ && os::Elapsed(lastStatusMs_, now) > kStatusMs) {
        SendEmpty(kStatusId);
        lastStatusMs_ = now;
        SendUdpProbe(kStatusProbe, 0);
        SendUdpProbe(kStatusProbe, 0);
    }
    PingRoomUsers(now / 1000);
    // A wait of 0 polls the event without blocking the tick.
    if (pingThread_ && pingThread_->ResultEvent().Wait(0)) ProcessPingResults();
}

void CLobbyClient::SendUdpProbe(uint32_t type, uint32_t value)
{
    // Copied once, so that the null test and the send use the same pointer.
    CGameDataSocket* socket = gameDataSocket_;
    const uint32_t address = lobbyAddress_.load();
    if (!socket || address == 0) return;
    uint8_t probe[20] = {};
    // Three words, low byte first, fill the first 12 bytes: type 254 starts the probe with FE 00
    // 00 00. The last 8 bytes stay zero.
    const uint32_t words[3] = {type, value, seed_};
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 4; ++i) probe[4 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
    socket->SendToAddress(probe, sizeof probe, static_cast<uint16_t>(lobbyUdpPort_.load()), address);
}

void CLobbyClient::PingRoomUsers(uint32_t nowSeconds)
{
    os::LockGuard hold(lobbyLock_);
    for (auto& user : lists_.users) {
        if (nowSeconds - user->lastPingSeconds <= kUserPingMs / 1000) continue;
        user->lastPingSeconds = nowSeconds;
        // A larger id would push the sum past INT32_MAX into negative kinds, where CWorkerThread
        // uses -1 to end the thread. Such a user is skipped, but its ping time is still updated.
        if (pingThread_ && user->userId <= static_cast<uint32_t>(INT32_MAX - CPingThread::kPingBase))
            pingThread_->PostRequest(static_cast<int32_t>(CPingThread::kPingBase + user->userId), user->address, 0,
                                     nullptr);
    }
}

bool CLobbyClient::InsideEvent() { return lobby_events::Inside(); }

void CLobbyClient::WaitForDeliveries()
{
    // A thread inside an event would be waiting for its own delivery to finish, which could never
    // happen.
    if (InsideEvent()) return;
    while (deliveriesInFlight_.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

size_t CLobbyClient::UserCount()
{
    os::LockGuard hold(lobbyLock_);
    return lists_.users.size();
}

void CLobbyClient::SetGameDataSocket(CGameDataSocket* socket)
{
    gameDataSocket_ = socket;
    if (pingThread_) pingThread_->SetProbeSocket(socket);
}

void CLobbyClient::StartFileFetch(const std::string& name, const std::string& text, uint32_t size)
{
    if (CFileFetch::Refused(size)) return;
    // Announced again while it is still on its way: it is delivered once more when it arrives.
    if (transfers_.JoinFetch(name, text, size)) return;
    auto fetch = std::make_unique<CFileFetch>(*this, CTempFileCache::Process(), name, text, size);
    CFileFetch* started = fetch.get();
    // The list owns the fetch before it starts, so that an event arriving during Start finds it
    // there. The raw pointer is kept because the move empties the unique_ptr.
    transfers_.Adopt(std::move(fetch));
    if (!started->Start(lobbyAddress_.load())) transfers_.Finish(started);
}

void CLobbyClient::DeliverFile(const std::string& text, uint32_t kind, const std::vector<uint8_t>& data)
{
    // Every bit of the kind must be in the mask: mask 5 lets kind 4 through but not 8. kNoKind has
    // all bits set and so needs a full mask.
    if (!keepAlive_.load() || (fileKindMask_ & kind) != kind) return;
    const uint32_t size = static_cast<uint32_t>(data.size());
    // The sink receives pointers into the caller's string and vector, so it must copy what it
    // wants to keep.
    Deliver([&](ITavoServiceSink& sink) { sink.OnFileReceived(text.c_str(), 1, kind, size, data.data()); });
}

void CLobbyClient::ReportUpdateProgress(uint32_t percent, uint32_t received)
{
    Deliver([&](ITavoServiceSink& sink) { sink.OnUpdateProgress(percent, received); });
}

void CLobbyClient::ReportUpdateDone(uint32_t success)
{
    Deliver([&](ITavoServiceSink& sink) { sink.OnUpdateDone(success); });
}

std::string CLobbyClient::UpdateServer()
{
    // The copy is made under the lock, so the caller holds a string that later changes cannot
    // touch.
    os::LockGuard hold(lobbyLock_);
    return updateServer_;
}

size_t CLobbyClient::SendBufferedBytes()
{
    os::LockGuard hold(lobbyLock_);
    return sendLength_;
}
