/*
 * Keeps typed values in one binary file per key. A read turns the root and subkey into a file
 * path, parses the file whole and picks the entry by name; a write or delete does the same under a
 * lock file, changes the list in memory and replaces the file by rename. Readers take no lock,
 * since the rename shows them either the old file or the new one. The folder overrides are shared
 * by all threads and sit behind a mutex.
 */
#include "platform/registry/registry_store.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/byte_io.h"

namespace registry {
namespace {

constexpr uint32_t kMagic = 0x47524D48; // "HMRG"
constexpr uint32_t kVersion = 1;

std::mutex g_folderMutex;
std::string g_folderOverride[2];

// Folds only ASCII A to Z, whatever the locale, so a name leads to the same file everywhere. Bytes
// of UTF-8 sequences pass unchanged.
std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string DefaultFolder(Root root)
{
    if (root == Root::LocalMachine) {
        const char* set = std::getenv("HEARTHMOOR_MACHINE_REGISTRY");
        return set && *set ? set : "/etc/hearthmoor/registry";
    }
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over; otherwise the store would move with the working
    // directory.
    if (xdg && *xdg == '/') return std::string(xdg) + "/hearthmoor/registry";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/hearthmoor/registry";
}

struct Entry {
    std::string name;
    Value value;
};

// Each part of a subkey becomes a path component, so a slash or ".." could lead out of the root's
// folder, and a NUL would cut the path short at the system call.
bool ValidComponent(const std::string& part)
{
    if (part.empty() || part == "." || part == ".." || part.size() > kMaxNameLength) return false;
    for (char c : part)
        if (c == '/' || c == '\0') return false;
    return true;
}

// Creates each missing folder of the path with owner-only access.
bool MakeFolders(const std::string& path)
{
    // Starts at 1 to pass over a leading slash, then makes each prefix in turn: for "/a/b" first
    // "/a", then "/a/b".
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string prefix = path.substr(0, at);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST also comes back for a plain file, so the full path is checked to be a folder.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t buffer[4096];
    bool ok = true;
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || out.size() + static_cast<size_t>(got) > kMaxFileBytes) {
            ok = false;
            break;
        }
        if (got == 0) break;
        out.insert(out.end(), buffer, buffer + got);
    }
    close(fd);
    return ok;
}

// A file that is damaged past its header counts as holding no values.
std::vector<Entry> ParseEntries(const std::vector<uint8_t>& bytes)
{
    std::vector<Entry> entries;
    ByteReader in(bytes.data(), bytes.size());
    if (in.U32() != kMagic || in.U32() != kVersion) return entries;
    uint32_t count = in.U32();
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        Entry e;
        uint16_t nameLength = in.U16();
        // Lengths come from the file, so each is held against its limit and the bytes left before
        // it sizes a buffer. One bad entry drops the whole list, not just itself.
        if (nameLength > kMaxNameLength || nameLength > in.remaining()) return {};
        e.name.resize(nameLength);
        if (nameLength) in.Bytes(e.name.data(), nameLength);
        e.value.type = in.U32();
        uint32_t length = in.U32();
        if (length > kMaxValueBytes || length > in.remaining()) return {};
        e.value.data.resize(length);
        if (length) in.Bytes(e.value.data.data(), length);
        if (!in.ok()) return {};
        entries.push_back(std::move(e));
    }
    if (!in.ok()) return {};
    return entries;
}

// Must write the order that ParseEntries reads: magic, version and count, then for each entry a
// 16-bit name length, the name, a 32-bit type, a 32-bit data length and the data. A name "ab" with
// four data bytes takes 2 + 2 + 4 + 4 + 4 = 16 bytes.
std::vector<uint8_t> Serialise(const std::vector<Entry>& entries)
{
    ByteWriter out;
    out.U32(kMagic);
    out.U32(kVersion);
    out.U32(static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        out.U16(static_cast<uint16_t>(e.name.size()));
        if (!e.name.empty()) out.Bytes(e.name.data(), e.name.size());
        out.U32(e.value.type);
        out.U32(static_cast<uint32_t>(e.value.data.size()));
        if (!e.value.data.empty()) out.Bytes(e.value.data.data(), e.value.data.size());
    }
    return out.Take();
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// Writes beside the target and renames over it, so a reader sees the old file or the new one.
bool ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The temporary file lies in the target's folder because rename works only within one
    // filesystem. mkostemp replaces the X's in place with a unique ending.
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The sync comes before the rename, so a crash does not leave the final name on data that
    // never reached the disk.
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

// Serialises read-modify-write of one key file between processes.
class KeyFileLock {
public:
    explicit KeyFileLock(const std::string& keyFile)
    {
        // The lock sits on a file of its own because each change replaces the key file, and a lock
        // on that would stay with the old inode. Closing the descriptor releases it.
        fd_ = open((keyFile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~KeyFileLock()
    {
        if (fd_ >= 0) close(fd_);
    }
    KeyFileLock(const KeyFileLock&) = delete;
    KeyFileLock& operator=(const KeyFileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

std::vector<Entry> LoadKey(const std::string& file)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, bytes)) return {};
    return ParseEntries(bytes);
}

Entry* FindEntry(std::vector<Entry>& entries, const std::string& name)
{
    const std::string wanted = Lower(name);
    for (Entry& e : entries)
        if (Lower(e.name) == wanted) return &e;
    return nullptr;
}

// Loads inside the lock, so a change made by another writer is not lost between load and replace.
// When the change returns false, the file stays as it was.
template <typename Change>
bool ChangeKey(Root root, const std::string& subkey, Change change)
{
    const std::string file = KeyFile(root, subkey);
    if (file.empty()) return false;
    if (!MakeFolders(file.substr(0, file.rfind('/')))) return false;
    KeyFileLock lock(file);
    if (!lock.held()) return false;
    std::vector<Entry> entries = LoadKey(file);
    if (!change(entries)) return false;
    return ReplaceFile(file, Serialise(entries));
}

} // namespace

std::string Folder(Root root)
{
    std::lock_guard<std::mutex> hold(g_folderMutex);
    const std::string& set = g_folderOverride[root == Root::LocalMachine ? 1 : 0];
    // An empty override means none, so SetFolder with an empty string brings the default back.
    return set.empty() ? DefaultFolder(root) : set;
}

void SetFolder(Root root, const std::string& folder)
{
    std::lock_guard<std::mutex> hold(g_folderMutex);
    g_folderOverride[root == Root::LocalMachine ? 1 : 0] = folder;
}

void ResetFolders()
{
    std::lock_guard<std::mutex> hold(g_folderMutex);
    g_folderOverride[0].clear();
    g_folderOverride[1].clear();
}

// "Software\Orvane" gives "<folder>/software/orvane.reg". An empty subkey, or a leading, trailing
// or doubled backslash, makes an empty part and so no path.
std::string KeyFile(Root root, const std::string& subkey)
{
    std::string path = Folder(root);
    size_t start = 0;
    for (;;) {
        size_t end = subkey.find('\\', start);
        std::string part = subkey.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!ValidComponent(part)) return {};
        path += "/" + Lower(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return path + ".reg";
}

bool Read(Root root, const std::string& subkey, const std::string& name, Value& out)
{
    const std::string file = KeyFile(root, subkey);
    if (file.empty()) return false;
    std::vector<Entry> entries = LoadKey(file);
    Entry* found = FindEntry(entries, name);
    if (!found) return false;
    out = std::move(found->value);
    return true;
}

bool Write(Root root, const std::string& subkey, const std::string& name, const Value& value)
{
    if (name.size() > kMaxNameLength || value.data.size() > kMaxValueBytes) return false;
    return ChangeKey(root, subkey, [&](std::vector<Entry>& entries) {
        // An existing entry keeps its place and the spelling of its name; only the value changes.
        if (Entry* found = FindEntry(entries, name)) {
            found->value = value;
        } else {
            entries.push_back(Entry{name, value});
        }
        return true;
    });
}

bool Delete(Root root, const std::string& subkey, const std::string& name)
{
    return ChangeKey(root, subkey, [&](std::vector<Entry>& entries) {
        const std::string wanted = Lower(name);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (Lower(it->name) == wanted) {
                entries.erase(it);
                return true;
            }
        }
        return false;
    });
}

} // namespace registry
