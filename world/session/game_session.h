#pragma once
// The one running game: its saved image, the clock and tick, and what the session keeps beside
// the image (the host, the attack notice, the end flags of a network game, message payloads).
//
// Managers are reached through one process-wide pointer each (g_session, g_commandQueue,
// g_gameRandom, g_messageLog, ...), declared in the manager's own header and null while the
// manager does not exist. The world's managers are made by World::CreateManagers and deleted
// by World::FreeManagers; the session's own (the message log) by Start and Shutdown. Nothing
// else assigns them, and code that may run without a world checks the pointer first.

#include "world/players/ai.h"
#include "world/session/attack_notice.h"
#include "world/session/net_transport.h"
#include "world/host.h"
#include "world/session/session_image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Lockstep;

class GameSession {
public:
    enum RunResult : uint8_t { kGoOn = 0, kLost = 1, kWon = 2 };

    GameSessionImage image;
    AttackNotice attackNotice;
    bool endRequest = false;
    bool endAcknowledged = false;
    std::array<std::vector<uint8_t>, 12> slotPayloads;
    // The computer players' records, held beside the image's placeholders.
    std::array<std::unique_ptr<Ai>, kMaxPlayers> ai;

    GameSession();

    // The host stays set across games; null means the null host.
    void SetHost(WorldHost* host);
    WorldHost& host() { return *host_; }

    ~GameSession();

    void Reset();
    // Mode 2 takes the open transport over; the session destroys it at Shutdown.
    bool Start(uint8_t mode, uint32_t argument, std::unique_ptr<NetTransport> transport = nullptr);
    void Shutdown();
    uint8_t Run();
    bool active() const { return active_; }

    void ToggleSpeed();
    void NormalSpeed();
    void SetLocalPlayer(uint8_t player) { image.header.localPlayer = player; }
    void SetPlayerCount(uint8_t count) { image.header.playerCount = count; }

    // The end test of the tick: 1 running, 2 won, 3 lost (mission_end.cpp).
    uint8_t CheckMissionEnd();

    bool ShowMessage(uint8_t player, uint16_t textId, uint8_t kind, uint8_t x, uint8_t y);
    void NotifyPlayer(uint8_t attacked, uint16_t attackerGroup, uint8_t x, uint8_t y, uint8_t kind);
    void NotifyAllAi(uint16_t group);
    void PlaySoundAtTile(uint8_t sound, uint8_t x, uint8_t y);

    // The first "shot%.3d.pcx" of the working directory that is missing or empty; empty when
    // all thousand names are taken.
    static std::string NextScreenshotName();
    // Hands the chosen name to the picture writer and clears the request.
    bool Screenshot(const std::function<bool(const std::string& path)>& write);

    // Save games (save_game.cpp). Save reports a failure to the host and keeps the file
    // that was there; Load changes nothing unless the whole file was read and checked.
    static std::string SaveFileName(uint16_t slot, bool network);
    bool Save(uint16_t slot);
    bool Load(uint16_t slot);
    bool SaveToFile(const std::string& gamePath);
    bool LoadFromFile(const std::string& gamePath);
    // The running game as a save file's bytes.
    std::vector<uint8_t> SaveBytes();
    bool LoadBytes(const std::vector<uint8_t>& bytes);
    // The map command of a mission script: a fresh world on the named map.
    bool LoadMissionMap(const char* path);
    // A resumed network game: the copy of the host's save in "data\save\temp.sav".
    bool ResumeNetworkSave(uint8_t localPlayer);
    void FreeAi();

    // Network games (lockstep.h holds the exchange itself).
    bool IsNetHost() const { return transport_ && transport_->IsHost(); }
    bool StartNetThread();
    void StopNetThread();
    bool SendChat(const char* text, const uint32_t recipients[6]);
    bool TakeChatText(std::string& text);
    Lockstep* lockstep() { return lockstep_.get(); }

    uint32_t tick() const { return image.header.tick; }
    uint8_t playerCount() const { return image.header.playerCount; }
    uint8_t localPlayer() const { return image.header.localPlayer; }
    bool network() const { return image.header.mode == kModeNetwork; }
    PlayerBlock& player(uint8_t p) { return image.players[p & 7]; }

private:
    // 0 the tick went on, else the Run result that ends the step.
    uint8_t Tick();
    uint8_t MissionEndTest();
    uint8_t CheckNetworkEnd();
    // 0 the tick goes on, else the Run result that ends the step.
    uint8_t RunCommands();
    uint8_t LeaveGame(uint8_t result);
    void ShowIncomingChat();
    bool StartNetwork();
    class NetExecutor;

    NullHost nullHost_;
    WorldHost* host_;
    bool active_ = false;
    bool endFromLeave_ = false;
    std::unique_ptr<NetTransport> transport_;
    std::unique_ptr<NetExecutor> netExecutor_;
    std::unique_ptr<Lockstep> lockstep_;
};

extern GameSession* g_session;
