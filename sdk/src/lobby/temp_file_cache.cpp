/*
 * Keeps a lock-guarded list of files by key and deletes those files from disk when the cache is
 * destroyed. The first cache constructed also becomes the one that Process returns.
 */
#include "sdk/src/lobby/temp_file_cache.h"

#include <atomic>
#include <cstdio>
#include <strings.h>

namespace {

std::atomic<CTempFileCache*> g_process{nullptr};

} // namespace

CTempFileCache::CTempFileCache()
{
    CTempFileCache* none = nullptr;
    // Succeeds only while no cache is registered, so a second instance leaves the first in place.
    g_process.compare_exchange_strong(none, this);
}

CTempFileCache::~CTempFileCache()
{
    CTempFileCache* self = this;
    // Clears the pointer only if it names this instance.
    g_process.compare_exchange_strong(self, nullptr);
    CNamedLockGuard hold(lock_, "CTempFileCache::~CTempFileCache");
    for (const Record& r : records_) std::remove(r.path.c_str());
    records_.clear();
}

CTempFileCache* CTempFileCache::Process() { return g_process.load(); }

std::string CTempFileCache::Find(const std::string& key)
{
    CNamedLockGuard hold(lock_, "CTempFileCache::Find");
    for (const Record& r : records_)
        if (strcasecmp(r.key.c_str(), key.c_str()) == 0) return r.path;
    return {};
}

bool CTempFileCache::Add(const std::string& path, const std::string& key)
{
    CNamedLockGuard hold(lock_, "CTempFileCache::Add");
    // A path or key of 259 characters is accepted, one of 260 is refused.
    if (path.size() > kPathChars || key.size() > kPathChars) return false;
    for (const Record& r : records_)
        if (strcasecmp(r.key.c_str(), key.c_str()) == 0) return false;
    // From here on the destructor will delete the file.
    records_.push_back({path, key});
    return true;
}

size_t CTempFileCache::Count()
{
    CNamedLockGuard hold(lock_, "CTempFileCache::Count");
    return records_.size();
}
