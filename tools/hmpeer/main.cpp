// hmpeer: a small peer that loads libtavo.so through its exports, as an
// application would, and drives one game session from standard input.
//   hmpeer host  --bind ADDR:PORT --name SESSION [--password P] [--player NAME]
//   hmpeer join  --bind ADDR:PORT --to ADDR[:PORT] --name SESSION [--password P] [--player NAME]
//   hmpeer query --bind ADDR:PORT --to ADDR[:PORT]
// Further options: --folder DIR (files are sent from and received into it),
// --refuse (the host's ApproveJoin answers 0), --file-limit BYTES.
// Commands, one a line: chat TEXT, chat-to SLOT TEXT, group-chat GROUP TEXT,
// data TEXT, data-host TEXT, data-to SLOT TEXT, burst COUNT (that many
// sequenced user data "m<i>" to all), prop ID VALUE, send-file SLOT PATH
// (a bare name is taken from --folder),
// request-file SLOT NAME, state VALUE, start, kick SLOT, close, players,
// query, sleep MS, leave, quit. Every sink event prints as one line that
// starts with the sink operation's name; command results print as "result".
// The library's settings live in a private folder removed at exit.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <ftw.h>
#include <iostream>
#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/registry/registry_store.h"
#include "tavo/tavo.h"

namespace {

// Host and Join are given kApplicationB before kApplicationA, while Query is given kApplicationA
// first. All peers must be built with the same values to belong to one application.
constexpr uint32_t kApplicationA = 0x48524D52;  // "HRMR"
constexpr uint32_t kApplicationB = 1471;
constexpr uint32_t kSessionId = 0x00C0FFEE;

// Sink events and command results share stdout; the lock keeps each line whole when they come from
// different threads.
std::mutex g_printLock;

// Flushes after every line because stdout is fully buffered when it goes to a pipe, and a program
// driving this peer must see each event as it happens.
void Print(const std::string& line)
{
    std::lock_guard<std::mutex> hold(g_printLock);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Turns bytes outside 32..126 into dots, so user data with a line break in it still prints as one
// line: the bytes 'a', 10, 'b' give "a.b".
std::string Printable(const void* data, uint32_t length)
{
    std::string text;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (uint32_t i = 0; i < length; ++i) text.push_back(bytes[i] >= 32 && bytes[i] < 127 ? static_cast<char>(bytes[i]) : '.');
    return text;
}

struct Options {
    std::string mode;
    std::string bind;
    std::string to;
    std::string name;
    std::string password;
    std::string player = "peer";
    std::string folder;
    // Kept as text so that empty means the option was not given; a limit of 0 can still be passed
    // on.
    std::string fileLimit;
    bool refuse = false;
};

// Receives both the session's and the query's events, so one object is registered twice in Run.
// The callbacks report and do not act, apart from OnJoinAccepted, which keeps the slot, and
// ApproveJoin, whose return value is the host's answer. Run fills in refuse and session before it
// registers the sink, so the first callback already finds them set.
class PeerSink final : public ITavoGameSink, public ITavoGameQuerySink {
public:
    bool refuse = false;

    void OnGamePropertyChanged(uint32_t sender, uint32_t id) override
    {
        // A game property belongs to no player, so its value is read with slot 0.
        Print("OnGamePropertyChanged from=" + std::to_string(sender) + " id=" + Hex(id) + Value(id, 0));
    }
    void OnPlayerPropertyChanged(uint32_t sender, uint32_t slot, uint32_t id) override
    {
        Print("OnPlayerPropertyChanged from=" + std::to_string(sender) + " slot=" + std::to_string(slot) +
              " id=" + Hex(id) + Value(id, slot));
    }
    void OnGroupPropertyChanged(uint32_t sender, uint32_t group, uint32_t id) override
    {
        Print("OnGroupPropertyChanged from=" + std::to_string(sender) + " group=" + std::to_string(group) +
              " id=" + Hex(id));
    }
    void OnPrivateChat(uint32_t sender, const char* text) override
    {
        Print("OnPrivateChat from=" + std::to_string(sender) + " text=" + text);
    }
    void OnGroupChat(uint32_t sender, const char* text) override
    {
        Print("OnGroupChat from=" + std::to_string(sender) + " text=" + text);
    }
    void OnGameChat(uint32_t sender, const char* text) override
    {
        Print("OnGameChat from=" + std::to_string(sender) + " text=" + text);
    }
    void OnSessionClosed(uint32_t sender, uint32_t reason) override
    {
        Print("OnSessionClosed from=" + std::to_string(sender) + " reason=" + Hex(reason));
    }
    void OnGameStarted() override { Print("OnGameStarted"); }
    void OnPlayerLeft(uint32_t sender, uint32_t slot, uint32_t reason) override
    {
        Print("OnPlayerLeft from=" + std::to_string(sender) + " slot=" + std::to_string(slot) + " reason=" + Hex(reason));
    }
    void OnPlayerJoined(uint32_t slot, const char* name) override
    {
        Print("OnPlayerJoined slot=" + std::to_string(slot) + " name=" + name);
    }
    void OnJoinAccepted(uint32_t slot) override
    {
        // The prop command needs this slot to name the owner of a player property. It stays 0
        // until this event comes.
        ownSlot = slot;
        Print("OnJoinAccepted slot=" + std::to_string(slot));
    }
    void OnJoinRefused(uint32_t code) override { Print("OnJoinRefused code=" + Hex(code)); }
    uint32_t ApproveJoin(const char* name, uint32_t address) override
    {
        Print("ApproveJoin name=" + std::string(name) + " address=" + Hex(address) + (refuse ? " answer=0" : " answer=1"));
        return refuse ? 0 : 1;
    }
    void OnEnumPlayer(uint32_t slot) override { Print("OnEnumPlayer slot=" + std::to_string(slot)); }
    void OnGameData(uint32_t sender, uint32_t flags, const void* data, uint32_t length) override
    {
        Print("OnGameData from=" + std::to_string(sender) + " flags=" + Hex(flags) + " text=" + Printable(data, length));
    }
    void OnGroupData(uint32_t group, uint32_t sender, uint32_t flags, const void* data, uint32_t length) override
    {
        Print("OnGroupData group=" + std::to_string(group) + " from=" + std::to_string(sender) + " flags=" + Hex(flags) +
              " text=" + Printable(data, length));
    }
    void OnPrivateData(uint32_t sender, uint32_t flags, const void* data, uint32_t length) override
    {
        Print("OnPrivateData from=" + std::to_string(sender) + " flags=" + Hex(flags) + " text=" + Printable(data, length));
    }
    void OnFileOffered(uint32_t sender, const char* name, uint32_t code) override
    {
        Print("OnFileOffered from=" + std::to_string(sender) + " name=" + name + " code=" + Hex(code));
    }
    void OnFileRequested(uint32_t sender, const char* name) override
    {
        Print("OnFileRequested from=" + std::to_string(sender) + " name=" + name);
    }
    void OnFileTransferNotice(uint32_t sending, uint32_t receiving, const char* name) override
    {
        Print("OnFileTransferNotice from=" + std::to_string(sending) + " to=" + std::to_string(receiving) + " name=" + name);
    }
    void OnFileTransferStatus(uint32_t sending, uint32_t receiving, const char* name, uint32_t percent) override
    {
        // Every piece reports; only whole tens are worth a line.
        if (percent % 10 != 0 || percent == lastPercent_) return;
        // Remembers the last ten printed, since several pieces can report the same percentage: 10,
        // 10, 11, 20 gives two lines, for 10 and 20.
        lastPercent_ = percent;
        Print("OnFileTransferStatus from=" + std::to_string(sending) + " to=" + std::to_string(receiving) +
              " name=" + name + " percent=" + std::to_string(percent));
    }
    void OnFileTransferResult(uint32_t sender, uint32_t slot, const char* name, uint32_t code) override
    {
        // Without this reset, a file that ends at 100 would silence the next one if that reported
        // 100 straight away. The reset value is no multiple of ten, so it can never equal a
        // percentage that is due to be printed.
        lastPercent_ = 0xFFFFFFFFu;
        Print("OnFileTransferResult from=" + std::to_string(sender) + " to=" + std::to_string(slot) + " name=" + name +
              " code=" + Hex(code));
    }
    void OnGameFound(const TavoGameFound* found) override
    {
        char address[32];
        // The address holds its first part in the top byte: 0x7F000001 prints as 127.0.0.1.
        std::snprintf(address, sizeof address, "%u.%u.%u.%u", found->address >> 24, (found->address >> 16) & 255,
                      (found->address >> 8) & 255, found->address & 255);
        Print("OnGameFound name=" + std::string(found->sessionName) + " host=" + found->hostName + " players=" +
              std::to_string(found->playerCount) + " address=" + address + " port=" + std::to_string(found->port) +
              " state=" + std::to_string(found->gameState) + " rtt=" + std::to_string(found->roundTripMs));
    }

    // Borrowed from the library and never deleted here; null makes Value return nothing.
    ITavoGameSession* session = nullptr;
    // Atomic because a callback writes it while the command loop reads it, possibly on another
    // thread.
    std::atomic<uint32_t> ownSlot{0};

private:
    // Reads the property back through the session. If there is no session, or the id cannot be
    // read as an integer, the result is empty and the event line simply ends without a value.
    std::string Value(uint32_t id, uint32_t slot)
    {
        if (!session) return "";
        int32_t value = 0;
        if (session->GetIntProperty(slot, id, &value) != kTavoOk) return "";
        return " value=" + std::to_string(value);
    }
    uint32_t lastPercent_ = 0xFFFFFFFFu;
};

bool SplitAddress(const std::string& text, std::string& address, uint32_t& port)
{
    const size_t colon = text.find(':');
    address = text.substr(0, colon);
    if (colon == std::string::npos) return !address.empty();
    port = static_cast<uint32_t>(std::strtoul(text.c_str() + colon + 1, nullptr, 10));
    return !address.empty() && port > 0 && port < 65536;
}

// Callback for nftw in main. A result other than 0 ends the walk, so the first entry that cannot
// be removed leaves the rest in place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// A settings folder of this run only, so the user's own settings stay untouched.
std::string PrivateSettings()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/hmpeer-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so from here on pattern is the real
    // path. The empty string tells main that no folder was made.
    if (!mkdtemp(pattern.data())) return "";
    // Both variables must be set before anything touches the registry: Run writes settings first
    // and then loads the library. Changing the environment this early also keeps it clear of any
    // threads the library may start.
    setenv("XDG_CONFIG_HOME", (pattern + "/user").c_str(), 1);
    setenv("HEARTHMOOR_MACHINE_REGISTRY", (pattern + "/machine").c_str(), 1);
    registry::ResetFolders();
    return pattern;
}

void WriteNumber(const char* name, uint32_t number)
{
    registry::Value value;
    value.type = registry::kDword;
    // Stores the number low byte first, whatever the machine's own order: 6112 is 0x17E0 and
    // becomes E0 17 00 00.
    for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<uint8_t>(number >> (8 * i)));
    registry::Write(registry::Root::CurrentUser, "Software\\Orvane\\TAVO", name, value);
}

void WriteText(const char* name, const std::string& text)
{
    registry::Value value;
    value.type = registry::kString;
    value.data.assign(text.begin(), text.end());
    // The closing zero is part of the stored data, so "abc" takes four bytes.
    value.data.push_back(0);
    registry::Write(registry::Root::CurrentUser, "Software\\Orvane\\TAVO", name, value);
}

// Takes the mode from the first argument and the flags in any order; a repeated flag overwrites
// the earlier value. Unknown flags and missing values fail. Flags that the mode has no use for are
// accepted.
bool ParseOptions(int argc, char** argv, Options& options)
{
    if (argc < 2) return false;
    options.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        // Steps i past the value, so the loop goes on with the next flag. The value is taken as it
        // stands: "--name --refuse" names the session "--refuse".
        auto next = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (flag == "--bind") ok = next(options.bind);
        else if (flag == "--to") ok = next(options.to);
        else if (flag == "--name") ok = next(options.name);
        else if (flag == "--password") ok = next(options.password);
        else if (flag == "--player") ok = next(options.player);
        else if (flag == "--folder") ok = next(options.folder);
        else if (flag == "--file-limit") ok = next(options.fileLimit);
        else if (flag == "--refuse") options.refuse = true;
        else ok = false;
        if (!ok) return false;
    }
    // Every mode needs its own address; the lines below add what each mode needs besides.
    if (options.bind.empty()) return false;
    if (options.mode == "host") return !options.name.empty();
    if (options.mode == "join") return !options.name.empty() && !options.to.empty();
    if (options.mode == "query") return !options.to.empty();
    return false;
}

// Base 0 lets the prefix choose: "12" is 12, "0x10" is 16 and "010" is 8. Text that is no number
// gives 0. "-1" wraps to 0xFFFFFFFF, which the cast in the prop command turns back into -1.
uint32_t Number(const std::string& word) { return static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 0)); }

// One command line; false for quit.
bool RunCommand(const std::string& line, ITavoGameSession& session, ITavoGameQuery& query, PeerSink& sink)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    std::string rest;
    // Skips the blanks after the verb but keeps those inside the text. With nothing after the
    // verb, rest stays empty.
    std::getline(in >> std::ws, rest);
    auto result = [&](uint32_t code) { Print("result " + verb + " " + Hex(code)); };
    // Splits rest once more: "chat-to 2 hello there" gives 2 and "hello there". Missing parts come
    // out as 0 and an empty text.
    auto firstAndRest = [&](uint32_t& first, std::string& text) {
        std::istringstream words(rest);
        std::string word;
        words >> word;
        first = Number(word);
        std::getline(words >> std::ws, text);
    };
    uint32_t slot = 0;
    std::string text;
    if (verb.empty()) return true;
    if (verb == "quit") return false;
    if (verb == "chat") result(session.SendGameChat(rest.c_str()));
    else if (verb == "chat-to") { firstAndRest(slot, text); result(session.SendPrivateChat(slot, text.c_str())); }
    else if (verb == "group-chat") { firstAndRest(slot, text); result(session.SendGroupChat(slot, text.c_str())); }
    else if (verb == "data") result(session.SendData(kTavoInSequence, static_cast<uint32_t>(rest.size()), rest.data()));
    else if (verb == "data-host")
        result(session.SendData(kTavoInSequence | kTavoSendToHost, static_cast<uint32_t>(rest.size()), rest.data()));
    else if (verb == "data-to") {
        firstAndRest(slot, text);
        // Data goes out with its length and without a closing zero, unlike the chat commands,
        // which pass C strings.
        result(session.SendDataTo(slot, kTavoInSequence, static_cast<uint32_t>(text.size()), text.data()));
    } else if (verb == "burst") {
        const uint32_t count = Number(rest);
        uint32_t code = kTavoOk;
        // Stops at the first message that is refused, and one result line reports the last code.
        // "burst 3" sends m0, m1 and m2; a count of 0 sends nothing and reports kTavoOk.
        for (uint32_t i = 0; i < count && code == kTavoOk; ++i) {
            const std::string message = "m" + std::to_string(i);
            code = session.SendData(kTavoInSequence, static_cast<uint32_t>(message.size()), message.data());
        }
        result(code);
    } else if (verb == "prop") {
        // A player property (id with 0x2000000) is this peer's own.
        firstAndRest(slot, text);
        // Here slot holds the property id, not a slot: "prop 0x2000001 5" sets property 0x2000001
        // to 5, with ownSlot naming the player.
        result(session.SetIntProperty(sink.ownSlot.load(), slot, static_cast<int32_t>(Number(text))));
    } else if (verb == "send-file") {
        // A path names the folder files are sent from (and received into) and the file in it.
        firstAndRest(slot, text);
        // "/tmp/a.txt" becomes folder "/tmp" and file "a.txt". For "/a.txt" the cut is at 0, and
        // one character is kept so the folder is "/" and not empty. A path ending in a slash is
        // not split. The new folder stays in force for later commands, in place of --folder.
        if (const size_t cut = text.rfind('/'); cut != std::string::npos && cut + 1 < text.size()) {
            session.SetFileFolder(text.substr(0, cut ? cut : 1).c_str());
            text = text.substr(cut + 1);
        }
        result(session.OfferFile(slot, text.c_str()));
    }
    else if (verb == "request-file") { firstAndRest(slot, text); result(session.RequestFile(slot, text.c_str())); }
    else if (verb == "state") result(session.SetGameState(Number(rest)));
    else if (verb == "start") result(session.StartGame());
    else if (verb == "kick") result(session.KickPlayer(Number(rest), 0));
    else if (verb == "close") result(session.CloseSession(0));
    else if (verb == "leave") result(session.Leave());
    else if (verb == "players") result(session.EnumPlayers());
    else if (verb == "query") result(query.Query(kApplicationA, kApplicationB));
    else if (verb == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(Number(rest)));
    else Print("unknown command: " + verb);
    // An unknown verb or a failed command does not end the loop; only quit does.
    return true;
}

// Runs one session from settings to cleanup. Returns 2 for a bad --bind and 1 if the library
// cannot be loaded or started. After that it returns 0, even when Host, Join or Query fails: that
// code appears only in the "ready" line.
int Run(const Options& options)
{
    std::string ownAddress;
    // Stays in force when --bind names no port.
    uint32_t ownPort = 6112;
    if (!SplitAddress(options.bind, ownAddress, ownPort)) {
        std::fprintf(stderr, "hmpeer: --bind wants ADDR[:PORT]\n");
        return 2;
    }
    // The settings are written before the library is loaded and started, so they are already in
    // place when it first looks for them.
    WriteNumber("GameDataPort", ownPort);
    // Query has no address parameter, so its target goes through the settings; Join is handed the
    // host's address directly.
    if (options.mode == "query") WriteText("QueryTarget", options.to);
    if (!options.fileLimit.empty()) WriteNumber("FileSizeLimit", Number(options.fileLimit));

    void* module = dlopen(HM_TAVO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // The check on module matters: with glibc a null handle makes dlsym search the program itself
    // instead of failing.
    auto startup = module ? reinterpret_cast<TavoStartupFn>(dlsym(module, "Tavo_Startup")) : nullptr;
    auto queryInterface = module ? reinterpret_cast<TavoQueryInterfaceFn>(dlsym(module, "Tavo_QueryInterface")) : nullptr;
    auto cleanup = module ? reinterpret_cast<TavoCleanupFn>(dlsym(module, "Tavo_Cleanup")) : nullptr;
    if (!startup || !queryInterface || !cleanup) {
        std::fprintf(stderr, "hmpeer: cannot load the service library %s: %s\n", HM_TAVO_LIBRARY, dlerror());
        return 1;
    }
    startup();
    ITavoService* service = nullptr;
    ITavoGameSession* session = nullptr;
    ITavoGameQuery* query = nullptr;
    if (queryInterface(&service, &session, &query) != kTavoOk || !session || !query) {
        std::fprintf(stderr, "hmpeer: the service library could not start (is UDP port %u in use?)\n", ownPort);
        return 1;
    }
    // Lives on this stack frame, so both sinks must be detached before Run returns.
    PeerSink sink;
    sink.refuse = options.refuse;
    sink.session = session;
    // Registered before Host, Join or Query is called, so that no early event is missed.
    session->SetSink(&sink);
    query->SetSink(&sink);
    uint32_t code = kTavoOk;
    if (options.mode == "host") {
        code = session->Host(kApplicationB, kApplicationA, kSessionId, options.name.c_str(), options.password.c_str(),
                             options.player.c_str(), ownAddress.c_str(), 0, "hmpeer", 6);
    } else if (options.mode == "join") {
        std::string hostAddress;
        uint32_t hostPort = 6112;
        // A bad --to address skips Join but does not end the run; the code shows in the "ready"
        // line and commands are still read.
        if (!SplitAddress(options.to, hostAddress, hostPort)) code = kTavoFailed;
        else
            code = session->Join(kApplicationB, kApplicationA, kSessionId, hostAddress.c_str(), hostPort,
                                 options.player.c_str(), options.name.c_str(), options.password.c_str());
    } else {
        code = query->Query(kApplicationA, kApplicationB);
    }
    // Printed whether or not the call succeeded, so a driving program can wait for this line and
    // then read the code in it.
    Print("ready " + options.mode + " " + Hex(code));
    if (!options.folder.empty()) session->SetFileFolder(options.folder.c_str());
    std::string line;
    // The end of standard input ends the session just as quit does.
    while (std::getline(std::cin, line))
        if (!RunCommand(line, *session, *query, sink)) break;
    // Both sinks come off before cleanup and before the PeerSink goes out of scope, so the library
    // is not left with a pointer to a dead object. The pointers handed back are that same stack
    // object and must not be deleted.
    ITavoGameSink* old = nullptr;
    session->RemoveSink(&old);
    ITavoGameQuerySink* oldQuery = nullptr;
    query->TakeSink(&oldQuery);
    cleanup();
    Print("bye");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // Checked before the settings folder is made, so a usage error leaves nothing on disk.
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: hmpeer host --bind ADDR[:PORT] --name SESSION [--password P] [--player NAME]\n"
                     "       hmpeer join --bind ADDR[:PORT] --to ADDR[:PORT] --name SESSION [--password P] [--player NAME]\n"
                     "       hmpeer query --bind ADDR[:PORT] --to ADDR[:PORT]\n"
                     "       (also --folder DIR, --refuse, --file-limit BYTES)\n");
        return 2;
    }
    const std::string settings = PrivateSettings();
    if (settings.empty()) {
        std::fprintf(stderr, "hmpeer: cannot create a settings folder\n");
        return 1;
    }
    const int code = Run(options);
    // FTW_DEPTH visits a folder's contents before the folder itself, which remove needs because it
    // deletes only empty folders. FTW_PHYS keeps the walk from following symbolic links out of the
    // settings folder. The 8 limits how many folders nftw holds open at once.
    nftw(settings.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
    return code;
}
