/*
 * Stores id-keyed values and passes changes on. SetInt and SetText both end in SetBlob, which
 * finds or appends the item, writes the value into its pages and, when asked, calls the owner's
 * SendChange. Readers look the item up with Find under the same lock, so these methods nest and
 * depend on that lock being recursive. SendAllTo replays the stored values as datagrams.
 */
#include "sdk/src/session/property_container.h"

#include <algorithm>
#include <cstring>

#include "sdk/src/session/datagram_codec.h"

using Access = os::ProtectedPages::Access;

CTavoPropertyContainer::CTavoPropertyContainer() : lock_("CTavoPropertyContainer") {}

// The name is a temporary string that lives until Acquire returns.
void CTavoPropertyContainer::Lock() { lock_.Acquire(DiagnosisName().c_str()); }

void CTavoPropertyContainer::Unlock() { lock_.Release(nullptr); }

PropertySetResult CTavoPropertyContainer::SetInt(uint32_t id, int32_t value, bool send)
{
    return SetBlob(id, &value, sizeof value, send);
}

PropertySetResult CTavoPropertyContainer::SetText(uint32_t id, const char* text, bool send)
{
    if (!text) text = "";
    // The terminator counts, so "abc" takes 4 bytes and a null text takes 1. The length stays a
    // size_t until it is checked, because narrowing it first could make a huge text look short.
    const size_t length = std::strlen(text) + 1;
    if (length > kLongestValue) return PropertySetResult::Refused;
    return SetBlob(id, text, static_cast<uint32_t>(length), send);
}

PropertySetResult CTavoPropertyContainer::SetBlob(uint32_t id, const void* bytes, uint32_t length, bool send)
{
    // Checked before anything is released, so a refused value leaves the old one whole.
    if (length > kLongestValue || (length && !bytes)) return PropertySetResult::Refused;
    // Held until SendChange returns, so no other thread can replace the value between storing and
    // sending it.
    CTavoPropertyLockGuard hold(*this);
    CTavoPropertyItem& item = FindOrAppend(id);
    if (!StoreValue(item, bytes, length)) return PropertySetResult::Refused;
    if (!send) return PropertySetResult::Stored;
    if (length > kLongestSentValue) return PropertySetResult::NotSent;
    SendChange(item);
    return PropertySetResult::Stored;
}

CTavoPropertyItem& CTavoPropertyContainer::FindOrAppend(uint32_t id)
{
    if (CTavoPropertyItem* found = Find(id)) return *found;
    items_.push_back(std::make_unique<CTavoPropertyItem>());
    items_.back()->id = id;
    return *items_.back();
}

bool CTavoPropertyContainer::StoreValue(CTavoPropertyItem& item, const void* bytes, uint32_t length)
{
    os::ProtectedPages& region = item.region;
    // Pages are replaced just when the value outgrows them. In a region of 100 bytes a 60-byte
    // value reuses the pages, while a 200-byte one frees them and allocates anew.
    if (region.allocated() && region.size() < length) region.Free();
    if (region.allocated()) {
        // The pages are read-only between writes, so copying without this step would fault.
        if (!region.SetAccess(Access::ReadWrite)) return false;
    } else if (length && !region.Allocate(length)) {
        // The old pages may already be freed, so the length has to drop to 0, or GetInt and Copy
        // would read memory that is gone.
        item.length = 0;
        return false;
    }
    // An empty value may come with a null pointer, which must not reach memcpy.
    if (length) std::memcpy(region.data(), bytes, length);
    if (region.allocated()) region.SetAccess(Access::ReadOnly);
    item.length = length;
    return true;
}

int32_t CTavoPropertyContainer::GetInt(uint32_t id)
{
    int32_t value = 0;
    CTavoPropertyLockGuard hold(*this);
    const CTavoPropertyItem* item = Find(id);
    // Copies at most four bytes over a zeroed result: the two bytes 34 12 read as 0x1234 on a
    // little-endian machine.
    if (item && item->length) std::memcpy(&value, item->region.data(), std::min<size_t>(item->length, sizeof value));
    return value;
}

const void* CTavoPropertyContainer::GetPointer(uint32_t id)
{
    CTavoPropertyLockGuard hold(*this);
    const CTavoPropertyItem* item = Find(id);
    // An item emptied by a zero-length set keeps its pages, so the pointer can be non-null while
    // GetLength gives 0.
    return item ? item->region.data() : nullptr;
}

uint32_t CTavoPropertyContainer::GetLength(uint32_t id)
{
    CTavoPropertyLockGuard hold(*this);
    const CTavoPropertyItem* item = Find(id);
    return item ? item->length : 0;
}

uint32_t CTavoPropertyContainer::Copy(uint32_t id, void* buffer, uint32_t capacity)
{
    CTavoPropertyLockGuard hold(*this);
    const CTavoPropertyItem* item = Find(id);
    if (!item) return 0;
    // It is all or nothing: a 10-byte value with a capacity of 8 copies nothing and returns 10, so
    // the caller must compare the result with its capacity. A null buffer just asks for the
    // length.
    if (item->length && buffer && item->length <= capacity) std::memcpy(buffer, item->region.data(), item->length);
    return item->length;
}

size_t CTavoPropertyContainer::RegionSize(uint32_t id)
{
    CTavoPropertyLockGuard hold(*this);
    const CTavoPropertyItem* item = Find(id);
    return item ? item->region.size() : 0;
}

size_t CTavoPropertyContainer::ItemCount()
{
    CTavoPropertyLockGuard hold(*this);
    return items_.size();
}

CTavoPropertyItem* CTavoPropertyContainer::Find(uint32_t id)
{
    CTavoPropertyLockGuard hold(*this);
    auto it = std::find_if(items_.begin(), items_.end(), [id](const auto& item) { return item->id == id; });
    // Items are allocated one by one, so this pointer stays good when the vector grows.
    return it == items_.end() ? nullptr : it->get();
}

void CTavoPropertyContainer::SendAllTo(uint32_t ownerSlot, uint32_t ownSlot, const PropertySend& send)
{
    // The lock is held across all the calls of send, so send must not wait for a thread that needs
    // this container.
    CTavoPropertyLockGuard hold(*this);
    for (const auto& item : items_) {
        // The top bit keeps a property local: 0x82000005 is skipped, while 0x22000005 travels and,
        // through bit 0x20000000, is sent as sequenced. Values over 1024 bytes are skipped,
        // matching NotSent in SetBlob.
        if ((item->id & 0x80000000u) || item->length > kLongestSentValue) continue;
        session_datagram::Property record{};
        record.header.type = session_datagram::kProperty;
        record.senderSlot = ownSlot;
        record.target = ownerSlot;
        record.propertyId = item->id;
        std::vector<uint8_t> plain = session_datagram::PackProperty(record, item->region.data(), item->length);
        if (!plain.empty()) send(std::move(plain), (item->id & 0x20000000u) != 0);
    }
}
