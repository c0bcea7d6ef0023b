/*
 * Keeps accounts and user properties in two maps keyed by lower-case text and mirrors them to
 * tab-separated files. Open fills the maps line by line, so it has to run before lookups can see
 * stored accounts. Changes are made in memory first, then Save rewrites both files whole.
 * Passwords pass through Hash with the account's own salt and iteration count, and Verify repeats
 * that to compare. With an empty folder the same calls work but nothing touches the disk.
 */
#include "tools/lobbyd/account_store.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <fstream>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/lobbyd/server_script.h"

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// ValidPassword uses this limit too.
constexpr size_t kMaxName = 16;

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Empty fields are kept, so the number of fields tells whether a line is whole: "a", two tabs and
// "b" give three fields, and an empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

bool Number(const std::string& text, uint32_t& out) { return ParseNumber(text, out); }

// Takes the minus sign off and parses the rest as unsigned. The bound keeps the cast and the
// negation inside int32_t, so -2147483647 is the lowest value taken.
bool SignedNumber(const std::string& text, int32_t& out)
{
    if (text.empty()) return false;
    const bool negative = text[0] == '-';
    uint32_t n = 0;
    if (!ParseNumber(negative ? text.substr(1) : text, n) || n > 0x7FFFFFFFu) return false;
    out = negative ? -static_cast<int32_t>(n) : static_cast<int32_t>(n);
    return true;
}

// Tabs and line ends would break the file's lines.
bool FieldSafe(const std::string& text) { return text.find_first_of("\t\r\n") == std::string::npos; }

} // namespace

bool ValidAccountName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxName) return false;
    // The cast is needed because isalnum is undefined for negative char values.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

bool ValidPassword(const std::string& password)
{
    if (password.empty() || password.size() > kMaxName) return false;
    // Bytes from 0x80 up pass, so the limit of 16 counts bytes, not letters, in a multi-byte
    // encoding.
    return std::all_of(password.begin(), password.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; });
}

bool AccountStore::Open(const std::string& folder)
{
    folder_ = folder;
    if (folder_.empty()) return true;
    // On later starts the folder exists and mkdir fails without effect; the mode applies only to a
    // folder made here.
    mkdir(folder_.c_str(), 0700);
    LoadAccounts();
    LoadProperties();
    return true;
}

// A missing file reads as no lines, so a first start begins with no accounts.
void AccountStore::LoadAccounts()
{
    std::ifstream in(folder_ + "/accounts.tsv");
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::vector<std::string> f = SplitTabs(line);
        Account a;
        std::vector<uint8_t> salt;
        std::vector<uint8_t> hash;
        // The size test comes first because the later terms index up to f[8]. Salts and hashes of
        // another length are refused, which lets Verify compare kHashBytes bytes without checking
        // the length.
        const bool ok = f.size() == 9 && ValidAccountName(f[0]) && Number(f[1], a.iterations) && a.iterations > 0 &&
                        ParseHexBytes(f[2], a.salt) && a.salt.size() == kSaltBytes && ParseHexBytes(f[3], a.hash) &&
                        a.hash.size() == kHashBytes && Number(f[4], a.flags) && SignedNumber(f[5], a.score) &&
                        Number(f[6], a.games) && Number(f[7], a.wins) && Number(f[8], a.losses);
        if (!ok) {
            log_.Line("accounts.tsv line " + std::to_string(number) + " is damaged; skipped");
            continue;
        }
        a.name = f[0];
        // The key is folded while the record keeps its spelling. A later line whose name differs
        // only in case replaces the earlier one.
        accounts_[Lower(a.name)] = a;
    }
}

void AccountStore::LoadProperties()
{
    std::ifstream in(folder_ + "/properties.tsv");
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::vector<std::string> f = SplitTabs(line);
        // The value may be empty, the property name may not.
        if (f.size() != 3 || !ValidAccountName(f[0]) || f[1].empty()) {
            log_.Line("properties.tsv line " + std::to_string(number) + " is damaged; skipped");
            continue;
        }
        properties_[Lower(f[0])][Lower(f[1])] = f[2];
    }
}

// The pointer leads into the map, so changes through it reach the store; it stays valid while
// other accounts are added.
Account* AccountStore::Find(const std::string& name)
{
    auto it = accounts_.find(Lower(name));
    return it == accounts_.end() ? nullptr : &it->second;
}

bool AccountStore::Hash(const std::string& password, const std::vector<uint8_t>& salt, uint32_t iterations,
                        std::vector<uint8_t>& out) const
{
    // The size of the vector sets how many bytes are derived, so it is fixed before the call.
    out.assign(kHashBytes, 0);
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                             static_cast<int>(out.size()), out.data()) == 1;
}

// Does not check the form of the name or password; LobbyService::CreateAccount does so before
// calling.
bool AccountStore::Create(const std::string& name, const std::string& password)
{
    if (Find(name)) return false;
    Account a;
    a.name = name;
    a.iterations = iterations_;
    a.salt.assign(kSaltBytes, 0);
    if (RAND_bytes(a.salt.data(), static_cast<int>(a.salt.size())) != 1) return false;
    if (!Hash(password, a.salt, a.iterations, a.hash)) return false;
    // Save writes the whole map, so the account has to be in it first. A failed write takes it out
    // again and the name stays free.
    accounts_[Lower(name)] = a;
    if (Save()) return true;
    accounts_.erase(Lower(name));
    return false;
}

bool AccountStore::Verify(const Account& account, const std::string& password) const
{
    std::vector<uint8_t> hash;
    if (!Hash(password, account.salt, account.iterations, hash)) return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the timing does not show how
    // much matched.
    return CRYPTO_memcmp(hash.data(), account.hash.data(), kHashBytes) == 0;
}

bool AccountStore::ChangePassword(Account& account, const std::string& password)
{
    // Salt and hash are worked out in locals, so a failure of either leaves the old password in
    // force. An account made with another iteration count moves to the current one here.
    std::vector<uint8_t> salt(kSaltBytes);
    std::vector<uint8_t> hash;
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1 || !Hash(password, salt, iterations_, hash))
        return false;
    account.salt = salt;
    account.hash = hash;
    account.iterations = iterations_;
    return Save();
}

bool AccountStore::WriteFile(const std::string& name, const std::string& content)
{
    const std::string path = folder_ + "/" + name;
    const std::string temporary = path + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    // write may take only part of the data, so the loop goes on from done until everything is out
    // or a call fails.
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The sync comes before the rename, so the final name is not given to content that has not
    // reached the disk.
    const bool written = done == content.size() && fsync(fd) == 0;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        log_.Line("cannot write " + name);
        return false;
    }
    return true;
}

bool AccountStore::Save()
{
    if (folder_.empty()) return true;
    std::ostringstream accounts;
    // The nine columns must stay in the order in which LoadAccounts reads them.
    for (const auto& [key, a] : accounts_)
        accounts << a.name << '\t' << a.iterations << '\t' << HexText(a.salt.data(), a.salt.size()) << '\t'
                 << HexText(a.hash.data(), a.hash.size()) << '\t' << a.flags << '\t' << a.score << '\t' << a.games
                 << '\t' << a.wins << '\t' << a.losses << '\n';
    std::ostringstream properties;
    for (const auto& [user, values] : properties_)
        for (const auto& [name, value] : values)
            if (FieldSafe(name) && FieldSafe(value)) properties << user << '\t' << name << '\t' << value << '\n';
    return WriteFile("accounts.tsv", accounts.str()) && WriteFile("properties.tsv", properties.str());
}

std::string AccountStore::Property(const std::string& user, const std::string& name) const
{
    // find is used because operator[] would add an entry for every unknown user asked about. An
    // unknown user and an unset property both give an empty string.
    auto u = properties_.find(Lower(user));
    if (u == properties_.end()) return {};
    auto v = u->second.find(Lower(name));
    return v == u->second.end() ? std::string() : v->second;
}

void AccountStore::SetProperty(const std::string& user, const std::string& name, const std::string& value)
{
    if (!FieldSafe(name) || !FieldSafe(value) || name.empty()) return;
    properties_[Lower(user)][Lower(name)] = value;
    Save();
}

std::vector<const Account*> AccountStore::Ranking() const
{
    std::vector<const Account*> ranked;
    for (const auto& [key, a] : accounts_) ranked.push_back(&a);
    // Equal scores keep the order of the map, which is by lower-case name.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Account* x, const Account* y) { return x->score > y->score; });
    return ranked;
}
