#include "world/session/game_session.h"
#include "world/units/group_pool.h"
#include "world/houses/house_pool.h"
#include "world/units/projectile_pool.h"
#include "world/units/unit_pool.h"

#include "world/session/command_queue.h"
#include "world/session/lan_slot_table.h"
#include "world/session/lockstep.h"
#include "world/map/area_list.h"
#include "world/map/map_element_table.h"
#include "world/map/terrain_editor.h"
#include "world/map/terrain_map.h"
#include "world/map/terrain_patterns.h"
#include "sys/sys_file.h"
#include "world/session/message_log.h"
#include "world/world.h"
#include "platform/os/clock.h"
#include "platform/os/path.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

GameSession s_session;

constexpr uint32_t kStepMs = 100;
constexpr uint32_t kStepMarkLead = 50;
constexpr uint32_t kAutosavePeriod = 2520;
constexpr uint16_t kAutosaveSlot = 9;
constexpr uint8_t kMessageSound = 32;

}  // namespace

GameSession* g_session = &s_session;

// The lockstep's view of the running game.
class GameSession::NetExecutor final : public LockstepExecutor {
public:
    explicit NetExecutor(GameSession& session) : session_(session) {}
    void ExecuteTurn() override
    {
        if (g_commandQueue) g_commandQueue->ExecuteAll();
    }
    bool ShowNotice(uint8_t kind, const std::string& text) override
    {
        return session_.host().ShowNotice(kind, text.c_str());
    }
    const char* Text(uint16_t id) override { return session_.host().Text(id); }
    bool PumpEvents() override { return session_.host().PumpEvents(); }

private:
    GameSession& session_;
};

GameSession::GameSession() : host_(&nullHost_)
{
    Reset();
}

GameSession::~GameSession() { StopNetThread(); }

void GameSession::SetHost(WorldHost* host) { host_ = host ? host : &nullHost_; }

void GameSession::Reset()
{
    FreeAi();
    std::memset(&image, 0, sizeof image);
    GameSessionHeader& h = image.header;
    h.ticksPerStep = 1;
    h.interfaceRedraw = 1;
    h.minimapRedraw = 1;
    for (int p = 0; p < kMaxPlayers; ++p) {
        h.remap[p][0] = 255;
        h.mapColour[p] = 255;
    }
    for (auto& payload : slotPayloads) payload.clear();
    for (int p = 0; p < kMaxPlayers; ++p) {
        PlayerBlock& b = image.players[p];
        b.allied[p] = 1;
        b.InitDistribution();
        for (Goal& g : b.goals) g.type = kGoalEmpty;
    }
}

bool GameSession::Start(uint8_t mode, uint32_t argument, std::unique_ptr<NetTransport> transport)
{
    if (active_) Shutdown();
    attackNotice.Reset();
    Reset();
    endRequest = endAcknowledged = endFromLeave_ = false;
    transport_ = std::move(transport);

    GameSessionHeader& h = image.header;
    h.mode = mode;
    if (mode == kModeSingle) h.missionNumber = static_cast<uint8_t>(argument);
    if (mode == kModeNetwork) h.missionNumber = static_cast<uint8_t>(g_lanSlotTable.mission + 1);
    h.tick = 0;
    h.panelState0 = 0;
    h.panelState1 = 14;
    h.panelState2 = 0;
    active_ = true;

    {
        SYS_FILE elements("data\\defines\\mapelem.dat");
        MapElementTable::Read(elements);
    }
    delete g_terrainPatterns;
    g_terrainPatterns = new TerrainPatterns();
    {
        SYS_FILE patterns("data\\defines\\pattern.dat");
        TerrainPatterns::Read(patterns);
    }
    host_->LoadInterfaceResources();
    // A missing or short unit.dat fails the load but not the game: the unit table keeps
    // what was read, nothing for a missing file, and the session goes on with it.
    static_cast<void>(World::Load(nullptr));
    host_->CreateInterfaceViews();
    g_messageLog = new MessageLog();
    g_messageLog->Init(MessageLog::kSessionCapacity);
    host_->RefreshMessageButtons();

    if (mode == kModeNetwork) {
        if (!StartNetwork()) return false;
        g_messageLog->Add(host_->Text(307), 5);
        g_messageLog->Add(host_->Text(305), 3);
        host_->RefreshMessageButtons();
    }
    std::memset(h.results, 0, sizeof h.results);
    return true;
}

bool GameSession::StartNetwork()
{
    GameSessionHeader& h = image.header;
    h.nextTurnTick = Lockstep::kFirstTurnTick;
    if (!transport_) return false;
    h.transport = 1;
    uint8_t slot = g_lanSlotTable.FindPlayer(transport_->LocalPlayerId());
    if (slot < kMaxPlayers) h.localPlayer = slot;
    if (g_lanSlotTable.mission >= LanSlotTable::kFirstSavedMission && !ResumeNetworkSave(h.localPlayer)) {
        return false;
    }
    netExecutor_ = std::make_unique<NetExecutor>(*this);
    lockstep_ = std::make_unique<Lockstep>(image, slotPayloads, g_commandQueue, g_lanSlotTable, *transport_,
                                           *netExecutor_, os::CurrentClock());
    lockstep_->Start();
    return StartNetThread();
}

bool GameSession::StartNetThread() { return lockstep_ && lockstep_->StartNetThread(); }

void GameSession::StopNetThread()
{
    if (lockstep_) lockstep_->StopNetThread();
}

bool GameSession::SendChat(const char* text, const uint32_t recipients[6])
{
    return lockstep_ && lockstep_->SendChat(text, recipients);
}

bool GameSession::TakeChatText(std::string& text) { return lockstep_ && lockstep_->TakeChatText(text); }

void GameSession::Shutdown()
{
    // The receive thread stops first, then the transport leaves the session.
    StopNetThread();
    lockstep_.reset();
    netExecutor_.reset();
    transport_.reset();
    image.header.transport = 0;
    if (active_) {
        host_->FreeInterface();
        if (g_messageLog) {
            g_messageLog->Free();
            delete g_messageLog;
            g_messageLog = nullptr;
        }
        World::Destroy();
        delete g_terrainPatterns;
        g_terrainPatterns = nullptr;
        FreeAi();
        active_ = false;
    }
    Reset();
}

void GameSession::ToggleSpeed() { image.header.ticksPerStep = image.header.ticksPerStep == 1 ? 5 : 1; }

void GameSession::NormalSpeed() { image.header.ticksPerStep = 1; }

uint8_t GameSession::Run()
{
    GameSessionHeader& h = image.header;
    host_->PollInput();
    h.now = os::TickCount();
    // Wrap-safe: the time since the last step, whatever the clock's value.
    bool due = os::Elapsed(h.stepMark, h.now + kStepMarkLead) >= kStepMs;
    if (os::Elapsed(h.last100, h.now) >= 100) {
        h.interfaceRedraw = 1;
        h.stepDue = due ? 1 : 0;
        ++h.periodCount;
        host_->CyclePalette();
        h.last100 = h.now;
    }
    if (os::Elapsed(h.last50, h.now) > 50) {
        h.minimapRedraw = 1;
        h.last50 = h.now;
    }
    if (due) {
        h.stepMark = h.now + kStepMarkLead;
        uint32_t ticks = h.ticksPerStep;
        for (uint32_t i = 0; i < ticks; ++i) {
            uint8_t ended = Tick();
            if (ended) return ended;
        }
        if (ticks > 1) host_->TerrainViewRedrawAll();
    }
    host_->PresentFrame();
    if (host_->PlayScreenTick()) {
        if (network() && IsNetHost() && !endAcknowledged) {
            // The host leaves at its next exchange, once the others know.
            endRequest = true;
            endFromLeave_ = true;
            return kGoOn;
        }
        return LeaveGame(kLost);
    }
    return kGoOn;
}

uint8_t GameSession::LeaveGame(uint8_t result)
{
    host_->MusicFadeOut();
    host_->EndGame();
    return result;
}

uint8_t GameSession::Tick()
{
    GameSessionHeader& h = image.header;
    ++h.tick;
    host_->ReapFinishedSounds();
    if (g_terrainMap) g_terrainMap->ClearRedraw();
    if (g_projectilePool) g_projectilePool->Tick();
    if (g_unitPool) g_unitPool->Tick();
    if (g_groupPool) g_groupPool->Tick();
    if (g_housePool) g_housePool->TickSounds();
    if (uint8_t left = RunCommands()) return left;
    switch (h.tick % 10) {
    case 0:
        if (g_housePool) g_housePool->Tick();
        break;
    case 3:
        if (!network()) {
            for (uint8_t p = 0; p < h.playerCount && p < kMaxPlayers; ++p) {
                if (image.players[p].computer && ai[p]) ai[p]->Tick();
            }
        }
        break;
    case 5:
        if (g_unitPool) g_unitPool->TickJobs();
        break;
    case 8:
        if (g_terrainEditor) g_terrainEditor->GrowRow(h.tick / 10);
        break;
    default:
        break;
    }
    if (g_terrainMap) g_terrainMap->SpreadRedraw();
    if (h.tick % 100 == 20) {
        if (g_terrainMap && g_terrainMap->Areas()) g_terrainMap->Areas()->TickOne();
        if (g_unitPool) g_unitPool->TickCondition();
        uint8_t ended = MissionEndTest();
        if (ended) return ended;
        bool saver = !network() || IsNetHost();
        if (h.tick % kAutosavePeriod == 0 && saver && host_->AutosaveEnabled()) {
            Save(kAutosaveSlot);
        }
    }
    return 0;
}

uint8_t GameSession::RunCommands()
{
    if (!network()) {
        if (g_commandQueue) g_commandQueue->ExecuteAll();
        return 0;
    }
    Lockstep::StepResult step = Lockstep::StepResult::kGoOn;
    if (lockstep_) {
        if (endRequest) lockstep_->RequestEnd();
        step = lockstep_->MainStep();
        if (lockstep_->endAcknowledged()) endAcknowledged = true;
    }
    image.header.stepMark = os::TickCount() + kStepMarkLead;
    ShowIncomingChat();
    if (step == Lockstep::StepResult::kLeave || (endFromLeave_ && endAcknowledged)) return LeaveGame(kLost);
    return 0;
}

void GameSession::ShowIncomingChat()
{
    std::string text;
    while (TakeChatText(text)) {
        if (g_messageLog) g_messageLog->Add(text.c_str(), 4);
        host_->RefreshMessageButtons();
        host_->PlaySound(kMessageSound);
    }
}

uint8_t GameSession::MissionEndTest()
{
    uint8_t state = CheckMissionEnd();
    if (state != 2 && state != 3) return 0;
    if (network() && IsNetHost() && !endAcknowledged) {
        endRequest = true;
        return 0;
    }
    return LeaveGame(state == 2 ? kWon : kLost);
}

bool GameSession::ShowMessage(uint8_t player, uint16_t textId, uint8_t kind, uint8_t x, uint8_t y)
{
    if (textId == 0) return false;
    if (player != localPlayer()) return true;
    if (!g_messageLog) return false;
    const char* text = host_->Text(textId);
    if (g_messageLog->AddAt(text ? text : "", kind, x, y) == MessageLog::kNone) return false;
    host_->RefreshMessageButtons();
    host_->PlaySound(kMessageSound);
    return true;
}

void GameSession::NotifyPlayer(uint8_t attacked, uint16_t attackerGroup, uint8_t x, uint8_t y,
                               uint8_t kind)
{
    if (attacked >= kMaxPlayers || !image.players[attacked].present) return;
    if (image.players[attacked].computer) {
        if (ai[attacked]) ai[attacked]->OnAttacked(attackerGroup, x, y);
    } else if (attacked == localPlayer()) {
        attackNotice.Notify(kind, x, y);
    }
}

void GameSession::NotifyAllAi(uint16_t group)
{
    for (uint8_t p = 0; p < kMaxPlayers; ++p) {
        const PlayerBlock& b = image.players[p];
        if (b.present && b.computer && ai[p]) ai[p]->OnGroupGone(group);
    }
}

void GameSession::PlaySoundAtTile(uint8_t sound, uint8_t x, uint8_t y)
{
    if (!g_terrainMap || !g_terrainMap->InInner(x, y)) return;
    if (!(g_terrainMap->Tile(x, y)->revealed & (1u << (localPlayer() & 7)))) return;
    host_->PlaySoundAt(sound, x, y);
}

std::string GameSession::NextScreenshotName()
{
    for (int n = 0; n < 1000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "shot%.3d.pcx", n);
        struct stat st;
        if (stat(os::ResolvePath(name).c_str(), &st) != 0 || st.st_size == 0) return name;
    }
    return {};
}

bool GameSession::Screenshot(const std::function<bool(const std::string& path)>& write)
{
    image.header.screenshotRequest = 0;
    std::string name = NextScreenshotName();
    if (name.empty() || !write) return false;
    return write(name);
}
