/*
 * Maps game paths onto the spelling found on disk. ResolvePath walks the path component by
 * component and passes each to FindComponent along with the folder resolved so far. That tries the
 * exact name, then the cache, then a scan of the folder. The cache is shared by all threads under
 * one mutex, and since each hit is checked on disk, a stale entry costs a new scan and not a wrong
 * path.
 */
#include "platform/os/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <utility>

namespace os {

namespace {

std::mutex g_cache_mutex;
// (folder as resolved, component in lower case) -> the case variant a scan found.
std::map<std::pair<std::string, std::string>, std::string> g_cache;

// Folds ASCII letters only, so the bytes of UTF-8 names pass through unchanged and "Ä" does not
// match "ä".
std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a link counts as existing even when its target is gone.
    return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` that equals `name` ignoring case; empty when none.
std::string ScanFolder(const std::string& folder, const std::string& lower_name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string best;
    while (dirent* entry = readdir(dir)) {
        std::string candidate = entry->d_name;
        if (Lower(candidate) != lower_name) continue;
        // readdir has no fixed order; keeping the smallest name makes the choice repeatable.
        if (best.empty() || candidate < best) best = candidate;
    }
    closedir(dir);
    return best;
}

std::string FindComponent(const std::string& folder, const std::string& name)
{
    if (Exists(Join(folder, name))) return name;
    const auto key = std::make_pair(folder, Lower(name));
    {
        std::lock_guard<std::mutex> guard(g_cache_mutex);
        auto it = g_cache.find(key);
        // A hit is checked again: the entry may have been removed since, or
        // the working directory changed under a relative folder.
        if (it != g_cache.end()) {
            if (Exists(Join(folder, it->second))) return it->second;
            g_cache.erase(it);
        }
    }
    // Scanned without the mutex, so a slow folder does not hold up other threads. Two may scan for
    // the same name; the later one stores its result.
    std::string found = ScanFolder(folder, key.second);
    // Misses are not cached, so a file created later is found by the next call.
    if (!found.empty()) {
        std::lock_guard<std::mutex> guard(g_cache_mutex);
        g_cache[key] = found;
    }
    return found;
}

}  // namespace

std::string ResolvePath(const std::string& game_path)
{
    std::string path = game_path;
    for (char& c : path)
        if (c == '\\') c = '/';

    std::string resolved;
    size_t pos = 0;
    if (!path.empty() && path[0] == '/') {
        resolved.push_back('/');
        pos = 1;
    }
    // Turns false at the first missing component and stays so. With Data/GFX on disk but no
    // Pal0.bbm, "data\gfx\Pal0.bbm" gives "Data/GFX/Pal0.bbm".
    bool matching = true;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string name = path.substr(pos, end - pos);
        pos = end + 1;
        // Doubled separators collapse here, as does the empty piece after a trailing one.
        if (name.empty()) continue;
        if (matching && name != "." && name != "..") {
            std::string found = FindComponent(resolved, name);
            if (found.empty())
                matching = false;
            else
                name = found;
        }
        resolved = Join(resolved, name);
    }
    // A trailing separator names a folder; keep it.
    if (!path.empty() && path.back() == '/' && !resolved.empty() && resolved.back() != '/')
        resolved += '/';
    return resolved;
}

void ClearPathCache()
{
    std::lock_guard<std::mutex> guard(g_cache_mutex);
    g_cache.clear();
}

}  // namespace os
