/*
 * Each callback turns its arguments into text with N or T and hands them to Note, which runs the
 * during hook, stores the line and wakes waiting tests. Callbacks may come from other threads, so
 * the list is guarded by mutex_ and read through copies. A test usually takes Size() before an
 * action and passes it to WaitFor as the start index, so that older lines do not satisfy the wait.
 */
#pragma once
// A sink that notes every event with its arguments, as one line each, and
// lets a test wait for one.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tavo/tavo.h"

// A line is the event name without "On", followed by its arguments separated by spaces, for
// example: RoomListChanged 3. An event without arguments is the bare name.
class EventLogSink : public ITavoServiceSink {
public:
    // Returns a copy, so a test can walk through it while further events arrive.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return events_;
    }
    // Indexes taken from Size() before this call no longer fit the list afterwards.
    void Clear()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        events_.clear();
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return events_.size();
    }
    // Waits for an event line starting with `prefix` at or after index `from`.
    bool WaitFor(const std::string& prefix, size_t from = 0, int limitMs = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested before the first sleep, so a line that is already there returns
        // at once; after limitMs without a match the result is false.
        return changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] {
            // If from lies beyond the end, nothing is looked at until enough events have arrived.
            for (size_t i = from; i < events_.size(); ++i)
                if (events_[i].rfind(prefix, 0) == 0) return true;
            return false;
        });
    }
    // Runs inside the next event, on its thread.
    std::function<void(const std::string&)> during;

    void OnServerPinged(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override { Note("ServerPinged", {N(a), N(b), N(c), N(d)}); }
    void OnServerChosen(const char* t) override { Note("ServerChosen", {T(t)}); }
    void OnProgress(uint32_t s) override { Note("Progress", {N(s)}); }
    void OnUdpCheckPassed() override { Note("UdpCheckPassed", {}); }
    void OnDisconnected(uint32_t c, const char* t) override { Note("Disconnected", {N(c), T(t)}); }
    void OnConnected(uint32_t v) override { Note("Connected", {N(v)}); }
    void OnConnectionLost(uint32_t c) override { Note("ConnectionLost", {N(c)}); }
    void OnLoginAccepted() override { Note("LoginAccepted", {}); }
    void OnLoginRefused(uint32_t c) override { Note("LoginRefused", {N(c)}); }
    void OnRequest25Result(uint32_t c) override { Note("Request25Result", {N(c)}); }
    void OnAccountResult(uint32_t c) override { Note("AccountResult", {N(c)}); }
    void OnPropertiesReceived(const char* u) override { Note("PropertiesReceived", {T(u)}); }
    void OnAddressPinged(uint32_t a, uint32_t b, uint32_t c) override { Note("AddressPinged", {N(a), N(b), N(c)}); }
    void OnCompressedData(const char* n, const void* d, uint32_t l, uint32_t c) override
    {
        // Notes whether there was a data pointer, not the bytes behind it.
        Note("CompressedData", {T(n), d ? "data" : "null", N(l), N(c)});
    }
    void OnUpdateProgress(uint32_t p, uint32_t r) override { Note("UpdateProgress", {N(p), N(r)}); }
    void OnUpdateDone(uint32_t s) override { Note("UpdateDone", {N(s)}); }
    void OnCreateGameResult(uint32_t c) override { Note("CreateGameResult", {N(c)}); }
    void OnGameStarted(uint32_t c) override { Note("GameStarted", {N(c)}); }
    void OnGameInfo(uint32_t v, const char* t) override { Note("GameInfo", {N(v), T(t)}); }
    void OnListReceived(uint32_t c, uint32_t f, uint32_t n) override { Note("ListReceived", {N(c), N(f), N(n)}); }
    void OnRoomListChanged(uint32_t n) override { Note("RoomListChanged", {N(n)}); }
    void OnGameListChanged(uint32_t n) override { Note("GameListChanged", {N(n)}); }
    void OnUserPresent(const char* n, uint32_t i, uint32_t v, uint32_t ni, uint32_t f, uint32_t id) override
    {
        Note("UserPresent", {T(n), N(i), N(v), N(ni), N(f), N(id)});
    }
    void OnUserJoined(const char* n, uint32_t i, uint32_t v, uint32_t ni, uint32_t f, uint32_t id) override
    {
        Note("UserJoined", {T(n), N(i), N(v), N(ni), N(f), N(id)});
    }
    void OnUserLeft(const char* n) override { Note("UserLeft", {T(n)}); }
    void OnNotice4(const char* a, const char* b) override { Note("Notice4", {T(a), T(b)}); }
    void OnNotice5(const char* a, const char* b) override { Note("Notice5", {T(a), T(b)}); }
    void OnNotice6(const char* b) override { Note("Notice6", {T(b)}); }
    void OnRoomEntered(const char* r) override { Note("RoomEntered", {T(r)}); }
    void OnUserChanged(const char* n, uint32_t i, uint32_t v, uint32_t ni, uint32_t f, uint32_t id) override
    {
        Note("UserChanged", {T(n), N(i), N(v), N(ni), N(f), N(id)});
    }
    void OnNotice10(const char* a, const char* b) override { Note("Notice10", {T(a), T(b)}); }
    void OnNotice16(const char* b) override { Note("Notice16", {T(b)}); }
    void OnNotice19(const char* b) override { Note("Notice19", {T(b)}); }
    void OnNotice23(const char* a, const char* b) override { Note("Notice23", {T(a), T(b)}); }
    void OnNotice255(const char* b) override { Note("Notice255", {T(b)}); }
    void OnRoomRefused(uint32_t c) override { Note("RoomRefused", {N(c)}); }
    void OnCheckRefused(uint32_t c) override { Note("CheckRefused", {N(c)}); }
    void OnCheckAccepted() override { Note("CheckAccepted", {}); }
    void OnFileReceived(const char* t, uint32_t o, uint32_t k, uint32_t s, const void*) override
    {
        // The content pointer is left out of the line, so tests recognise a file by its title and
        // numbers, as in: FileReceived "Banner one" 1 4 5000.
        Note("FileReceived", {T(t), N(o), N(k), N(s)});
    }
    void OnJoinGameResult(uint32_t c) override { Note("JoinGameResult", {N(c)}); }

private:
    // Printed unsigned, so a value with all 32 bits set reads 4294967295 and not -1.
    static std::string N(uint32_t v) { return std::to_string(v); }
    // The quotes keep an empty text apart from a null pointer, and a prefix that includes the
    // closing quote matches the whole text, not just its beginning.
    static std::string T(const char* t) { return t ? "\"" + std::string(t) + "\"" : "null"; }

    void Note(const char* event, const std::vector<std::string>& args)
    {
        std::string line = event;
        for (const std::string& a : args) line += " " + a;
        // Runs before the line is stored and without mutex_ held, so the hook may call Events() or
        // Size() without a deadlock. It does not find its own event there yet, and WaitFor does
        // not see the line until the hook returns.
        if (during) during(line);
        std::lock_guard<std::mutex> hold(mutex_);
        events_.push_back(line);
        // Wakes every waiter, since several may be waiting for different prefixes.
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};
