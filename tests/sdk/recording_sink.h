/*
 * Turns each service event into a line of text, so a test can check what was reported and in which
 * order. Every callback ends in Note, which appends under a mutex, and Events and Count read under
 * the same mutex, so events may come from another thread than the one that checks them. Most
 * arguments are dropped; the texts keep a number only where the callback adds it. The list only
 * grows, so a test that looks for new events compares with an earlier count.
 */
#pragma once
// A sink that notes the events it gets as short texts, in order.

#include <mutex>
#include <string>
#include <vector>

#include "tavo/tavo.h"

class RecordingSink : public ITavoServiceSink {
public:
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Returns a copy made under the lock, so the caller can walk it while further events
        // arrive.
        return events_;
    }
    size_t Count(const std::string& prefix)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        size_t n = 0;
        // Matches only at the start of a text: "connected" does not count "disconnected 5", but
        // "progress 1" also counts "progress 12". An empty prefix counts every event.
        for (const std::string& e : events_) n += e.rfind(prefix, 0) == 0;
        return n;
    }

    void OnServerPinged(uint32_t, uint32_t, uint32_t, uint32_t) override { Note("server pinged"); }
    void OnServerChosen(const char*) override { Note("server chosen"); }
    void OnProgress(uint32_t step) override { Note("progress " + std::to_string(step)); }
    void OnUdpCheckPassed() override { Note("udp check passed"); }
    void OnDisconnected(uint32_t code, const char* text) override
    {
        // Code 5 with the text "bye" gives "disconnected 5 bye"; with a null text it gives
        // "disconnected 5", without a trailing space.
        Note("disconnected " + std::to_string(code) + (text ? std::string(" ") + text : std::string()));
    }
    void OnConnected(uint32_t value) override { Note("connected " + std::to_string(value)); }
    void OnConnectionLost(uint32_t code) override { Note("lost " + std::to_string(code)); }
    void OnLoginAccepted() override { Note("login accepted"); }
    // The code is not kept, so a test can tell that a login was refused but not why.
    void OnLoginRefused(uint32_t) override { Note("login refused"); }
    void OnRequest25Result(uint32_t) override { Note("request 25"); }
    void OnAccountResult(uint32_t) override { Note("account"); }
    void OnPropertiesReceived(const char*) override { Note("properties"); }
    void OnAddressPinged(uint32_t, uint32_t, uint32_t) override { Note("address pinged"); }
    void OnCompressedData(const char*, const void*, uint32_t, uint32_t) override { Note("compressed"); }
    void OnUpdateProgress(uint32_t, uint32_t) override { Note("update progress"); }
    void OnUpdateDone(uint32_t) override { Note("update done"); }
    void OnCreateGameResult(uint32_t) override { Note("create game"); }
    void OnGameStarted(uint32_t) override { Note("game started"); }
    void OnGameInfo(uint32_t, const char*) override { Note("game info"); }
    void OnListReceived(uint32_t, uint32_t, uint32_t) override { Note("list"); }
    void OnRoomListChanged(uint32_t) override { Note("rooms"); }
    void OnGameListChanged(uint32_t) override { Note("games"); }
    void OnUserPresent(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { Note("user present"); }
    void OnUserJoined(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { Note("user joined"); }
    void OnUserLeft(const char*) override { Note("user left"); }
    void OnNotice4(const char*, const char*) override { Note("notice 4"); }
    void OnNotice5(const char*, const char*) override { Note("notice 5"); }
    void OnNotice6(const char*) override { Note("notice 6"); }
    void OnRoomEntered(const char*) override { Note("room entered"); }
    void OnUserChanged(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { Note("user changed"); }
    void OnNotice10(const char*, const char*) override { Note("notice 10"); }
    void OnNotice16(const char*) override { Note("notice 16"); }
    void OnNotice19(const char*) override { Note("notice 19"); }
    void OnNotice23(const char*, const char*) override { Note("notice 23"); }
    void OnNotice255(const char*) override { Note("notice 255"); }
    void OnRoomRefused(uint32_t) override { Note("room refused"); }
    void OnCheckRefused(uint32_t) override { Note("check refused"); }
    void OnCheckAccepted() override { Note("check accepted"); }
    void OnFileReceived(const char*, uint32_t, uint32_t, uint32_t, const void*) override { Note("file"); }
    void OnJoinGameResult(uint32_t) override { Note("join game"); }

private:
    // Takes the mutex itself, which is not recursive, so it must not be called with the mutex
    // held.
    void Note(const std::string& event)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        events_.push_back(event);
    }

    // Guards events_ for writers and readers alike.
    std::mutex mutex_;
    std::vector<std::string> events_;
};
