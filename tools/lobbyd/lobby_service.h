/*
 * Declares a server whose working state sits in one LobbyService object: the clients keyed by
 * number, the rooms, the games and the account store. A caller fills ServiceOptions, builds the
 * service with a log and calls Run with a stop flag that a signal handler may set. Each Client
 * carries its own buffers, key schedule, stage and deadlines, so one connection's progress is kept
 * apart from another's. Rooms and games refer to clients by number instead of by pointer. No lock
 * guards these collections, so they belong to the thread inside Run.
 */
#pragma once
// lobbyd's server mode: one thread on poll() over the TCP listener, a UDP
// socket and every client. It speaks the servers' side of each lobby
// message: the UDP check, identify, accounts, login, rooms, users, chat,
// games, properties, rankings, compressed files and checksums.

#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sdk/src/base/tavo_settings.h"
#include "sdk/src/lobby/lobby_cipher.h"
#include "tools/lobbyd/account_store.h"
#include "tools/lobbyd/fault_plan.h"
#include "tools/lobbyd/lobby_config.h"
#include "tools/lobbyd/server_log.h"

// main fills this from the command line and moves it into the service. A member whose option is
// not given keeps the value set here, except generator, which main overwrites with
// ReadKeyGenerator's result. An empty address does not get this far, since main refuses it.
struct ServiceOptions {
    std::string address;
    uint16_t port = 6112;
    std::string filesFolder;
    std::string storeFolder;
    uint32_t timeoutSeconds = 60;
    bool serve = false;
    // main refuses 0 here, as it does for timeoutSeconds, so neither can be zero when set from the
    // command line.
    uint32_t hashIterations = 100000;
    KeyGeneratorSettings generator{kDefaultKeyMultiplier, kDefaultKeyIncrement};
    LobbyConfig config = DefaultLobbyConfig();
    std::vector<Fault> faults;
    // How the update server on port 6115 answers: "" whole, "zero", "short" or "slow".
    std::string updateFault;
};

class LobbyService {
public:
    static constexpr size_t kMaxOutQueue = 1u << 20;
    static constexpr uint32_t kUdpWaitMs = 3000;
    static constexpr size_t kMaxGameMembers = 6;
    static constexpr uint16_t kUpdatePort = 6115;
    static constexpr size_t kUpdateNameField = 260;
    // Taken with kSlowPieceMs this makes 1024 bytes per 200 ms, or 5120 bytes a second; a
    // 10240-byte answer is ten pieces.
    static constexpr size_t kSlowPieceBytes = 1024;
    static constexpr uint64_t kSlowPieceMs = 200;

    // The log is held as a reference in log_, so it must outlive the service; main declares it
    // first and so destroys it last.
    LobbyService(ServiceOptions options, ServerLog& log);
    ~LobbyService();
    // Until SIGTERM (serve) or the time limit; 0 when it ended as asked.
    int Run(volatile std::sig_atomic_t& stop);

private:
    // Accept is told the stage a new client begins in, so different listeners can share one accept
    // path.
    enum class Stage { Opening, Hello, UdpCheck, Identify, Ready, Fetch, Update, Answering };

    struct Delayed {
        uint64_t when;
        uint16_t id;
        std::vector<uint8_t> payload;
    };

    struct Client {
        // -1 stands for no descriptor, because 0 is a valid one.
        int fd = -1;
        uint32_t number = 0;
        uint32_t address = 0;
        Stage stage = Stage::Opening;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        size_t outStart = 0;
        CLobbyKeySchedule key;
        uint32_t seed = 0;
        uint32_t udpValue = 0;
        uint64_t udpDeadline = 0;
        uint32_t gameVersion = 0;
        std::string user;
        bool loggedIn = false;
        // -1 stands for no room, because 0 would be a valid index into rooms_.
        int room = -1;
        int lastRoom = -1;
        uint32_t game = 0;
        std::map<uint32_t, uint32_t> messageCounts;
        uint64_t loginAt = 0;
        uint64_t nextEcho = 0;
        uint32_t echoValue = 0;
        bool bytewise = false;
        bool closeAfterFlush = false;
        bool dropped = false;
        // Starts empty, so it must be sized before it is indexed. The flags are kept per client,
        // so a fault that fired on one connection does not count as fired on another.
        std::vector<bool> loginFaultsFired;
        std::vector<Delayed> delayed;
        // A slow update answer, sent piece by piece.
        std::vector<uint8_t> slowAnswer;
        size_t slowAt = 0;
        uint64_t nextPiece = 0;
    };

    struct Room {
        RoomConfig config;
        std::vector<uint32_t> members; // client numbers
    };

    struct Game {
        uint32_t id = 0;
        uint32_t kind = 0;
        uint32_t port = 0;
        std::string title, text, settings;
        uint32_t host = 0;
        int room = -1;
        bool started = false;
        std::vector<uint32_t> members;
    };

    int OpenListener(uint16_t port);
    int OpenUdp();
    int PollTimeout(uint64_t now) const;
    void Accept(int listener, Stage first);
    void ReceiveUdp();
    void ReadClient(Client& c);
    void WriteClient(Client& c);
    void RunTimers(uint64_t now);
    void Drop(Client& c, const std::string& why);
    // Erasing an entry of clients_ destroys its Client, and the handlers above work on a Client&.
    // An entry must therefore stay until no handler on the call stack still uses that reference.
    void Reap();

    void TakeFrames(Client& c);
    void HandleHello(Client& c, const uint8_t* frame);
    void Dispatch(Client& c, uint16_t id, const std::vector<uint8_t>& payload);
    bool ApplyMessageFaults(Client& c, uint16_t id, const std::vector<uint8_t>& payload);
    void ApplyFault(Client& c, const Fault& f, uint16_t id, const std::vector<uint8_t>& payload);
    bool FaultApplies(const Client& c, const Fault& f) const;

    void Send(Client& c, uint16_t id, std::vector<uint8_t> payload);
    void SendRaw(Client& c, const std::vector<uint8_t>& bytes);
    void SendNotice(Client& c, uint32_t code, uint32_t number, const std::string& text1, const std::string& text2,
                    uint32_t flags = 0);
    void UdpAnswer(Client& c, uint32_t code, uint32_t port);

    // Requests, by the message they answer.
    void Identify(Client& c, const std::vector<uint8_t>& payload);
    void CreateAccount(Client& c, const std::vector<uint8_t>& payload);
    void Login(Client& c, const std::vector<uint8_t>& payload);
    // Message 19 for each file of the lobby's announce lines.
    void Announce(Client& c);
    void RoomList(Client& c);
    void EnterRoom(Client& c, const std::vector<uint8_t>& payload);
    void LeaveRoom(Client& c);
    void Chat(Client& c, const std::vector<uint8_t>& payload);
    void Command(Client& c, const std::string& line);
    void CreateGame(Client& c, const std::vector<uint8_t>& payload);
    void GameList(Client& c, const std::vector<uint8_t>& payload);
    void JoinGame(Client& c, const std::vector<uint8_t>& payload);
    void LeaveGame(Client& c);
    void StartGame(Client& c);
    void RelayGameInfo(Client& c, const std::vector<uint8_t>& payload);
    void GameResults(Client& c, const std::vector<uint8_t>& payload);
    void Ranking(Client& c, const std::vector<uint8_t>& payload);
    void PropertyQuery(Client& c, const std::vector<uint8_t>& payload);
    void SetProperty(Client& c, const std::vector<uint8_t>& payload);
    void CompressedFile(Client& c, const std::vector<uint8_t>& payload);
    void ChangePassword(Client& c, const std::vector<uint8_t>& payload);
    void FileChecksum(Client& c, const std::vector<uint8_t>& payload);

    // File requests outside the lobby stream (file_requests.cpp); true when
    // the stream's bytes were taken.
    bool TakeFileRequest(Client& c);
    void AnswerFetch(Client& c, const std::string& name);
    void AnswerUpdate(Client& c, const std::string& name);
    void SendSlowPieces(Client& c, uint64_t now);

    // Room and Game keep numbers because a number left over from a departed client is only an
    // integer that no longer matches, while a stored Client* would dangle.
    Client* ByNumber(uint32_t number);
    Client* ByUser(const std::string& name);
    uint32_t UserFlags(const Client& c) const;
    int32_t Score(const Client& c);
    std::string UserText(Client& c);
    void NoticeUser(Client& to, uint32_t code, Client& about);
    bool IsOperator(const Client& c) const;
    bool ReadFilesFolderFile(const std::string& name, std::vector<uint8_t>& out) const;

    // Members are built in the order written here, so store_ may be set up from options_ and log_,
    // but not the other way round.
    ServiceOptions options_;
    ServerLog& log_;
    AccountStore store_;
    int listener_ = -1;
    int updateListener_ = -1;
    int udp_ = -1;
    uint32_t nextClient_ = 1;
    // Counting starts above 0, the value Client::game begins with, so the first games' numbers
    // cannot be mistaken for it.
    uint32_t nextGame_ = 1000;
    uint32_t nextUdpValue_ = 0x5157;
    std::map<uint32_t, std::unique_ptr<Client>> clients_;
    // A vector may move its elements when it grows, so a Room& must not be kept across an
    // insertion; entries of the two maps stay in place.
    std::vector<Room> rooms_;
    std::map<uint32_t, Game> games_;
};
