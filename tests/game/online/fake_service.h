/*
 * Stands in for the online service by recording requests and playing scripted answers into the
 * client's sink. A test fills the answers and the room and game tables, then drives the client. A
 * request that passes through Note is written to the call log, after which the matching answers
 * run on a second thread while the caller waits for it to end. Other requests only return a code
 * or hand out a table row. Nothing is locked: the join alone orders the two threads, so a test
 * reads the log once the request has returned.
 */
#pragma once
// An ITavoService that notes the requests it gets and answers through the
// sink from a thread of its own, joined before the request returns, so an
// answer is in place when the client starts to wait for it.

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tavo/tavo.h"

class FakeService : public ITavoService {
public:
    using Answer = std::function<void(ITavoServiceSink&)>;

    // Set by RegisterSink and cleared by UnregisterSink; not owned here. While it is null, Raise
    // drops events.
    ITavoServiceSink* sink = nullptr;
    // One line per noted request: its name, then the noted arguments after single spaces, with
    // texts in quotes. Passwords are kept out of it, in lastPassword.
    std::vector<std::string> calls;
    // Answers by request name ("EnterRoom", "Login", ...); none: no answer.
    std::vector<std::pair<std::string, Answer>> answers;
    // GetRoomEntry hands out pointers into this vector, so resizing it invalidates entries given
    // out before.
    std::vector<CRoomEntry> rooms;
    // GetRoomEntry fails at this index although the row exists. The default matches no row.
    size_t failingRoom = SIZE_MAX;
    std::vector<CGameEntry> games;
    std::string lastPassword;

    // Answers add up: two for one request both run, in the order added, and stay for later
    // requests. Clear the list first to replace one.
    void AnswerWith(const std::string& request, Answer answer) { answers.push_back({request, std::move(answer)}); }
    // Runs the event on another thread, as the library does.
    void Raise(const Answer& event)
    {
        // Dropped without a trace, so a test must have a client registered before it raises
        // anything.
        if (!sink) return;
        // Capturing by reference works because the join ends the thread before this call returns.
        // A caller holding a lock that the sink method also takes would hang here.
        std::thread other([&] { event(*sink); });
        other.join();
    }
    // Matches at the start of the line only, so "JoinGame 42" would also count "JoinGame 4242".
    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }

    uint32_t Initialize(uint32_t gameId, uint32_t version, const uint8_t* guid, uint32_t mask) override
    {
        // Only whether a guid was passed is noted, not its bytes.
        return Note("Initialize " + std::to_string(gameId) + " " + std::to_string(version) + " " +
                    (guid ? "guid" : "null") + " " + std::to_string(mask));
    }
    uint32_t IsInitialized() override { return 0; }
    uint32_t GetRankIconBitmap(const TavoBitmap**) override { return Note("GetRankIconBitmap"); }
    uint32_t GetRankIconFile(char* buffer, uint32_t size) override
    {
        // Leaves an empty path, if there is room for the terminator.
        if (buffer && size) buffer[0] = 0;
        return Note("GetRankIconFile");
    }
    uint32_t GetRankIconIndex(uint32_t, uint32_t*) override { return 0; }
    uint32_t LookupIcon(const char*, uint32_t, uint32_t*) override { return 0; }
    uint32_t BeginPropertyQuery(const char*) override { return 0; }
    uint32_t AddPropertyName(const char*) override { return 0; }
    uint32_t SendPropertyQuery() override { return 0; }
    uint32_t GetPropertyValue(const char*, char*, uint32_t) override { return 0; }
    uint32_t SetProperty(const char*, const char*) override { return 0; }
    uint32_t AddressToText(uint32_t, char*, uint32_t) override { return 0; }
    uint32_t StopKeepAlive() override { return Note("StopKeepAlive"); }
    uint32_t StartKeepAlive() override { return Note("StartKeepAlive"); }
    uint32_t SendRequest41(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t SendRequest33(uint32_t, uint32_t, const char*, uint32_t) override { return 0; }
    uint32_t GetListEntry(uint32_t, const CListEntry**) override { return 0; }
    uint32_t RequestCompressedData(const char*) override { return 0; }
    uint32_t StartUpdateDownload(const char*, const char*) override { return 0; }
    uint32_t CancelUpdateDownload() override { return 0; }
    uint32_t PingAddress(uint32_t, uint32_t) override { return 0; }
    uint32_t CreateGame(uint32_t kind, uint16_t port, const char* title, const char* text, const char* settings) override
    {
        return Note("CreateGame " + std::to_string(kind) + " " + std::to_string(port) + " " + T(title) + " " + T(text) +
                    " " + (settings ? T(settings) : "null"));
    }
    uint32_t RequestGameList(uint32_t, const char*) override { return Note("RequestGameList"); }
    uint32_t GetGameEntry(uint32_t index, const CGameEntry** entry) override
    {
        // On failure the caller's pointer is left as it was.
        if (index >= games.size()) return kTavoOutOfRange;
        *entry = &games[index];
        return 0;
    }
    uint32_t JoinGame(uint32_t gameId) override { return Note("JoinGame " + std::to_string(gameId)); }
    uint32_t GetCurrentGame(uint32_t*) override { return 0; }
    uint32_t LeaveGame() override { return Note("LeaveGame"); }
    uint32_t StartGame() override { return Note("StartGame"); }
    uint32_t SendGameInfo(uint32_t, const char*) override { return 0; }
    uint32_t BeginEntryList() override { return 0; }
    uint32_t AddEntry(const char*, uint32_t) override { return 0; }
    uint32_t SendEntryList(const char*) override { return 0; }
    uint32_t SendRequest25(const char*, const char*, const char*) override { return 0; }
    uint32_t RequestAccount(const char* user, const char* password) override
    {
        // A std::string cannot be built from a null pointer, so null is kept as empty text. Login
        // overwrites the same field.
        lastPassword = password ? password : "";
        return Note("RequestAccount " + T(user));
    }
    uint32_t FindServer() override { return Note("FindServer"); }
    uint32_t Connect(const char* host) override { return Note("Connect " + T(host)); }
    uint32_t Disconnect() override { return Note("Disconnect"); }
    uint32_t Login(const char* user, const char* password) override
    {
        lastPassword = password ? password : "";
        return Note("Login " + T(user));
    }
    uint32_t EnterRoom(const char* room, const char* text, uint32_t flag) override
    {
        return Note("EnterRoom " + T(room) + " " + (text ? T(text) : "null") + " " + std::to_string(flag));
    }
    uint32_t LeaveRoom() override { return Note("LeaveRoom"); }
    uint32_t RequestRoomList(uint32_t) override { return Note("RequestRoomList"); }
    uint32_t GetRoomEntry(uint32_t index, const CRoomEntry** entry) override
    {
        if (index >= rooms.size() || index == failingRoom) return kTavoOutOfRange;
        *entry = &rooms[index];
        return 0;
    }
    uint32_t SendChat(const char* text) override { return Note("SendChat " + T(text)); }
    uint32_t ReportFileChecksum(const char*, const char*) override { return 0; }
    uint32_t UnregisterSink(ITavoServiceSink** old) override
    {
        // The old sink is handed out before it is cleared. As it is null by the time of Note, no
        // answer can run for this request.
        if (old) *old = sink;
        sink = nullptr;
        return Note("UnregisterSink");
    }
    uint32_t RegisterSink(ITavoServiceSink* s) override
    {
        // Stored before Note, so an answer to RegisterSink already reaches the new sink.
        sink = s;
        return Note("RegisterSink");
    }
    uint32_t GetSink(ITavoServiceSink** s) override
    {
        *s = sink;
        return 0;
    }
    uint32_t CreateGameFor(uint32_t, uint32_t, uint16_t, const char*, const char*, const char*) override { return 0; }
    uint32_t SendRequest41For(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t RequestGameListFor(uint32_t, uint32_t, const char*) override { return 0; }

    // What Connect returns.
    uint32_t connectResult = 0;

private:
    // The quotes tell a null pointer, null, from the text "null".
    static std::string T(const char* t) { return t ? "\"" + std::string(t) + "\"" : "null"; }
    uint32_t Note(const std::string& call)
    {
        calls.push_back(call);
        // With no space in the line, find gives npos and the whole line is the name.
        const std::string name = call.substr(0, call.find(' '));
        for (auto& [request, answer] : answers)
            if (request == name && answer) Raise(answer);
        // Only Connect can be made to fail by its return value; other refusals come through the
        // sink.
        return name == "Connect" ? connectResult : 0;
    }
};
