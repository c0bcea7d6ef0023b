// hmsim: the headless runner. Starts a session in a data folder (the empty world, a mission or
// a save game), feeds scripted commands, runs to the end of the game or to a tick on a virtual
// clock as fast as the machine allows, and prints how it ended, the tick rate and the world
// hash. A test and benchmark tool.
//
//   hmsim DIR [--mission N | --load FILE] [--ticks T] [--commands FILE] [--record FILE]
//             [--save-at K FILE] [--stats] [--messages] [--shot FILE [--view X,Y] [--resolution R]]
//             [--battle NAME [--save-in-flight K FILE]] [--report-every K]

#include "tools/hmsim/battle.h"
#include "tools/hmsim/command_file.h"
#include "tools/hmsim/net_game.h"
#include "tools/hmsim/headless_host.h"

#include "world/session/command_queue.h"
#include "world/session/game_session.h"
#include "world/houses/house_pool.h"
#include "world/houses/store_pool.h"
#include "world/players/ware_tally.h"
#include "world/units/unit_types.h"
#include "world/mission/mission_loader.h"
#include "world/units/unit_pool.h"
#include "tools/hmsim/shot.h"
#include "world/world.h"
#include "platform/os/clock.h"
#include "platform/os/path.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kDefaultTicks = 1000;

// An empty string means the option was not given. Numbers for which zero is a proper value have a
// bool beside them instead.
struct Options {
    std::string dir;
    bool mission = false;
    uint32_t missionNumber = 0;
    std::string load;
    // The session tick to stop at, not a number of ticks to run: a game that stands at tick 5000
    // after loading runs nothing with the default of 1000.
    uint32_t ticks = kDefaultTicks;
    std::string commands;
    std::string record;
    bool saveAt = false;
    uint32_t saveTick = 0;
    std::string saveFile;
    bool stats = false;
    uint32_t reportEvery = 0;
    bool messages = false;
    std::string battle;
    bool saveInFlight = false;
    uint32_t inFlightTick = 0;
    std::string inFlightFile;
    ShotOptions shot;
    NetOptions net;
};

// Gives back the exit status, so main can return its result directly.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "hmsim: %s\n", message.c_str());
    return 2;
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: hmsim DIR [--mission N | --load FILE] [--ticks T] [--commands FILE]\n"
                 "             [--record FILE] [--save-at K FILE] [--stats] [--messages]\n"
                 "             [--shot FILE [--view X,Y] [--resolution R]]\n"
                 "             [--battle small|large [--save-in-flight K FILE]] [--report-every K]\n"
                 "  network: --net host|join ADDR:PORT [--players P] [--lobby-mission M] [--wares W]\n"
                 "           [--start-positions B] [--speed F] [--leave-at K] [--vanish-at K]\n"
                 "           [--stall-limit S] [--net-stats] [--faults LIST]\n");
}

// strtoull takes a minus sign and wraps the value, so a leading '-' is refused beforehand. Text
// after the digits and values above 4294967295 fail too, and out is written only on success.
bool ParseCount(const char* text, uint32_t& out)
{
    if (!text || !*text || *text == '-') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (*end || errno == ERANGE || v > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Paths given on the command line are taken from where hmsim was started, before it moves
// into the data folder.
std::string Absolute(const std::string& path)
{
    // The path is worked out as text only, so a file that is still to be written need not exist.
    return std::filesystem::absolute(path).lexically_normal().string();
}

// The first argument is always the data folder; options follow in free order. Rules that involve
// two options are checked after the loop, when all of them are known.
bool ParseArgs(int argc, char** argv, Options& o, std::string& error)
{
    if (argc < 2) {
        error = "no data folder given";
        return false;
    }
    o.dir = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // With none left it sets error and returns null.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                error = a + " needs " + what;
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--mission") {
            const char* v = value("a mission number");
            if (!v) return false;
            if (!ParseCount(v, o.missionNumber) || o.missionNumber > 255) {
                error = std::string("bad mission number: ") + v;
                return false;
            }
            o.mission = true;
        } else if (a == "--load") {
            const char* v = value("a save file");
            if (!v) return false;
            o.load = Absolute(v);
        } else if (a == "--ticks") {
            const char* v = value("a tick count");
            if (!v) return false;
            if (!ParseCount(v, o.ticks)) {
                error = std::string("bad tick count: ") + v;
                return false;
            }
        } else if (a == "--report-every") {
            const char* v = value("a tick count");
            if (!v) return false;
            // Zero is refused because Reporter takes it to mean no reports.
            if (!ParseCount(v, o.reportEvery) || o.reportEvery == 0) {
                error = std::string("bad report period: ") + v;
                return false;
            }
        } else if (a == "--commands") {
            const char* v = value("a command file");
            if (!v) return false;
            o.commands = Absolute(v);
        } else if (a == "--record") {
            const char* v = value("a file to write");
            if (!v) return false;
            o.record = Absolute(v);
        } else if (a == "--save-at") {
            const char* k = value("a tick and a file");
            if (!k) return false;
            if (!ParseCount(k, o.saveTick)) {
                error = std::string("bad save tick: ") + k;
                return false;
            }
            // The second call of value takes the argument after the tick, so "--save-at 500 FILE"
            // uses up two arguments.
            const char* f = value("a file after the tick");
            if (!f) return false;
            o.saveFile = Absolute(f);
            o.saveAt = true;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--shot") {
            const char* v = value("a file name");
            if (!v) return false;
            o.shot.path = Absolute(v);
        } else if (a == "--view") {
            const char* v = value("X,Y");
            int vx = 0, vy = 0;
            // A missing value ends here as well, and its message is replaced by the one that names
            // the range.
            if (!v || std::sscanf(v, "%d,%d", &vx, &vy) != 2 || vx < 0 || vy < 0 || vx > 255 || vy > 255) {
                error = "--view takes X,Y in 0..255";
                return false;
            }
            o.shot.viewGiven = true;
            o.shot.viewX = vx;
            o.shot.viewY = vy;
        } else if (a == "--resolution") {
            const char* v = value("0..3");
            if (!v || std::strlen(v) != 1 || v[0] < '0' || v[0] > '3') {
                error = "--resolution takes 0..3";
                return false;
            }
            o.shot.resolution = v[0] - '0';
        } else if (a == "--messages") {
            o.messages = true;
        } else if (a == "--battle") {
            const char* v = value("a battle name");
            if (!v) return false;
            // Checked while parsing, so a wrong name fails before a session is started.
            if (!battle::Known(v)) {
                error = std::string("unknown battle: ") + v;
                return false;
            }
            o.battle = v;
        } else if (a == "--save-in-flight") {
            const char* k = value("a tick and a file");
            if (!k) return false;
            if (!ParseCount(k, o.inFlightTick)) {
                error = std::string("bad save tick: ") + k;
                return false;
            }
            const char* f = value("a file after the tick");
            if (!f) return false;
            o.inFlightFile = Absolute(f);
            o.saveInFlight = true;
        } else if (ParseNetArgument(argc, argv, i, o.net, error)) {
            // error is still empty when the call is made, so text in it means the network option
            // was recognised but refused.
            if (!error.empty()) return false;
        } else {
            error = "unknown argument: " + a;
            return false;
        }
    }
    if (o.mission && !o.load.empty()) {
        error = "--mission and --load exclude each other";
        return false;
    }
    // --battle may go with --load: StartSession then leaves out SetUp, and the director carries on
    // with the armies in the save.
    if (!o.battle.empty() && o.mission) {
        error = "--battle and --mission exclude each other";
        return false;
    }
    if (o.saveInFlight && o.battle.empty()) {
        error = "--save-in-flight needs --battle";
        return false;
    }
    if (o.net.given && !o.net.enabled) {
        error = "network options need --net";
        return false;
    }
    if (o.net.enabled && !o.record.empty()) {
        error = "--record runs only outside network games";
        return false;
    }
    if (o.net.enabled && (o.mission || !o.load.empty() || !o.battle.empty())) {
        error = "a network game takes its mission from --lobby-mission";
        return false;
    }
    return true;
}

// A missing path, a folder and an empty file all give false, which lets the callers name the file
// before anything tries to load it.
bool IsNonEmptyFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Starts the session as the options ask; false with a message when it cannot.
bool StartSession(const Options& o, std::string& error)
{
    if (!o.load.empty()) {
        if (!IsNonEmptyFile(o.load)) {
            error = "save file missing or empty: " + o.load;
            return false;
        }
        // The session has to be started before the save is read into it; if either step fails the
        // same message is given.
        if (!g_session->Start(kModeLoaded, 0) || !g_session->LoadFromFile(o.load)) {
            error = "cannot load save file: " + o.load;
            return false;
        }
        return true;
    }
    // Without --mission the number is 0, and the world stays empty unless a battle is set up in
    // it.
    if (!g_session->Start(kModeSingle, o.missionNumber)) {
        error = "the session did not start";
        return false;
    }
    // SetUp works on a started session, so it comes after Start.
    if (!o.battle.empty()) return battle::SetUp(o.battle, error);
    if (!o.mission) return true;
    const std::string name = MissionLoader::SinglePlayerFile(o.missionNumber);
    // The check goes to the file system and needs the resolved path, while the loader is given the
    // mission's own name.
    if (!IsNonEmptyFile(os::ResolvePath(name))) {
        error = "mission file missing or empty: " + name;
        return false;
    }
    if (!g_missionLoader->LoadFile(name.c_str())) {
        error = "cannot load mission: " + name;
        return false;
    }
    return true;
}

struct PlayerCounts {
    uint32_t houses = 0;
    uint32_t sites = 0;
    uint32_t units = 0;
    uint32_t soldiers = 0;
    uint32_t stock = 0;     // wares in the player's stores and houses
    uint32_t carrying = 0;  // carriers holding a ware
};

// Adds to c without clearing it, so Reporter can sum all players in one PlayerCounts and
// PrintStats starts a new one for each.
void CountUnits(uint8_t player, PlayerCounts& c)
{
    if (!g_unitPool) return;
    for (uint32_t i = 0; i <= g_unitPool->pool().highestUsed() && i < g_unitPool->pool().capacity(); ++i) {
        const Unit* u = g_unitPool->GetUsed(static_cast<uint16_t>(i));
        if (!u || !u->IsPerson() || u->owner != player) continue;
        ++c.units;
        if (u->IsSoldier()) ++c.soldiers;
        // A carrier counts as loaded only when its ware byte is below 28.
        if (u->type == UnitKind::kCarrier && u->U8At(UnitField::kCarriedWare) < 28) ++c.carrying;
    }
}

void CountHouses(uint8_t player, PlayerCounts& c)
{
    if (!g_housePool) return;
    for (uint32_t i = 0; i <= g_housePool->pool().highestUsed() && i < g_housePool->pool().capacity(); ++i) {
        const House* h = g_housePool->GetUsed(static_cast<uint16_t>(i));
        if (!h || h->owner != player) continue;
        // An unfinished house counts as a site only; wares lying there are not added to the stock.
        if (!h->IsFinished()) {
            ++c.sites;
            continue;
        }
        ++c.houses;
        // A store's stock is summed ware by ware. The continue keeps it away from the input and
        // output counters that ordinary houses use.
        if (const Store* s = h->GetStore()) {
            for (uint8_t w = 0; w < Store::kWares; ++w) c.stock += s->Stock(w);
            continue;
        }
        if (h->type == HouseKind::kBarracks) continue;  // its area holds weapons, not the counters
        for (int k = 0; k < 4; ++k) c.stock += uint32_t(h->wares.inputStock[k]) + h->wares.outputStock[k];
    }
}

void PrintStats()
{
    for (uint8_t p = 0; p < kMaxPlayers; ++p) {
        if (!g_session->player(p).present) continue;
        PlayerCounts c;
        CountUnits(p, c);
        CountHouses(p, c);
        // Without a tally both figures are printed as 0, so the line keeps its form.
        const uint32_t produced = g_wareTally ? g_wareTally->ProducedBy(p) : 0;
        const uint32_t delivered = g_wareTally ? g_wareTally->DeliveredBy(p) : 0;
        std::printf("player=%u houses=%u/%u units=%u soldiers=%u wares=%u produced=%u delivered=%u carrying=%u\n", p,
                    c.houses, c.sites, c.units, c.soldiers, c.stock, produced, delivered, c.carrying);
    }
}

// Every K ticks: the pace since the last report and the world's units, houses and soldiers.
class Reporter {
public:
    explicit Reporter(uint32_t every) : every_(every), last_(std::chrono::steady_clock::now()) {}

    void AfterTick()
    {
        const uint32_t tick = g_session->tick();
        // The zero test has to stand first, or the remainder would divide by zero.
        if (every_ == 0 || tick % every_ != 0) return;
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last_).count();
        PlayerCounts all;
        for (uint8_t p = 0; p < kMaxPlayers; ++p) {
            CountUnits(p, all);
            CountHouses(p, all);
        }
        std::printf("report tick=%u ticks_per_s=%.0f units=%u houses=%u sites=%u soldiers=%u\n", tick,
                    seconds > 0 ? (tick - lastTick_) / seconds : 0.0, all.units, all.houses, all.sites, all.soldiers);
        std::fflush(stdout);
        // The time taken before the counting is kept, so the cost of counting and printing falls
        // into the next period's rate.
        last_ = now;
        lastTick_ = tick;
    }

private:
    uint32_t every_;
    // Read when the reporter is made, so the session must already be running. For a game loaded at
    // tick 950 with reports every 100, the first report at 1000 covers 50 ticks.
    uint32_t lastTick_ = g_session->tick();
    std::chrono::steady_clock::time_point last_;
};

// ended is set only when the session itself stops the game. A run that reached its tick limit has
// ended false and winner -1. saveFailed with an empty saveError means the --save-at file failed.
struct RunResult {
    bool ended = false;
    uint8_t how = 0;
    bool saveFailed = false;
    std::string saveError;
    bool saved = false;
    int winner = -1;  // of a battle
    bool inFlightSaved = false;
    battle::DeathWatch deaths;
};

// A battle is over when a side has no soldier left.
bool BattleOver(RunResult& r)
{
    // While the result is -1 the run goes on. That includes both sides being wiped out in one
    // tick, when only the tick limit or the session ends it.
    r.winner = battle::CountSoldiers().Winner();
    return r.winner >= 0;
}

// The first tick from K with missiles in the air is saved, and the missiles are counted.
bool SaveInFlight(const Options& o, RunResult& r)
{
    // True means carry on, whether or not anything was saved; false is kept for a file that could
    // not be written. inFlightSaved limits this to one save per run.
    if (!o.saveInFlight || r.inFlightSaved || g_session->tick() < o.inFlightTick) return true;
    const uint32_t missiles = battle::MissilesInFlight();
    if (missiles == 0) return true;
    if (!g_session->SaveToFile(o.inFlightFile)) return false;
    r.inFlightSaved = true;
    std::printf("saved tick=%u missiles=%u\n", g_session->tick(), missiles);
    return true;
}

// One pass per 100 ms of virtual time, so every pass runs exactly one step.
RunResult RunTo(const Options& o, os::VirtualClock& clock, const std::vector<ScriptedCommand>& script)
{
    // The loop is left at the tick limit, at the end of the game, on a failed save or when a
    // battle is decided, whichever comes first.
    RunResult r;
    size_t next = 0;
    Reporter reporter(o.reportEvery);
    while (g_session->tick() < o.ticks) {
        uint32_t coming = g_session->tick() + 1;
        // Commands go into the queue before the step of their tick. The test is <= so that ticks
        // already past do not block the rest: in a game loaded at tick 500, commands for 10 and
        // 501 are both pushed ahead of tick 501.
        while (next < script.size() && script[next].tick <= coming) {
            const ScriptedCommand& c = script[next++];
            if (g_commandQueue) g_commandQueue->Push(c.player, c.code, c.arg[0], c.arg[1], c.arg[2], c.arg[3]);
        }
        if (!o.battle.empty()) {
            // The director's orders follow the scripted ones of the same tick. Before comes last
            // ahead of the step, so its lists show the world just as the step finds it.
            battle::Direct(o.battle, coming);
            r.deaths.Before();
        }
        // The clock is manual and moves only here. Without this advance no time would pass for Run
        // and the tick would stand still.
        clock.Advance(100);
        uint8_t result = g_session->Run();
        // Done before the result is looked at, so deaths in the game's last tick are counted too.
        if (!o.battle.empty()) r.deaths.After();
        // The tick that ends the game is neither reported nor saved, even when it is the save
        // tick.
        if (result != GameSession::kGoOn) {
            r.ended = true;
            r.how = result;
            return r;
        }
        reporter.AfterTick();
        // The save is made after the tick has run. A save tick at or below the starting tick is
        // never met, and main reports that.
        if (o.saveAt && g_session->tick() == o.saveTick) {
            if (!g_session->SaveToFile(o.saveFile)) {
                // saveError stays empty here; main then builds the message from the --save-at
                // values.
                r.saveFailed = true;
                return r;
            }
            r.saved = true;
        }
        if (o.battle.empty()) continue;
        if (!SaveInFlight(o, r)) {
            r.saveFailed = true;
            r.saveError = "cannot save to " + o.inFlightFile;
            return r;
        }
        if (BattleOver(r)) return r;
    }
    return r;
}

}  // namespace

// Arguments, command file and data folder are checked first, so mistakes there fail before a
// session exists. The order after that matters: clock and host are in place before the session
// starts, and the hash is taken before the picture. Once the host is set, each way out shuts the
// session down while the host still exists.
int main(int argc, char** argv)
{
    Options o;
    std::string error;
    if (!ParseArgs(argc, argv, o, error)) {
        Usage();
        return Fail(error);
    }
    std::vector<ScriptedCommand> script;
    // The whole script is read before the run, so a bad line stops it here and not halfway
    // through.
    if (!o.commands.empty() && !ReadCommandFile(o.commands, script, error)) return Fail(error);
    std::error_code ec;
    if (!std::filesystem::is_directory(o.dir, ec)) return Fail("not a data folder: " + o.dir);
    // From here on relative paths mean the data folder; the option paths were made absolute while
    // parsing.
    if (chdir(o.dir.c_str()) != 0) return Fail("cannot enter " + o.dir + ": " + std::strerror(errno));

    if (o.net.enabled) {
        HeadlessHost netHost;
        netHost.printMessages = o.messages;
        NetRun run;
        run.ticks = o.ticks;
        // run only points to the script, which lives in main until the network game has returned.
        run.script = &script;
        if (o.stats) run.printStats = PrintStats;
        run.saveAt = o.saveAt;
        run.saveTick = o.saveTick;
        run.saveFile = o.saveFile;
        return RunNetworkGame(o.net, run, netHost);
    }

    os::VirtualClock clock(0, os::VirtualClock::Mode::Manual);
    // Declared after the clock it refers to, and so destroyed before it.
    os::ScopedClock scoped(clock);
    HeadlessHost host;
    host.printMessages = o.messages;
    g_session->SetHost(&host);
    if (!StartSession(o, error)) {
        g_session->Shutdown();
        return Fail(error);
    }

    CommandRecorder recorder;
    if (!o.record.empty()) {
        if (!recorder.Open(o.record)) {
            g_session->Shutdown();
            return Fail("cannot write " + o.record);
        }
        // Set after the session has started, so the record holds only commands executed from here
        // on.
        if (g_commandQueue) g_commandQueue->SetObserver(&recorder);
    }

    // A loaded game need not start at 0, so the ticks run are measured from here.
    uint32_t startTick = g_session->tick();
    auto begin = std::chrono::steady_clock::now();
    RunResult r = RunTo(o, clock, script);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (r.saveFailed) {
        g_session->Shutdown();
        if (!r.saveError.empty()) return Fail(r.saveError);
        return Fail("cannot save at tick " + std::to_string(o.saveTick) + " to " + o.saveFile);
    }

    // With --save-at 2000 and --ticks 1000 the save would otherwise be missed without a word. A
    // game that ended by itself is let through.
    if (o.saveAt && !r.saved && !r.ended) {
        g_session->Shutdown();
        return Fail("the save tick " + std::to_string(o.saveTick) + " was not run");
    }

    // The queue lets go of the recorder before its file is closed. Without --record there is no
    // file, and Close simply returns true.
    if (g_commandQueue) g_commandQueue->SetObserver(nullptr);
    if (!recorder.Close()) {
        g_session->Shutdown();
        return Fail("cannot write " + o.record);
    }

    // The rate uses only the ticks of this run, while the printed tick is the session's own.
    uint32_t ran = g_session->tick() - startTick;
    uint64_t hash = World::Hash();
    if (o.stats) PrintStats();
    // Any result other than kWon is printed as lost.
    if (r.ended) std::printf("ended=%s tick=%u\n", r.how == GameSession::kWon ? "won" : "lost", g_session->tick());
    if (!o.battle.empty()) {
        const battle::Count left = battle::CountSoldiers();
        // -1 becomes "none": the run stopped with no side beaten, or with both at zero.
        const std::string winner = r.winner < 0 ? "none" : std::to_string(r.winner);
        std::printf("battle deaths blows=%u missiles=%u\n", r.deaths.byBlows, r.deaths.byMissiles);
        std::printf("battle winner=%s soldiers=%u/%u tick=%u\n", winner.c_str(), left.soldiers[0], left.soldiers[1],
                    g_session->tick());
    }
    double rate = seconds > 0 ? ran / seconds : 0.0;
    std::printf("ticks=%u hash=%016" PRIx64 " ticks_per_s=%.0f\n", g_session->tick(), hash, rate);
    // The picture is taken after the hash: drawing touches only presentation fields.
    if (!o.shot.path.empty() && !o.shot.viewGiven && host.viewMoved) {
        // An explicit --view wins; otherwise the picture is centred where the view was last moved
        // during the run.
        o.shot.centreGiven = true;
        o.shot.centreX = host.viewCentreX;
        o.shot.centreY = host.viewCentreY;
    }
    // The picture is written while the session still holds its world, hence before Shutdown.
    if (!o.shot.path.empty() && !WriteShot(o.shot, error)) {
        g_session->Shutdown();
        return Fail(error);
    }
    g_session->Shutdown();
    return 0;
}
