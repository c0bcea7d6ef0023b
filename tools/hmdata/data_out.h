#pragma once
// What every generator of hmdata is handed: the output root and ways to put
// a file there by its game path ("data\misc\text.lib"). Generators write with
// the game's own record writers, so reader and generator share one format.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class SYS_FILE;

class DataOut {
public:
    explicit DataOut(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }
    // The game path below the root, spelled as given, with slashes.
    std::filesystem::path PathOf(const std::string& game_path) const;
    // Makes the folder (and its parents); false with a message on failure.
    bool MakeFolder(const std::string& game_path) const;
    // Makes the file's folders, opens it emptied and hands it to `write`;
    // false with a message when anything fails.
    bool WriteFile(const std::string& game_path,
                   const std::function<bool(SYS_FILE&)>& write) const;
    bool WriteBytes(const std::string& game_path, const std::vector<uint8_t>& bytes) const;

    // Reports a failure of a generator on standard error; returns false.
    static bool Fail(const std::string& game_path, const std::string& why);

private:
    std::filesystem::path root_;
};

// One generator: writes its files, false on failure.
using DataGenerator = bool (*)(const DataOut&);
