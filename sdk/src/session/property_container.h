#pragma once
// The base of a game session and of each of its players: a lock of its own,
// which every operation of the owner takes, and the id-keyed properties the
// application sets and the session copies to the other members. Each value
// lives in pages of its own that are read-only except while it is written.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/vm_protect.h"
#include "sdk/src/base/named_lock.h"

struct CTavoPropertyItem {
    uint32_t id = 0;
    uint32_t length = 0;
    os::ProtectedPages region;
};

enum class PropertySetResult {
    Stored,     // stored, and handed on when asked to
    NotSent,    // stored, but too long for one datagram: no member receives a cut value
    Refused,    // too long to store; the earlier value is kept
};

class CTavoPropertyContainer {
public:
    static constexpr uint32_t kLongestValue = 65535;
    // What one property datagram carries.
    static constexpr uint32_t kLongestSentValue = 1024;

    CTavoPropertyContainer();
    virtual ~CTavoPropertyContainer() = default;
    CTavoPropertyContainer(const CTavoPropertyContainer&) = delete;
    CTavoPropertyContainer& operator=(const CTavoPropertyContainer&) = delete;

    // Hands a changed property to the other members.
    virtual void SendChange(const CTavoPropertyItem& item) = 0;
    virtual std::string DiagnosisName() const { return "CTavoPropertyContainer"; }

    // Recursive for the thread that holds it.
    void Lock();
    void Unlock();

    PropertySetResult SetInt(uint32_t id, int32_t value, bool send);
    // Stored with its terminator.
    PropertySetResult SetText(uint32_t id, const char* text, bool send);
    PropertySetResult SetBlob(uint32_t id, const void* bytes, uint32_t length, bool send);

    // The first four bytes of the value; 0 when absent, missing bytes read as 0.
    int32_t GetInt(uint32_t id);
    // Points into read-only memory that a later set under the same id may release.
    const void* GetPointer(uint32_t id);
    uint32_t GetLength(uint32_t id);
    // Copies the whole value when it fits the buffer, and gives its length
    // either way (0 when absent).
    uint32_t Copy(uint32_t id, void* buffer, uint32_t capacity);
    // The region kept for the value; it only grows.
    size_t RegionSize(uint32_t id);
    size_t ItemCount();

    // Every item that may travel, as a property datagram for `send` (with the
    // item's in-sequence bit); the target is the owner's slot.
    using PropertySend = std::function<void(std::vector<uint8_t> plain, bool sequenced)>;
    void SendAllTo(uint32_t ownerSlot, uint32_t ownSlot, const PropertySend& send);

    // For the owner, which holds the lock while it uses the item.
    CTavoPropertyItem* Find(uint32_t id);

private:
    bool StoreValue(CTavoPropertyItem& item, const void* bytes, uint32_t length);
    CTavoPropertyItem& FindOrAppend(uint32_t id);

    CNamedLock lock_;
    std::vector<std::unique_ptr<CTavoPropertyItem>> items_;
};

// Holds a container's lock for a scope.
class CTavoPropertyLockGuard {
public:
    explicit CTavoPropertyLockGuard(CTavoPropertyContainer& container) : container_(container) { container_.Lock(); }
    ~CTavoPropertyLockGuard() { container_.Unlock(); }
    CTavoPropertyLockGuard(const CTavoPropertyLockGuard&) = delete;
    CTavoPropertyLockGuard& operator=(const CTavoPropertyLockGuard&) = delete;

private:
    CTavoPropertyContainer& container_;
};
