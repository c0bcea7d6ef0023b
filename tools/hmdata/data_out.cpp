/*
 * Turns backslash game paths into paths below the output root and creates folders and files there.
 * Byte vectors go through WriteFile too, which makes the parent folders, opens the file and lets a
 * callback fill it. Failures end in Fail, whose constant false becomes the caller's result.
 */
#include "tools/hmdata/data_out.h"

#include <cstdio>

#include "sys/sys_file.h"

std::filesystem::path DataOut::PathOf(const std::string& game_path) const
{
    std::string relative = game_path;
    for (char& c : relative)
        if (c == '\\') c = '/';
    // The game path must be relative, since joining an absolute one would drop the root.
    return root_ / relative;
}

bool DataOut::MakeFolder(const std::string& game_path) const
{
    std::error_code ec;
    // Returns false for an existing folder too, so only ec tells a failure.
    std::filesystem::create_directories(PathOf(game_path), ec);
    if (ec) return Fail(game_path, ec.message());
    return true;
}

bool DataOut::WriteFile(const std::string& game_path,
                        const std::function<bool(SYS_FILE&)>& write) const
{
    const std::filesystem::path path = PathOf(game_path);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return Fail(game_path, ec.message());
    SYS_FILE file(path.c_str());
    file.Recreate();
    if (!file.IsOpen() || file.IsReadOnly()) return Fail(game_path, "cannot be written");
    if (!write(file)) return Fail(game_path, "write failed");
    return true;
}

bool DataOut::WriteBytes(const std::string& game_path, const std::vector<uint8_t>& bytes) const
{
    return WriteFile(game_path, [&](SYS_FILE& file) {
        return file.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0;
    });
}

bool DataOut::Fail(const std::string& game_path, const std::string& why)
{
    std::fprintf(stderr, "hmdata: %s: %s\n", game_path.c_str(), why.c_str());
    return false;
}
