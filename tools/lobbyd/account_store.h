#pragma once
// lobbyd's accounts and user properties on disk: accounts.tsv holds for each
// name an iteration count, a random salt and a PBKDF2-HMAC-SHA256 hash, never
// the password; properties.tsv holds name, property and value. Both are
// rewritten through a temporary file and a rename, readable by the owner only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/lobbyd/server_log.h"

struct Account {
    std::string name;
    uint32_t iterations = 0;
    std::vector<uint8_t> salt;
    std::vector<uint8_t> hash;
    uint32_t flags = 0;
    int32_t score = 0;
    uint32_t games = 0;
    uint32_t wins = 0;
    uint32_t losses = 0;
};

constexpr uint32_t kAccountBanned = 1;
constexpr uint32_t kAccountOperator = 2;

// 1 to 16 of [A-Za-z0-9._-]; names compare without case.
bool ValidAccountName(const std::string& name);
// 1 to 16 printable characters.
bool ValidPassword(const std::string& password);

class AccountStore {
public:
    AccountStore(ServerLog& log, uint32_t iterations) : log_(log), iterations_(iterations) {}

    // An empty folder keeps everything in memory.
    bool Open(const std::string& folder);

    Account* Find(const std::string& name);
    // False when the name is taken or the store cannot be written.
    bool Create(const std::string& name, const std::string& password);
    bool Verify(const Account& account, const std::string& password) const;
    bool ChangePassword(Account& account, const std::string& password);
    bool Save();

    std::string Property(const std::string& user, const std::string& name) const;
    void SetProperty(const std::string& user, const std::string& name, const std::string& value);

    std::vector<const Account*> Ranking() const;

private:
    void LoadAccounts();
    void LoadProperties();
    bool Hash(const std::string& password, const std::vector<uint8_t>& salt, uint32_t iterations,
              std::vector<uint8_t>& out) const;
    bool WriteFile(const std::string& name, const std::string& content);

    ServerLog& log_;
    uint32_t iterations_;
    std::string folder_;
    std::map<std::string, Account> accounts_; // by lower-case name
    std::map<std::string, std::map<std::string, std::string>> properties_;
};
