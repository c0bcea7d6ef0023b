// lobbyd's answers to the client's requests, message by message.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <strings.h>

#include <cryptopp/filters.h>
#include <cryptopp/gzip.h>

#include "tools/lobbyd/lobby_service.h"
#include "tools/lobbyd/wire.h"

namespace {

constexpr uint32_t kLibraryVersion = 0x10020422;
// Bit of a room's FLAGS setting: EnterRoom then asks for the room's exact text.
constexpr uint32_t kRoomNeedsText = 0x40;
// The flag shown to clients in user notices. It is separate from the account flags in the store
// and comes from the configured operator names.
constexpr uint32_t kOperatorFlag = 4;
// GameResults counts scores only for games created with this kind.
constexpr uint32_t kLadderKind = 512;
constexpr uint32_t kRefused = 0x80000000u;
constexpr size_t kMaxRoomUsersShown = 127;
// One more than the 16 characters that names and passwords may have.
constexpr size_t kCredentialField = 17;

// Notice codes passed to SendNotice. kPresent lists to a newcomer who is there, while kJoined
// tells the others about the newcomer.
enum Notice : uint32_t {
    kPresent = 1, kJoined = 2, kLeft = 3, kPrivate = 4, kRoomChat = 5, kStats = 6, kEntered = 7, kPrivateSent = 10,
    kNoRoom = 13, kWrongText = 14, kRoomFull = 15, kRemoved = 16, kError = 19, kGameChat = 23, kMessageOfTheDay = 255,
};

// Reads the word from its lowest byte up: 0x57545248 gives "HRTW".
std::string GameText(uint32_t gameId)
{
    std::string text;
    for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>(gameId >> (8 * i)));
    return text;
}

} // namespace

// Lets messages through in three steps: message 1 only while identifying, then accounts, login and
// checksums once the client is Ready, then the rest after login. A message that comes too early or
// has an unknown id is ignored without an answer.
void LobbyService::Dispatch(Client& c, uint16_t id, const std::vector<uint8_t>& payload)
{
    if (c.dropped) return;
    if (id == 1) {
        if (c.stage == Stage::Identify) Identify(c, payload);
        return;
    }
    if (c.stage != Stage::Ready) return;
    switch (id) {
    case 24: CreateAccount(c, payload); return;
    case 2: Login(c, payload); return;
    case 25: ChangePassword(c, payload); return;
    case 40: FileChecksum(c, payload); return;
    case 19:
        // A keep-alive of a logged-in client is answered with the lobby's files.
        if (c.loggedIn) Announce(c);
        return;
    case 20: return;
    case 18: log_.Line("echo " + std::to_string(WireReader(payload).U32()) + " from " + std::to_string(c.number)); return;
    default: break;
    }
    if (!c.loggedIn) return;
    switch (id) {
    case 3: RoomList(c); break;
    case 6: EnterRoom(c, payload); break;
    case 7: LeaveRoom(c); break;
    case 8: JoinGame(c, payload); break;
    case 9: LeaveGame(c); break;
    case 10: StartGame(c); break;
    case 11: PropertyQuery(c, payload); break;
    case 12: SetProperty(c, payload); break;
    case 14: Chat(c, payload); break;
    case 15: GameResults(c, payload); break;
    case 17: RelayGameInfo(c, payload); break;
    case 23: CompressedFile(c, payload); break;
    case 33: {
        WireReader in(payload);
        // The reads follow the order of the fields on the wire; the third word is read only to
        // step over it.
        const uint32_t a = in.U32(), b = in.U32();
        in.U32();
        const uint32_t d = in.U32();
        log_.Line("request 33 " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + " " +
                  in.Text());
        break;
    }
    case 36: CreateGame(c, payload); break;
    case 38: GameList(c, payload); break;
    case 41: Ranking(c, payload); break;
    default: break;
    }
}

// False leaves out unchanged. An existing empty file gives true and no bytes, so callers that care
// have to test for that themselves.
bool LobbyService::ReadFilesFolderFile(const std::string& name, std::vector<uint8_t>& out) const
{
    // Names that could leave the files folder are refused.
    if (options_.filesFolder.empty() || !SafeFileName(name)) return false;
    std::ifstream in(options_.filesFolder + "/" + name, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Checks game, library version and checksums in that order, and the first mismatch decides the
// code. An accepted client gets the icon table, the rank picture and the server list before the
// accepting answer, and only then becomes Ready.
void LobbyService::Identify(Client& c, const std::vector<uint8_t>& payload)
{
    WireReader in(payload);
    const uint32_t gameId = in.U32();
    c.gameVersion = in.U32();
    const uint32_t library = in.U32();
    // These 60 bytes with the 12 before them and the 8 after them make up the 80 that the payload
    // must have.
    in.Skip(20 + 4 + 16 + 16 + 4);
    const uint32_t programChecksum = in.U32();
    const uint32_t libraryChecksum = in.U32();
    const LobbyConfig& config = options_.config;
    uint32_t code = 0;
    std::string why;
    if (payload.size() < 80 || GameText(gameId) != config.game) code = 1, why = "This lobby is for another game";
    else if (library != kLibraryVersion) code = 2, why = "Library version not supported";
    else if ((config.checkProgram && programChecksum != config.programChecksum) ||
             (config.checkLibrary && libraryChecksum != config.libraryChecksum))
        code = 3, why = "Files do not match";
    // A refusal uses the same message and layout as the acceptance, with the reason in place of
    // the welcome. The connection closes once the answer is out.
    if (code) {
        log_.Line("identify refused " + std::to_string(c.number) + ": " + why);
        Send(c, 1, WireWriter().U32(code).U32(0).Field(why, 256).Field(config.updateHost, 256).Payload());
        c.closeAfterFlush = true;
        WriteClient(c);
        return;
    }
    // The table is sent even without icons, as a count of zero.
    WireWriter icons;
    icons.U32(static_cast<uint32_t>(config.icons.size()));
    for (const IconConfig& icon : config.icons) icons.U32(icon.mask).Field(icon.name, 40).U32(icon.value);
    Send(c, 34, icons.Payload());
    std::vector<uint8_t> picture;
    if (!config.rankFile.empty() && ReadFilesFolderFile(config.rankFile, picture)) Send(c, 21, picture);
    if (!config.servers.empty()) Send(c, 22, WireWriter().Text(config.servers).Payload());
    Send(c, 1, WireWriter().U32(0).U32(c.number).Field(config.welcome, 256).Field(config.updateHost, 256).Payload());
    // From here on Dispatch refuses a second identify and accepts the other requests.
    c.stage = Stage::Ready;
    log_.Line("identified " + std::to_string(c.number));
}

// Answers 0 for success, 3 for a bad name, 5 for a bad password, 2 for a taken name and 6 when the
// store fails. The form is checked here because the store does not do it. The client is not logged
// in by this.
void LobbyService::CreateAccount(Client& c, const std::vector<uint8_t>& payload)
{
    WireReader in(payload);
    std::string name = in.Field(kCredentialField);
    std::string password = in.Field(kCredentialField);
    uint32_t code = 0;
    if (!ValidAccountName(name)) code = 3;
    else if (!ValidPassword(password)) code = 5;
    else if (store_.Find(name)) code = 2;
    else if (!store_.Create(name, password)) code = 6;
    // explicit_bzero is used because a plain memset of a string that is not read again may be
    // optimised away.
    explicit_bzero(password.data(), password.size());
    log_.Line("account " + (ValidAccountName(name) ? name : std::string("(bad name)")) + " code " +
              std::to_string(code));
    Send(c, 24, WireWriter().U32(code).Payload());
}

void LobbyService::Login(Client& c, const std::vector<uint8_t>& payload)
{
    WireReader in(payload);
    const std::string name = in.Field(kCredentialField);
    std::string password = in.Field(kCredentialField);
    // The password is checked before the ban and the double login, so codes 7 and 4 are given only
    // to someone who knows it. One account can be logged in on one connection at a time.
    Account* account = store_.Find(name);
    uint32_t code = 0;
    if (!account) code = 2;
    else if (!store_.Verify(*account, password)) code = 3;
    else if (account->flags & kAccountBanned) code = 7;
    else if (c.loggedIn || ByUser(account->name)) code = 4;
    explicit_bzero(password.data(), password.size());
    log_.Line("login " + (ValidAccountName(name) ? name : std::string("(bad name)")) + " code " +
              std::to_string(code));
    Send(c, 2, WireWriter().U32(code).Payload());
    if (code) return;
    // Takes the stored spelling: an account created as "Bob" that logs in as "BOB" appears as
    // "Bob".
    c.user = account->name;
    c.loggedIn = true;
    c.loginAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch()).count();
    // The first echo is due one full interval after login.
    c.nextEcho = c.loginAt + options_.config.echoIntervalMs;
    Announce(c);
    if (!options_.config.motd.empty()) SendNotice(c, kMessageOfTheDay, 0, "", options_.config.motd);
}

void LobbyService::Announce(Client& c)
{
    // The leading colons name the configuration struct, which the method of the same name would
    // hide. Files are read afresh each time so that the size sent is current, and one that cannot
    // be read is left out.
    for (const ::Announce& a : options_.config.announces) {
        std::vector<uint8_t> file;
        if (!ReadFilesFolderFile(a.file, file)) continue;
        Send(c, 19, WireWriter().U32(static_cast<uint32_t>(file.size())).U32(0).Text(a.file).Text(a.text).Payload());
    }
}

// Works without a login, since the old password is the proof. Codes are 2 for no such account, 3
// for a wrong old password, 5 for an unfit new one and 6 when the store fails.
void LobbyService::ChangePassword(Client& c, const std::vector<uint8_t>& payload)
{
    WireReader in(payload);
    const std::string name = in.Text();
    std::string old = in.Text();
    std::string fresh = in.Text();
    Account* account = store_.Find(name);
    uint32_t code = 0;
    if (!account) code = 2;
    else if (!store_.Verify(*account, old)) code = 3;
    else if (!ValidPassword(fresh)) code = 5;
    else if (!store_.ChangePassword(*account, fresh)) code = 6;
    explicit_bzero(old.data(), old.size());
    explicit_bzero(fresh.data(), fresh.size());
    log_.Line("password change code " + std::to_string(code));
    Send(c, 25, WireWriter().U32(code).Payload());
}

void LobbyService::FileChecksum(Client& c, const std::vector<uint8_t>& payload)
{
    WireReader in(payload);
    const std::string name = in.Field(64);
    const uint32_t checksum = in.U32();
    // A file without an entry is answered with 0. When a name is listed more than once, one
    // mismatch is enough for 1.
    uint32_t code = 0;
    for (const FileCheck& check : options_.config.fileChecks)
        if (strcasecmp(check.name.c_str(), name.c_str()) == 0 && check.checksum != checksum) code = 1;
    log_.Line("checksum " + name + " code " + std::to_string(code));
    Send(c, 40, WireWriter().U32(code).Payload());
}

void LobbyService::RoomList(Client& c)
{
    WireWriter w;
    // The client learns only the low byte of the flags and at most 127 users, so a room of 200
    // shows 127. The real count still decides in EnterRoom whether the room is full.
    w.U32(static_cast<uint32_t>(rooms_.size()));
    for (const Room& r : rooms_)
        w.U32(r.config.flags & 0xFF)
            .U32(static_cast<uint32_t>(std::min(r.members.size(), kMaxRoomUsersShown)))
            .Text(r.config.name)
            .Text(r.config.text);
    Send(c, 3, w.Payload());
}

uint32_t LobbyService::UserFlags(const Client& c) const { return IsOperator(c) ? kOperatorFlag : 0; }

// Compares without case, as account names do, and reads the configuration rather than the
// account's flags.
bool LobbyService::IsOperator(const Client& c) const
{
    for (const std::string& op : options_.config.operators)
        if (strcasecmp(op.c_str(), c.user.c_str()) == 0) return true;
    return false;
}

int32_t LobbyService::Score(const Client& c)
{
    const Account* a = store_.Find(c.user);
    return a ? a->score : 0;
}

// Five values separated by spaces: game, version, games played, wins and address. The address is
// printed as a signed number, so 0xC0A80001 becomes -1062731775.
std::string LobbyService::UserText(Client& c)
{
    const Account* a = store_.Find(c.user);
    return options_.config.game + " " + std::to_string(c.gameVersion) + " " + std::to_string(a ? a->games : 0) +
           " " + std::to_string(a ? a->wins : 0) + " " + std::to_string(static_cast<int32_t>(c.address));
}

void LobbyService::NoticeUser(Client& to, uint32_t code, Client& about)
{
    SendNotice(to, code, static_cast<uint32_t>(Score(about)), about.user, UserText(about), UserFlags(about));
}

// All refusals come before the client leaves its old room, so a failed attempt changes nothing.
// Then the newcomer gets the room's name and its members, and the others hear of the newcomer.
void LobbyService::EnterRoom(Client& c, const std::vector<uint8_t>& payload)
{
    WireReader in(payload);
    in.U32();
    in.U32();
    const std::string name = in.Text();
    const std::string text = in.Text();
    // Stays -1 when no room matches; names compare without case.
    int index = -1;
    for (size_t i = 0; i < rooms_.size(); ++i)
        if (strcasecmp(rooms_[i].config.name.c_str(), name.c_str()) == 0) index = static_cast<int>(i);
    if (index < 0) {
        SendNotice(c, kNoRoom, 0, "", name);
        return;
    }
    Room& room = rooms_[static_cast<size_t>(index)];
    if ((room.config.flags & kRoomNeedsText) && text != room.config.text) {
        SendNotice(c, kWrongText, 0, "", name);
        return;
    }
    if (room.members.size() >= room.config.capacity) {
        SendNotice(c, kRoomFull, 0, "", name);
        return;
    }
    if (c.room >= 0) LeaveRoom(c);
    room.members.push_back(c.number);
    // lastRoom is not reset by LeaveRoom. CreateGame and GameList use it to tie games to the room
    // the player came from.
    c.room = c.lastRoom = index;
    log_.Line("room " + room.config.name + " entered by " + c.user);
    SendNotice(c, kEntered, 0, "", room.config.name);
    // The newcomer is already a member and so gets a notice about itself too; the second loop
    // leaves it out.
    for (uint32_t n : room.members)
        if (Client* other = ByNumber(n)) NoticeUser(c, kPresent, *other);
    for (uint32_t n : room.members)
        if (Client* other = ByNumber(n); other && other != &c) NoticeUser(*other, kJoined, c);
}

void LobbyService::LeaveRoom(Client& c)
{
    if (c.room < 0) return;
    Room& room = rooms_[static_cast<size_t>(c.room)];
    // Removed before the loop, so the leaver gets no notice about itself.
    room.members.erase(std::remove(room.members.begin(), room.members.end(), c.number), room.members.end());
    c.room = -1;
    for (uint32_t n : room.members)
        if (Client* other = ByNumber(n)) SendNotice(*other, kLeft, 0, c.user, "");
}

// Commands are taken first, in a game as well as in a room. A player in a game talks to the game
// even while still listed in a room. The sender is among the members and gets its own line back.
void LobbyService::Chat(Client& c, const std::vector<uint8_t>& payload)
{
    const std::string text = WireReader(payload).Text();
    if (text.empty()) return;
    if (text[0] == '/') {
        Command(c, text);
        return;
    }
    if (c.game) {
        auto g = games_.find(c.game);
        if (g != games_.end())
            for (uint32_t n : g->second.members)
                if (Client* member = ByNumber(n)) SendNotice(*member, kGameChat, 0, c.user, text);
        return;
    }
    if (c.room < 0) {
        SendNotice(c, kError, 0, "", "You are in no room");
        return;
    }
    for (uint32_t n : rooms_[static_cast<size_t>(c.room)].members)
        if (Client* member = ByNumber(n)) SendNotice(*member, kRoomChat, 0, c.user, text);
}

void LobbyService::Command(Client& c, const std::string& line)
{
    std::istringstream words(line);
    std::string verb, target;
    words >> verb >> target;
    std::string rest;
    // Takes the remainder with its spaces. For "/msg Bob hello there" it is " hello there", and
    // only the one separating blank is removed.
    std::getline(words, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    // Finds users who are online. /stats asks the store instead and so also answers for absent
    // players.
    Client* other = target.empty() ? nullptr : ByUser(target);
    if (verb == "/msg") {
        if (!other) return SendNotice(c, kError, 0, "", "No such user: " + target);
        SendNotice(*other, kPrivate, 0, c.user, rest);
        SendNotice(c, kPrivateSent, 0, other->user, rest);
    } else if (verb == "/stats") {
        const Account* a = store_.Find(target);
        if (!a) return SendNotice(c, kError, 0, "", "No such user: " + target);
        SendNotice(c, kStats, 0, "", a->name + ": score " + std::to_string(a->score) + ", games " +
                                         std::to_string(a->games) + ", wins " + std::to_string(a->wins) +
                                         ", losses " + std::to_string(a->losses));
    } else if (verb == "/kick" || verb == "/ban") {
        // The right is checked before the name, so others do not learn from the answer whether a
        // user is online.
        if (!IsOperator(c)) return SendNotice(c, kError, 0, "", "Not allowed");
        if (!other) return SendNotice(c, kError, 0, "", "No such user: " + target);
        const bool ban = verb == "/ban";
        SendNotice(*other, kRemoved, 0, c.user, std::string(ban ? "Banned by " : "Kicked by ") + c.user);
        // A kick only takes the user out of the room and leaves the connection open. A ban also
        // marks the account, which makes Login answer 7 from then on, and closes the connection.
        LeaveRoom(*other);
        if (ban) {
            if (Account* a = store_.Find(other->user)) {
                a->flags |= kAccountBanned;
                store_.Save();
            }
            other->closeAfterFlush = true;
            WriteClient(*other);
        }
    } else {
        SendNotice(c, kError, 0, "", "Unknown command " + verb);
    }
}

void LobbyService::CreateGame(Client& c, const std::vector<uint8_t>& payload)
{
    WireReader in(payload);
    in.U32();
    Game g;
    g.kind = in.U32();
    const uint32_t portWord = in.U32();
    // The port sits in the low two bytes in network order. A word of 0x0000E017 has the bytes 17
    // and E0, which gives 0x17E0, or 6112.
    g.port = ((portWord & 0xFF) << 8) | ((portWord >> 8) & 0xFF);
    in.U32();
    g.title = in.Text();
    g.text = in.Text();
    g.settings = in.Text();
    // A client is in one game at a time; if it hosted the old one, that game is closed by this.
    if (c.game) LeaveGame(c);
    g.id = nextGame_++;
    g.host = c.number;
    g.room = c.lastRoom;
    g.members.push_back(c.number);
    c.game = g.id;
    games_[g.id] = g;
    log_.Line("game " + std::to_string(g.id) + " created by " + c.user);
    Send(c, 5, WireWriter().U32(0).U32(g.id).Payload());
}

void LobbyService::GameList(Client& c, const std::vector<uint8_t>& payload)
{
    (void)payload;
    WireWriter w;
    // Collected first because the number of games goes out ahead of the records. Started games
    // stay in the list and carry a 1.
    std::vector<const Game*> shown;
    for (const auto& [id, g] : games_)
        if (g.room == c.lastRoom) shown.push_back(&g);
    w.U32(static_cast<uint32_t>(shown.size()));
    for (const Game* g : shown) {
        // When the host cannot be found, the record still goes out with address 0 and an empty
        // name, so the count stays right.
        Client* host = ByNumber(g->host);
        w.U32(g->kind).U32(g->id).U32(static_cast<uint32_t>(g->members.size())).U32(kMaxGameMembers)
            .U32(g->started ? 1 : 0).U32(host ? host->address : 0).U32(g->port)
            .Text(host ? host->user : "").Text(g->title).Text(g->text).Text(g->settings);
    }
    Send(c, 4, w.Payload());
}

// Answers 1 for no such game, 2 for a started one and 3 for a full one. A refused client stays in
// the game it is in.
void LobbyService::JoinGame(Client& c, const std::vector<uint8_t>& payload)
{
    const uint32_t id = WireReader(payload).U32();
    auto it = games_.find(id);
    uint32_t code = 0;
    if (it == games_.end()) code = 1;
    else if (it->second.started) code = 2;
    else if (it->second.members.size() >= kMaxGameMembers) code = 3;
    Send(c, 8, WireWriter().U32(code).Payload());
    if (code) return;
    if (c.game) LeaveGame(c);
    Game& g = it->second;
    g.members.push_back(c.number);
    c.game = g.id;
    log_.Line("game " + std::to_string(g.id) + " joined by " + c.user);
    for (uint32_t n : g.members)
        if (Client* member = ByNumber(n)) NoticeUser(c, kPresent, *member);
    for (uint32_t n : g.members)
        if (Client* member = ByNumber(n); member && member != &c) NoticeUser(*member, kJoined, c);
}

// The host's leaving ends the game for everyone, while another member's leaving is only told to
// those who stay.
void LobbyService::LeaveGame(Client& c)
{
    auto it = games_.find(c.game);
    c.game = 0;
    if (it == games_.end()) return;
    Game& g = it->second;
    g.members.erase(std::remove(g.members.begin(), g.members.end(), c.number), g.members.end());
    if (g.host == c.number) {
        for (uint32_t n : g.members)
            if (Client* member = ByNumber(n)) {
                // Cleared for each member so that nobody keeps the id of a game about to be
                // erased.
                member->game = 0;
                SendNotice(*member, kRemoved, 0, c.user, "The game was closed");
            }
        // g refers into the map, so its id has to be read before the erase.
        log_.Line("game " + std::to_string(g.id) + " closed");
        games_.erase(it);
        return;
    }
    for (uint32_t n : g.members)
        if (Client* member = ByNumber(n)) SendNotice(*member, kLeft, 0, c.user, "");
}

// Only the host can start. The 0 sent to all members is also the host's own answer, and JoinGame
// refuses newcomers once the game is marked as started.
void LobbyService::StartGame(Client& c)
{
    auto it = games_.find(c.game);
    if (it == games_.end() || it->second.host != c.number) {
        Send(c, 10, WireWriter().U32(1).Payload());
        return;
    }
    it->second.started = true;
    log_.Line("game " + std::to_string(it->first) + " started");
    for (uint32_t n : it->second.members)
        if (Client* member = ByNumber(n)) Send(*member, 10, WireWriter().U32(0).Payload());
}

void LobbyService::RelayGameInfo(Client& c, const std::vector<uint8_t>& payload)
{
    auto it = games_.find(c.game);
    if (it == games_.end()) return;
    WireReader in(payload);
    in.U32();
    const uint32_t value = in.U32();
    const std::string text = in.Text();
    // The id sent on is the one of the sender's own game, not the first word of the request, which
    // is skipped. The sender gets no copy.
    for (uint32_t n : it->second.members)
        if (Client* member = ByNumber(n); member && member != &c)
            Send(*member, 17, WireWriter().U32(it->first).U32(value).Text(text).Payload());
}

// Accepts results only from the host of a ladder game. Each record is a name and a word that is
// non-zero for a win; names without an account are passed over.
void LobbyService::GameResults(Client& c, const std::vector<uint8_t>& payload)
{
    auto it = games_.find(c.game);
    if (it == games_.end() || it->second.kind != kLadderKind || it->second.host != c.number) return;
    WireReader in(payload);
    in.U32();
    const uint32_t count = in.U32();
    // The count comes from the client, so the end of the payload stops the loop as well.
    for (uint32_t i = 0; i < count && in.Remaining() > 0; ++i) {
        const std::string name = in.Text();
        const uint32_t won = in.U32();
        Account* a = store_.Find(name);
        if (!a) continue;
        ++a->games;
        // A win adds 10 points and a loss takes 5, but not below zero: a score of 3 becomes 0.
        if (won) ++a->wins, a->score += 10;
        else ++a->losses, a->score = std::max(0, a->score - 5);
    }
    // Saved once after all records, because each Save rewrites both files.
    store_.Save();
    log_.Line("ladder results of game " + std::to_string(it->first) + ": " + in.Text());
}

void LobbyService::Ranking(Client& c, const std::vector<uint8_t>& payload)
{
    WireReader in(payload);
    const uint32_t first = in.U32();
    const uint32_t wanted = std::min<uint32_t>(in.U32(), 100);
    const std::vector<const Account*> ranked = store_.Ranking();
    WireWriter w;
    // The comparison guards the subtraction, which would wrap around for a start past the end.
    // With 250 accounts, a start of 240 and 100 wanted, the count is 10 and the ranks sent are 241
    // to 250.
    const uint32_t count = first < ranked.size() ? std::min<uint32_t>(wanted, ranked.size() - first) : 0;
    w.U32(0).U32(first).U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const Account* a = ranked[first + i];
        w.U32(first + i + 1).U32(static_cast<uint32_t>(a->score)).U32(a->games).U32(a->wins).U32(a->losses)
            .Field(a->name, 16);
    }
    Send(c, 16, w.Payload());
}

void LobbyService::PropertyQuery(Client& c, const std::vector<uint8_t>& payload)
{
    WireReader in(payload);
    const uint32_t count = std::min<uint32_t>(in.U32(), 64);
    const std::string user = in.Text();
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count && in.Remaining() > 0; ++i) names.push_back(in.Text());
    WireWriter w;
    // Sends the number of names really read, which is lower than the requested count when the
    // payload ends early. All names follow, then all values in the same order.
    w.U32(static_cast<uint32_t>(names.size())).Text(user);
    for (const std::string& name : names) w.Text(name);
    const bool owner = strcasecmp(user.c_str(), c.user.c_str()) == 0;
    for (const std::string& name : names) {
        // The address is shown to its owner only.
        const bool hidden = strcasecmp(name.c_str(), "Profile\\Email") == 0 && !owner;
        // A hidden value looks the same as one that was never set.
        w.Text(hidden ? std::string() : store_.Property(user, name));
    }
    Send(c, 11, w.Payload());
}

void LobbyService::SetProperty(Client& c, const std::vector<uint8_t>& payload)
{
    WireReader in(payload);
    in.U32();
    const std::string name = in.Text();
    const std::string value = in.Text();
    // Too long a name or value is dropped without an answer. The property is stored under the
    // logged-in user, so a client can change only its own.
    if (name.size() > 63 || value.size() > 511) return;
    store_.SetProperty(c.user, name, value);
}

void LobbyService::CompressedFile(Client& c, const std::vector<uint8_t>& payload)
{
    const std::string name = WireReader(payload).Text();
    std::vector<uint8_t> file;
    std::string packed;
    if (ReadFilesFolderFile(name, file)) {
        // The Gzip object owns the sink and deletes it, while packed itself belongs to this
        // method.
        CryptoPP::Gzip zip(new CryptoPP::StringSink(packed));
        zip.Put(file.data(), file.size());
        // Writes out what is still buffered and the gzip trailer; packed is incomplete before
        // this.
        zip.MessageEnd();
    }
    WireWriter w;
    // Even an empty file packs to a gzip header and trailer, so both being empty means that the
    // file could not be read.
    if (file.empty() && packed.empty()) {
        log_.Line("compressed " + (SafeFileName(name) ? name : std::string("(refused name)")) + " refused");
        Send(c, 23, w.U32(kRefused).U32(0).U32(0).Text(name).Payload());
        return;
    }
    w.U32(0).U32(static_cast<uint32_t>(packed.size())).U32(static_cast<uint32_t>(file.size())).Text(name)
        .Bytes(packed.data(), packed.size());
    // Measured with the sizes and the name included. A file that is still too large after packing
    // is refused in the same form as a missing one.
    if (w.Payload().size() > 0xFFFB) {
        Send(c, 23, WireWriter().U32(kRefused).U32(0).U32(0).Text(name).Payload());
        return;
    }
    Send(c, 23, w.Payload());
}
