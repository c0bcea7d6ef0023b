// Save games: the marker, the session image, the computer players, the world and the message
// log. A file is read and checked whole before anything of the running game is replaced, and
// written beside its target first, so a failed save never costs the one that was there.

#include "world/session/game_session.h"
#include "world/session/lockstep.h"

#include "world/session/message_log.h"
#include "world/players/player_stats.h"
#include "world/world.h"
#include "platform/os/clock.h"
#include "platform/os/path.h"
#include "platform/os/temp_file.h"
#include "sys/byte_io.h"

#include <cerrno>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kMarker = 0xFFFFFFFF;
constexpr char kResumeFile[] = "data\\save\\temp.sav";
constexpr uint8_t kGoalTypes = 9;
constexpr uint8_t kInstructionRows = 12;
constexpr uint8_t kGoalSlots = 10;
constexpr uint8_t kReady = 255;
// A type-0 goal reads the statistics word at byte 2k of its owner's record.
constexpr uint8_t kLastStatsWord = (sizeof(PlayerStatsRecord) - 2) / 2;

// Bounds the goal fields that serve as indexes later. The empty type is let through first, so
// whatever its other fields hold does not matter.
bool GoalFits(const Goal& g)
{
    if (g.type == kGoalEmpty) return true;
    if (g.type >= kGoalTypes || g.owner >= kMaxPlayers) return false;
    switch (g.type) {
    // kLastStatsWord is the last k whose two bytes both lie inside the record: for a record of 100
    // bytes it would be (100 - 2) / 2 = 49, which covers bytes 98 and 99.
    case 0: return g.params[0] <= kLastStatsWord;
    // The second parameter names the goal slot this one waits for, 0 to 9, or holds 255 once it
    // need not wait.
    case 1: return g.params[0] < kInstructionRows && (g.params[1] < kGoalSlots || g.params[1] == kReady);
    case 3: case 4: case 6: case 7: case 8: return g.params[0] < kMaxPlayers;
    default: return true;
    }
}

bool PlayersFit(const GameSessionImage& image)
{
    // Blocks past playerCount are tested too, because the callers copy all eight.
    for (const PlayerBlock& b : image.players) {
        for (const Goal& g : b.goals) {
            if (!GoalFits(g)) return false;
        }
    }
    return true;
}

bool HeaderFits(const GameSessionHeader& h)
{
    // The count may reach 8, but the local player is an index and must stay at 7 or below.
    return h.playerCount <= kMaxPlayers && h.localPlayer < kMaxPlayers &&
           (h.ticksPerStep == 1 || h.ticksPerStep == 5);
}

// Pointers of the image mean nothing in another process.
void ClearPlaceholders(GameSessionImage& image)
{
    GameSessionHeader& h = image.header;
    h.transport = 0;
    h.threadHandle = 0;
    h.threadId = 0;
    for (NetMessage& m : h.slots) m.payload = 0;
    for (PlayerBlock& b : image.players) b.ai = 0;
}

// The computer players' records in player order; a record per computer flag or nothing.
bool ReadAi(ByteReader& in, const GameSessionImage& image, std::array<std::unique_ptr<Ai>, kMaxPlayers>& out)
{
    // Records carry no count; the computer flags alone tell how many follow. With flags on players
    // 1 and 3, two records are read, and the first must name player 1 and the second player 3, or
    // the load fails.
    for (uint8_t p = 0; p < kMaxPlayers; ++p) {
        if (!image.players[p].computer) continue;
        out[p] = Ai::LoadFromSave(in);
        if (!out[p] || out[p]->header.player != p) return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& disk, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const int fd = open(disk.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    // read gives 0 at the end of the file and -1 on an error, so a file that broke off midway is
    // not taken for a whole one. An empty file still counts as read, which is why the callers test
    // for empty bytes.
    const bool ok = n == 0;
    close(fd);
    return ok;
}

}  // namespace

std::string GameSession::SaveFileName(uint16_t slot, bool network)
{
    char name[40];
    // Pads the slot to three digits: slot 7 gives game007.sav, or gamem007.sav for a network game.
    std::snprintf(name, sizeof name, network ? "data\\save\\gamem%3.3u.sav" : "data\\save\\game%3.3u.sav",
                  unsigned(slot));
    return name;
}

std::vector<uint8_t> GameSession::SaveBytes()
{
    // The view goes into the running image before the copy is taken, so that the copy carries it.
    const MapView view = host_->MinimapView();
    image.header.savedViewX = uint8_t(view.x);
    image.header.savedViewY = uint8_t(view.y);
    GameSessionImage copy;
    {
        // The receive thread writes the lockstep fields and the slots while it runs.
        std::unique_lock<os::RecursiveLock> guard;
        // Without a lockstep the guard stays empty and nothing is locked. With one, the lock
        // covers just the copy, and the slower writing below runs outside it.
        if (lockstep_) guard = std::unique_lock<os::RecursiveLock>(lockstep_->lock());
        copy = image;
    }
    ClearPlaceholders(copy);

    ByteWriter out;
    // The order of the parts from here on is the file format: LoadBytes and ResumeNetworkSave read
    // them in the same sequence.
    out.U32(kMarker);
    out.Record(copy);
    for (uint8_t p = 0; p < kMaxPlayers; ++p) {
        if (!image.players[p].computer) continue;
        // The loader reads a record for every computer flag, so one is always written.
        if (ai[p]) ai[p]->Save(out);
        else Ai::InitForMission(p)->Save(out);
    }
    World::Save(out);
    if (g_messageLog) {
        g_messageLog->Save(out);
    } else {
        // LoadBytes expects a log at the end of each file, so an empty one is written, with the
        // same capacity the loader gives its own.
        MessageLog empty;
        empty.Init(MessageLog::kSessionCapacity);
        empty.Save(out);
    }
    return out.Take();
}

bool GameSession::SaveToFile(const std::string& gamePath)
{
    std::string error;
    const std::vector<uint8_t> bytes = SaveBytes();
    if (os::ReplaceFile(os::ResolvePath(gamePath), bytes.data(), bytes.size(), error)) return true;
    host_->ReportError(("cannot save the game to " + gamePath + ": " + error).c_str());
    return false;
}

bool GameSession::Save(uint16_t slot) { return SaveToFile(SaveFileName(slot, network())); }

// Looks only for the single-player name, since LoadBytes turns down an image saved in network
// mode.
bool GameSession::Load(uint16_t slot) { return LoadFromFile(SaveFileName(slot, false)); }

bool GameSession::LoadFromFile(const std::string& gamePath)
{
    std::vector<uint8_t> bytes;
    // A file that is absent, unreadable or empty fails without a report; only one that was read
    // but does not fit is reported below.
    if (!ReadWholeFile(os::ResolvePath(gamePath), bytes) || bytes.empty()) return false;
    if (LoadBytes(bytes)) return true;
    host_->ReportError(("not a usable save game: " + gamePath).c_str());
    return false;
}

// Reads each part into a local, in the order SaveBytes wrote it, and returns false at the first
// that does not fit. The installation further down has no failure return, so a new check belongs
// above it.
bool GameSession::LoadBytes(const std::vector<uint8_t>& bytes)
{
    ByteReader in(bytes.data(), bytes.size());
    if (in.U32() != kMarker || !in.ok()) return false;
    auto loaded = std::make_unique<GameSessionImage>();
    if (!in.Record(*loaded) || !HeaderFits(loaded->header) || !PlayersFit(*loaded)) return false;
    // A network game's save resumes only through the lobby.
    if (loaded->header.mode == kModeNetwork) return false;
    std::array<std::unique_ptr<Ai>, kMaxPlayers> records;
    if (!ReadAi(in, *loaded, records)) return false;
    World::SavedState world;
    if (!World::ReadState(in, world)) return false;
    auto log = std::make_unique<MessageLog>();
    // The log is the last part, so bytes left over after it mean the file does not match the
    // format and it is refused.
    if (!log->Init(MessageLog::kSessionCapacity) || !log->Load(in) || !in.AtEnd()) return false;

    // Everything was read and fits: only now is the running game replaced.
    FreeAi();
    image = *loaded;
    ClearPlaceholders(image);
    // ClearPlaceholders has just marked the message slots as having no payload; the payloads kept
    // beside the image must go as well, so that both agree.
    for (auto& payload : slotPayloads) payload.clear();
    for (uint8_t p = 0; p < kMaxPlayers; ++p) ai[p] = std::move(records[p]);
    GameSessionHeader& h = image.header;
    h.mode = kModeSingle;
    const uint32_t now = os::TickCount();
    // The saved marks were taken from the clock of an earlier run. Setting all four to now keeps
    // the time between saving and loading from counting as elapsed.
    h.reservedTimeMark = h.last100 = h.last50 = h.stepMark = now;
    World::InstallState(world);
    if (g_messageLog) g_messageLog->Free();
    delete g_messageLog;
    // The global pointer owns the log from here on, hence the delete of the old one above.
    g_messageLog = log.release();
    attackNotice.Reset();
    host_->GameLoaded(h.savedViewX, h.savedViewY);
    // A game saved at 5 ticks per step resumes at 1.
    h.ticksPerStep = 1;
    return true;
}

// Resumes a network game from the fixed resume file. Of the saved header it takes over just the
// tick, the player count and the view; the other fields keep what the current session put there,
// and the local player comes from the caller. As in LoadBytes, the reading is finished before
// anything is replaced.
bool GameSession::ResumeNetworkSave(uint8_t localPlayer)
{
    std::vector<uint8_t> bytes;
    if (localPlayer >= kMaxPlayers) return false;
    if (!ReadWholeFile(os::ResolvePath(kResumeFile), bytes) || bytes.empty()) return false;
    ByteReader in(bytes.data(), bytes.size());
    in.U32();
    auto saved = std::make_unique<GameSessionImage>();
    if (!in.Record(*saved) || saved->header.playerCount > kMaxPlayers || !PlayersFit(*saved)) return false;
    std::array<std::unique_ptr<Ai>, kMaxPlayers> records;
    if (!ReadAi(in, *saved, records)) return false;
    World::SavedState world;
    if (!World::ReadState(in, world)) return false;

    GameSessionHeader& h = image.header;
    h.tick = saved->header.tick;
    // Same lead as Lockstep::kFirstTurnTick: a save from tick 3000 has its first turn at 3006.
    // Lockstep::Start keeps this value, and machines must agree on it to execute the same turn
    // together.
    h.nextTurnTick = 6 + saved->header.tick;
    h.playerCount = saved->header.playerCount;
    h.localPlayer = localPlayer;
    FreeAi();
    for (uint8_t p = 0; p < kMaxPlayers; ++p) {
        image.players[p] = saved->players[p];
        image.players[p].ai = 0;
        ai[p] = std::move(records[p]);
    }
    // The world has to be in place before the host hears that the map was replaced, and the view
    // is moved last.
    World::InstallState(world);
    host_->MapReplaced();
    host_->MoveMinimapView(saved->header.savedViewX, saved->header.savedViewY);
    return true;
}

bool GameSession::LoadMissionMap(const char* path)
{
    // The old managers are released before World::Load brings in the new map.
    World::FreeManagers();
    World::Load(path);
    host_->MapReplaced();
    return true;
}

void GameSession::FreeAi()
{
    // Empty entries are fine here, as reset on an empty pointer does nothing.
    for (auto& record : ai) record.reset();
}
