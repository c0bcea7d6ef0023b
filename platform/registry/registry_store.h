#pragma once
// Typed key/value settings in small files: one file per key, rewritten whole
// through a temporary file and a rename, readable only by its owner (0600).
// Two stores stand in for the per-user and per-machine roots.

#include <cstdint>
#include <string>
#include <vector>

namespace registry {

enum class Root { CurrentUser, LocalMachine };

// The value types, numbered as the settings have always been typed.
enum ValueType : uint32_t {
    kNone = 0,
    kString = 1,
    kExpandString = 2,
    kBinary = 3,
    kDword = 4,
    kDwordBigEndian = 5,
    kLink = 6,
    kMultiString = 7,
    kResourceList = 8,
    kFullResourceDescriptor = 9,
    kResourceRequirementsList = 10,
    kQword = 11,
};

struct Value {
    uint32_t type = kNone;
    std::vector<uint8_t> data;
};

// Limits that keep a damaged or hostile file from costing memory.
constexpr size_t kMaxNameLength = 255;
constexpr size_t kMaxValueBytes = 1u << 20;
constexpr size_t kMaxFileBytes = 4u << 20;

// Folder of a root: the user store lies under $XDG_CONFIG_HOME (else
// ~/.config), the machine store where HEARTHMOOR_MACHINE_REGISTRY names,
// else /etc/hearthmoor/registry. SetFolder overrides either (tests).
std::string Folder(Root root);
void SetFolder(Root root, const std::string& folder);
void ResetFolders();

// Subkeys use backslashes ("Software\Orvane\TAVO"); keys and value names
// match without regard to case.
bool Read(Root root, const std::string& subkey, const std::string& name, Value& out);
bool Write(Root root, const std::string& subkey, const std::string& name, const Value& value);
bool Delete(Root root, const std::string& subkey, const std::string& name);

// The file a subkey lives in, or empty when the subkey is not a valid name.
std::string KeyFile(Root root, const std::string& subkey);

} // namespace registry
