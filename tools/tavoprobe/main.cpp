// tavoprobe: drives libtavo.so as the game does, from a line script, and
// prints every event with its arguments. It uses the public header and the
// dynamic loader only. Script lines:
//   start                     Tavo_Startup and Tavo_QueryInterface
//   init                      Initialize ("HRTW", 1471, no GUID, mask 4)
//   register                  RegisterSink
//   call NAME ARG...          one ITavoService operation (see Call below); a text
//                             argument is one word, %20 stands for a space; the last
//                             text of SendChat, SendGameInfo and SendRequest33 takes
//                             the rest of the line
//   expect EVENT [MS] [TEXT]  wait (5000 ms) for an unseen event of that name whose
//                             line contains TEXT
//   sleep MS
//   cleanup                   UnregisterSink, then Tavo_Cleanup
// Events print as: event NAME ARG... [caller] when raised on the script's thread.
// Exit code: 0 when every step worked, 1 at the first that did not.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tavo/tavo.h"

namespace {

// Events can print from other threads than the script's, and this keeps their lines whole.
std::mutex g_printLock;

void Print(const std::string& line)
{
    std::lock_guard<std::mutex> hold(g_printLock);
    std::fprintf(stdout, "%s\n", line.c_str());
    // Flushed per line, so the output up to a crash or a hang is not lost in a buffer.
    std::fflush(stdout);
}

std::string Quote(const char* text)
{
    // A null pointer prints bare, which tells it from an empty text, printed as two quotes.
    if (!text) return "null";
    return "\"" + std::string(text) + "\"";
}

std::string Unescape(const std::string& word)
{
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        // "a%20b" becomes "a b"; the loop's own step adds to the 2 to pass three characters. A
        // "%2" at the end of the word compares unequal and stays as it is, like any other percent
        // sign.
        if (word.compare(i, 3, "%20") == 0) {
            out.push_back(' ');
            i += 2;
        } else {
            out.push_back(word[i]);
        }
    }
    return out;
}

// Turns each callback into one text line, which Note prints and stores in unseen_; the script's
// thread takes lines out again through Expect. The mutex and the condition variable connect the
// two sides, so a callback may come from another thread. The object must outlive its registration
// with the service.
class ProbeSink : public ITavoServiceSink {
public:
    explicit ProbeSink(std::thread::id script) : script_(script) {}
    // Set by main in the "start" step; the list, property and game callbacks read through it, so
    // it has to be there before the sink is registered.
    ITavoService* service = nullptr;
    // The script's "$game" argument stands for this number, so a script can join a game whose
    // number it cannot know beforehand.
    uint32_t lastGame = 0;

    // The first unseen event named `name` whose line holds `text`, within the wait.
    bool Expect(const std::string& name, uint32_t waitMs, const std::string& text)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // One fixed deadline, so unrelated events that wake the wait do not extend it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            // Scans from the oldest line and leaves those it passes over in place, so a script may
            // expect events in another order than they came.
            for (auto it = unseen_.begin(); it != unseen_.end(); ++it) {
                // The name must end at a space or at the end of the line, so "OnNotice2" does not
                // take a line of OnNotice23.
                if (it->rfind("event " + name + " ", 0) == 0 || *it == "event " + name ||
                    it->rfind("event " + name + " [", 0) == 0) {
                    // The text is looked for in the whole line, arguments included; an empty text
                    // is found in every line.
                    if (it->find(text) == std::string::npos) continue;
                    // A line that matched is used up, so expecting the same event twice needs two
                    // of them.
                    unseen_.erase(it);
                    return true;
                }
            }
            // The wait releases the mutex, which lets Note add lines meanwhile.
            if (changed_.wait_until(lock, until) == std::cv_status::timeout) return false;
        }
    }

    void OnServerPinged(uint32_t results, uint32_t servers, uint32_t address, uint32_t ms) override
    {
        Note("OnServerPinged", {std::to_string(results), std::to_string(servers), std::to_string(address), std::to_string(ms)});
    }
    void OnServerChosen(const char* address) override { Note("OnServerChosen", {Quote(address)}); }
    void OnProgress(uint32_t step) override { Note("OnProgress", {std::to_string(step)}); }
    void OnUdpCheckPassed() override { Note("OnUdpCheckPassed", {}); }
    void OnDisconnected(uint32_t code, const char* text) override
    {
        Note("OnDisconnected", {std::to_string(code), Quote(text)});
    }
    void OnConnected(uint32_t value) override { Note("OnConnected", {std::to_string(value)}); }
    void OnConnectionLost(uint32_t code) override { Note("OnConnectionLost", {std::to_string(code)}); }
    void OnLoginAccepted() override { Note("OnLoginAccepted", {}); }
    void OnLoginRefused(uint32_t code) override { Note("OnLoginRefused", {std::to_string(code)}); }
    void OnRequest25Result(uint32_t code) override { Note("OnRequest25Result", {std::to_string(code)}); }
    void OnAccountResult(uint32_t code) override { Note("OnAccountResult", {std::to_string(code)}); }
    void OnPropertiesReceived(const char* user) override
    {
        std::vector<std::string> args = {Quote(user)};
        // Looks up the names that AddPropertyName accepted, in that order. A lookup that fails
        // prints as name=absent, so an expect can test for that as well.
        for (const std::string& name : propertyNames) {
            char value[600] = {};
            const uint32_t r = service->GetPropertyValue(name.c_str(), value, sizeof value);
            args.push_back(name + "=" + (r == 0 ? Quote(value) : std::string("absent")));
        }
        Note("OnPropertiesReceived", args);
    }
    void OnAddressPinged(uint32_t id, uint32_t address, uint32_t ms) override
    {
        Note("OnAddressPinged", {std::to_string(id), std::to_string(address), std::to_string(ms)});
    }
    void OnCompressedData(const char* name, const void* data, uint32_t length, uint32_t code) override
    {
        // At most 16 bytes are shown, and the later c_str() cuts them at the first zero byte, so
        // binary data may print shorter.
        const std::string start = data ? std::string(static_cast<const char*>(data), length < 16 ? length : 16) : "";
        Note("OnCompressedData", {Quote(name), data ? "data" : "null", std::to_string(length), std::to_string(code),
                                  Quote(start.c_str())});
    }
    void OnUpdateProgress(uint32_t percent, uint32_t received) override
    {
        Note("OnUpdateProgress", {std::to_string(percent), std::to_string(received)});
    }
    void OnUpdateDone(uint32_t success) override { Note("OnUpdateDone", {std::to_string(success)}); }
    void OnCreateGameResult(uint32_t code) override
    {
        uint32_t game = 0;
        // The current game is read inside the callback; it prints as 0 if the call does not fill
        // it in.
        service->GetCurrentGame(&game);
        Note("OnCreateGameResult", {std::to_string(code), "current=" + std::to_string(game)});
    }
    void OnGameStarted(uint32_t code) override { Note("OnGameStarted", {std::to_string(code)}); }
    void OnGameInfo(uint32_t value, const char* text) override { Note("OnGameInfo", {std::to_string(value), Quote(text)}); }
    void OnListReceived(uint32_t code, uint32_t first, uint32_t count) override
    {
        std::vector<std::string> args = {std::to_string(code), std::to_string(first), std::to_string(count)};
        for (uint32_t i = 0; i < count; ++i) {
            // An entry that cannot be read is left out, so the line can hold fewer entries than
            // its count says.
            const CListEntry* e = nullptr;
            if (service->GetListEntry(i, &e) == 0 && e)
                args.push_back(Quote(e->name) + ":" + std::to_string(e->values[1]));
        }
        Note("OnListReceived", args);
    }
    void OnRoomListChanged(uint32_t count) override
    {
        // Read inside the event, as the game does: the lists are not locked now.
        std::vector<std::string> args = {std::to_string(count)};
        // Runs until the service has no further entry instead of trusting the count, so a script
        // can see whether the two agree.
        for (uint32_t i = 0;; ++i) {
            const CRoomEntry* room = nullptr;
            if (service->GetRoomEntry(i, &room) != 0 || !room) break;
            args.push_back(Quote(room->name) + "/" + Quote(room->text) + "/" + std::to_string(room->flags) + "/" +
                           std::to_string(room->users));
        }
        Note("OnRoomListChanged", args);
    }
    void OnGameListChanged(uint32_t count) override
    {
        std::vector<std::string> args = {std::to_string(count)};
        for (uint32_t i = 0;; ++i) {
            const CGameEntry* game = nullptr;
            if (service->GetGameEntry(i, &game) != 0 || !game) break;
            // After the loop this is the number of the last game listed; an empty list leaves the
            // earlier number in place.
            lastGame = game->words[1];
            std::string words;
            // Each word is followed by a comma, so the quoted host comes right after the last one,
            // as in 1,7,"host".
            for (uint32_t w : game->words) words += std::to_string(w) + ",";
            args.push_back(words + Quote(game->host) + "/" + Quote(game->title) + "/" + Quote(game->text) + "/" +
                           Quote(game->settings));
        }
        Note("OnGameListChanged", args);
    }
    void OnUserPresent(const char* n, uint32_t i, uint32_t num, uint32_t ni, uint32_t f, uint32_t id) override
    {
        NoteUser("OnUserPresent", n, i, num, ni, f, id);
    }
    void OnUserJoined(const char* n, uint32_t i, uint32_t num, uint32_t ni, uint32_t f, uint32_t id) override
    {
        NoteUser("OnUserJoined", n, i, num, ni, f, id);
    }
    void OnUserLeft(const char* name) override { Note("OnUserLeft", {Quote(name)}); }
    void OnNotice4(const char* a, const char* b) override { Note("OnNotice4", {Quote(a), Quote(b)}); }
    void OnNotice5(const char* a, const char* b) override { Note("OnNotice5", {Quote(a), Quote(b)}); }
    void OnNotice6(const char* b) override { Note("OnNotice6", {Quote(b)}); }
    void OnRoomEntered(const char* room) override { Note("OnRoomEntered", {Quote(room)}); }
    void OnUserChanged(const char* n, uint32_t i, uint32_t num, uint32_t ni, uint32_t f, uint32_t id) override
    {
        NoteUser("OnUserChanged", n, i, num, ni, f, id);
    }
    void OnNotice10(const char* a, const char* b) override { Note("OnNotice10", {Quote(a), Quote(b)}); }
    void OnNotice16(const char* b) override { Note("OnNotice16", {Quote(b)}); }
    void OnNotice19(const char* b) override { Note("OnNotice19", {Quote(b)}); }
    void OnNotice23(const char* a, const char* b) override { Note("OnNotice23", {Quote(a), Quote(b)}); }
    void OnNotice255(const char* b) override { Note("OnNotice255", {Quote(b)}); }
    void OnRoomRefused(uint32_t code) override { Note("OnRoomRefused", {std::to_string(code)}); }
    void OnCheckRefused(uint32_t code) override { Note("OnCheckRefused", {std::to_string(code)}); }
    void OnCheckAccepted() override { Note("OnCheckAccepted", {}); }
    void OnFileReceived(const char* text, uint32_t one, uint32_t kind, uint32_t size, const void*) override
    {
        Note("OnFileReceived", {Quote(text), std::to_string(one), std::to_string(kind), std::to_string(size)});
    }
    void OnJoinGameResult(uint32_t code) override { Note("OnJoinGameResult", {std::to_string(code)}); }

    // Filled by Call and kept for the rest of the run, so a later query prints the names of
    // earlier ones too.
    std::vector<std::string> propertyNames;

private:
    void NoteUser(const char* event, const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon,
                  uint32_t flags, uint32_t id)
    {
        // One form for present, joined and changed users; the "id=" prefix lets an expect pick the
        // id out from the other numbers.
        Note(event, {Quote(name), std::to_string(icon), std::to_string(number), std::to_string(numberIcon),
                     std::to_string(flags), "id=" + std::to_string(id)});
    }

    void Note(const char* event, const std::vector<std::string>& args)
    {
        std::string line = std::string("event ") + event;
        for (const std::string& a : args) line += " " + a;
        // Marks an event raised from within a call the script's thread was making, as opposed to
        // one from another thread.
        if (std::this_thread::get_id() == script_) line += " [caller]";
        // Printed before it is stored, so once an expect has found the event, its line already
        // stands above the output of later script lines.
        Print(line);
        std::lock_guard<std::mutex> hold(mutex_);
        // Stored whether or not anyone is waiting, so an event that comes before its expect line
        // is still found.
        unseen_.push_back(line);
        changed_.notify_all();
    }

    std::thread::id script_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> unseen_;
};

struct Exports {
    TavoStartupFn startup = nullptr;
    TavoQueryInterfaceFn query = nullptr;
    TavoQueryInterfaceNameFn name = nullptr;
    TavoQueryInterfaceVersionFn version = nullptr;
    TavoCleanupFn cleanup = nullptr;
};

// Base 0 takes decimal, 0x hex and leading-zero octal: "0x1F" is 31 and "010" is 8. Text that is
// no number gives 0.
uint32_t Number(const std::string& text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0)); }

// One operation by name; false for an unknown one.
bool Call(ITavoService& s, ProbeSink& sink, const std::vector<std::string>& a, const std::string& rest, uint32_t& r)
{
    const std::string& op = a[0];
    // A missing argument becomes an empty text, and through num a 0, so a call with too few words
    // still runs.
    auto arg = [&](size_t i) { return i < a.size() ? Unescape(a[i]) : std::string(); };
    auto num = [&](size_t i) {
        const std::string t = arg(i);
        return t == "$game" ? sink.lastGame : Number(t);
    };
    if (op == "Connect") r = s.Connect(arg(1).c_str());
    else if (op == "Disconnect") r = s.Disconnect();
    else if (op == "RequestAccount") r = s.RequestAccount(arg(1).c_str(), arg(2).c_str());
    else if (op == "Login") r = s.Login(arg(1).c_str(), arg(2).c_str());
    else if (op == "RequestRoomList") r = s.RequestRoomList(num(1));
    else if (op == "EnterRoom") r = s.EnterRoom(arg(1).c_str(), a.size() > 2 && a[2] != "-" ? arg(2).c_str() : nullptr, num(3));
    else if (op == "LeaveRoom") r = s.LeaveRoom();
    else if (op == "SendChat") r = s.SendChat(rest.c_str());
    else if (op == "CreateGame") r = s.CreateGame(num(1), 0, arg(2).c_str(), arg(3).c_str(), arg(4).c_str());
    else if (op == "RequestGameList") r = s.RequestGameList(num(1), nullptr);
    else if (op == "JoinGame") r = s.JoinGame(num(1));
    else if (op == "LeaveGame") r = s.LeaveGame();
    else if (op == "StartGame") r = s.StartGame();
    else if (op == "SendGameInfo") r = s.SendGameInfo(num(1), rest.c_str());
    else if (op == "BeginPropertyQuery") r = s.BeginPropertyQuery(arg(1).c_str());
    else if (op == "AddPropertyName") {
        r = s.AddPropertyName(arg(1).c_str());
        // Remembered only when the service took the name, since OnPropertiesReceived asks for each
        // name in this list.
        if (r == 0) sink.propertyNames.push_back(arg(1));
    } else if (op == "SendPropertyQuery") r = s.SendPropertyQuery();
    else if (op == "SetProperty") r = s.SetProperty(arg(1).c_str(), arg(2).c_str());
    else if (op == "RequestCompressedData") r = s.RequestCompressedData(arg(1).c_str());
    else if (op == "ReportFileChecksum") r = s.ReportFileChecksum(arg(1).c_str(), arg(2).c_str());
    else if (op == "SendRequest33") r = s.SendRequest33(num(1), num(2), rest.c_str(), num(3));
    else if (op == "SendRequest41") r = s.SendRequest41(num(1), num(2), num(3), num(4));
    else if (op == "StartKeepAlive") r = s.StartKeepAlive();
    else if (op == "StopKeepAlive") r = s.StopKeepAlive();
    else return false;
    // True means that the operation exists, not that it succeeded; its result goes back in r.
    return true;
}

// The text after the first `skip` words of a line.
std::string RestAfter(const std::string& line, size_t skip)
{
    // Passes over words and the spaces before them, then returns the rest with its inner spacing:
    // "call SendGameInfo 5 hello  there" with skip 3 gives "hello  there". A line with too few
    // words gives an empty text. Words are parted by spaces here, not by tabs.
    size_t at = 0;
    for (size_t i = 0; i < skip; ++i) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos) return {};
        at = line.find(' ', at);
        if (at == std::string::npos) return {};
    }
    at = line.find_first_not_of(' ', at);
    return at == std::string::npos ? std::string() : line.substr(at);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavoprobe LIBRARY SCRIPT\n");
        return 64;
    }
    // RTLD_NOW makes an unresolved function symbol fail here and not in the middle of a script,
    // and RTLD_LOCAL keeps the library's symbols out of later lookups by other libraries.
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "tavoprobe: %s\n", dlerror());
        return 1;
    }
    Exports x;
    x.startup = reinterpret_cast<TavoStartupFn>(dlsym(module, "Tavo_Startup"));
    x.query = reinterpret_cast<TavoQueryInterfaceFn>(dlsym(module, "Tavo_QueryInterface"));
    x.name = reinterpret_cast<TavoQueryInterfaceNameFn>(dlsym(module, "Tavo_QueryInterfaceName"));
    x.version = reinterpret_cast<TavoQueryInterfaceVersionFn>(dlsym(module, "Tavo_QueryInterfaceVersion"));
    x.cleanup = reinterpret_cast<TavoCleanupFn>(dlsym(module, "Tavo_Cleanup"));
    // Checked before the first script line, so the steps below can call any export without testing
    // it.
    if (!x.startup || !x.query || !x.name || !x.version || !x.cleanup) {
        std::fprintf(stderr, "tavoprobe: an export is missing\n");
        return 1;
    }
    std::ifstream script(argv[2]);
    // Built on the thread that runs the script, whose id it keeps for the [caller] mark.
    ProbeSink sink(std::this_thread::get_id());
    ITavoService* service = nullptr;
    bool started = false;
    int failed = 0;
    std::string line;
    int number = 0;
    while (!failed && std::getline(script, line)) {
        // Blank lines and comments count too, so the number reported matches the line in the
        // script file.
        ++number;
        // A comment mark counts in the first column only; an indented '#' is taken as a verb and
        // fails.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::vector<std::string> a;
        for (std::string w; words >> w;) a.push_back(w);
        if (a.empty()) continue;
        const std::string& verb = a[0];
        if (verb == "start") {
            x.startup();
            started = true;
            if (x.query(&service, nullptr, nullptr) != 0 || !service) failed = number;
            // Has to happen before "register", as some callbacks read from the service at once.
            sink.service = service;
            Print("started " + std::string(x.name()).substr(0, 17));
        } else if (verb == "init" && service) {
            // The letters H, R, T, W from the low byte up, the same value as lobbyload sends.
            const uint32_t game = 'H' | ('R' << 8) | ('T' << 16) | (static_cast<uint32_t>('W') << 24);
            if (service->Initialize(game, 1471, nullptr, 4) != 0) failed = number;
        } else if (verb == "register" && service) {
            if (service->RegisterSink(&sink) != 0) failed = number;
        } else if (verb == "call" && service && a.size() >= 2) {
            const std::vector<std::string> args(a.begin() + 1, a.end());
            // Counts the words before the free text, "call" and the name included: 2 for SendChat,
            // 3 after one number, 5 after three. The three numbers of SendRequest33 thus come
            // before its text in the script, though the call takes the text third. Operations
            // without free text ignore the rest.
            const size_t restSkip = args[0] == "SendChat" ? 2 : args[0] == "SendGameInfo" ? 3 : 5;
            uint32_t result = 0;
            // An unknown name stops the script, while an operation that returns an error code does
            // not; the code is printed for the reader to judge.
            if (!Call(*service, sink, args, RestAfter(line, restSkip), result)) failed = number;
            Print("call " + args[0] + " " + std::to_string(result));
        } else if (verb == "expect" && a.size() >= 2) {
            // The text can be given only after a wait time, as in "expect OnNotice5 1000 hello
            // there". It is taken as it stands, so spaces are written plainly and not as %20.
            const uint32_t wait = a.size() >= 3 ? Number(a[2]) : 5000;
            const std::string text = a.size() >= 4 ? RestAfter(line, 3) : std::string();
            if (!sink.Expect(a[1], wait, text)) {
                Print("expect failed: " + a[1] + " " + text);
                failed = number;
            }
        } else if (verb == "sleep" && a.size() == 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(Number(a[1])));
        } else if (verb == "cleanup" && service) {
            ITavoServiceSink* old = nullptr;
            // The sink is taken out before the library is shut down, and the pointer handed back
            // shows whether it was the one registered here.
            service->UnregisterSink(&old);
            x.cleanup();
            started = false;
            // Steps that need the service now end in "cannot run line" until another "start"
            // fetches one.
            service = nullptr;
            Print(std::string("cleaned up") + (old == &sink ? "" : " (another sink was set)"));
        } else {
            Print("cannot run line " + std::to_string(number) + ": " + line);
            // Also reached by a known verb with too few words or one used before "start", since
            // the service test is part of each condition that needs it.
            failed = number;
        }
    }
    // Reached with a live service after a failed step or a script without "cleanup". The sink is a
    // local of main, so it has to be unregistered before main returns and destroys it.
    if (started && service) {
        service->UnregisterSink(nullptr);
        x.cleanup();
    }
    if (failed) Print("failed at line " + std::to_string(failed));
    return failed ? 1 : 0;
}
