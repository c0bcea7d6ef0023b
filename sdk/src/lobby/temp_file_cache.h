#pragma once
// Files fetched from the lobby server, kept on disk for the life of the
// process so a file announced again is delivered without a connection.
// One per process, made when the library is loaded; its files are deleted
// when it goes.

#include <string>
#include <vector>

#include "sdk/src/base/named_lock.h"

class CTempFileCache {
public:
    static constexpr size_t kPathChars = 259;

    CTempFileCache();
    ~CTempFileCache();
    CTempFileCache(const CTempFileCache&) = delete;
    CTempFileCache& operator=(const CTempFileCache&) = delete;

    // The one made at load; null before it or after it is gone.
    static CTempFileCache* Process();

    // The file stored under the key (compared without regard to case), or empty.
    std::string Find(const std::string& key);
    // Lists the file unless the key is already listed; false then.
    bool Add(const std::string& path, const std::string& key);
    size_t Count();

private:
    struct Record {
        std::string path;
        std::string key;
    };

    CNamedLock lock_{"BC"};
    std::vector<Record> records_;
};
