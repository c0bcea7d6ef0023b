/*
 * Hands out the lowest free record of one zeroed block. Alloc and Release keep two bounds: no
 * record below firstFree_ is free, and none above highestUsed_ is used. Both rest on the owner's
 * isUsed function, so a record left unmarked after Alloc can be handed out twice.
 */
#include "world/core/object_pool.h"

#include "sys/byte_io.h"

#include <cstring>
#include <new>

bool ObjectPool::Init(uint32_t capacity, uint32_t recordSize, IsUsedFn isUsed, ClearFn clear)
{
    Free();
    size_t bytes = static_cast<size_t>(capacity) * recordSize;
    data_.reset(new (std::nothrow) uint8_t[bytes]());
    if (!data_) return false;
    capacity_ = capacity;
    recordSize_ = recordSize;
    isUsed_ = isUsed;
    clear_ = clear;
    // The clear calls come last because Get needs capacity_ and recordSize_; after a failed
    // allocation the pool stays empty, as Free left it.
    if (clear_) {
        for (uint32_t i = 0; i < capacity_; ++i) clear_(Get(i));
    }
    return true;
}

void ObjectPool::Free()
{
    data_.reset();
    ZeroHeader();
}

// data_ stays allocated, but with capacity_ at 0 Get returns null for every index.
void ObjectPool::ZeroHeader()
{
    capacity_ = count_ = firstFree_ = highestUsed_ = recordSize_ = 0;
    isUsed_ = nullptr;
    clear_ = nullptr;
}

void ObjectPool::SetFunctions(IsUsedFn isUsed, ClearFn clear)
{
    isUsed_ = isUsed;
    clear_ = clear;
}

uint8_t* ObjectPool::Get(uint32_t index)
{
    if (index >= capacity_ || !data_) return nullptr;
    return data_.get() + static_cast<size_t>(index) * recordSize_;
}

const uint8_t* ObjectPool::Get(uint32_t index) const
{
    if (index >= capacity_ || !data_) return nullptr;
    return data_.get() + static_cast<size_t>(index) * recordSize_;
}

bool ObjectPool::IsUsed(uint32_t index) const
{
    const uint8_t* record = Get(index);
    return record && isUsed_ && isUsed_(record);
}

uint32_t ObjectPool::Alloc()
{
    if (count_ >= capacity_ || !data_) return kNone;
    uint32_t i = firstFree_;
    if (i >= capacity_) return kNone;
    if (highestUsed_ < i) highestUsed_ = i;
    firstFree_ = i + 1;
    ++count_;
    std::memset(Get(i), 0, recordSize_);
    AdvanceFirstFree();
    return i;
}

void ObjectPool::AdvanceFirstFree()
{
    // While count_ is below capacity_ a free record is left, so the last index needs no test: if
    // all before it are used, it is the free one.
    if (count_ >= capacity_) return;
    while (firstFree_ < capacity_ - 1 && IsUsed(firstFree_)) ++firstFree_;
}

void ObjectPool::Release(uint32_t index)
{
    uint8_t* record = Get(index);
    // A second release of a free record would make the count lie and Alloc hand out a used one.
    if (!record || (isUsed_ && !isUsed_(record))) return;
    // Clearing comes before the IsUsed tests below, which must see this record as free.
    if (clear_) clear_(record);
    if (count_ > 0) --count_;
    if (index < firstFree_) firstFree_ = index;
    // With 0, 1 and 4 used, releasing 4 walks down over 3 and 2 and stops at 1; an emptied pool
    // ends at 0.
    if (highestUsed_ == index && !IsUsed(index)) {
        while (highestUsed_ > 0) {
            --highestUsed_;
            if (IsUsed(highestUsed_)) break;
        }
    }
}

void ObjectPool::Save(ByteWriter& out) const
{
    out.U32(capacity_);
    out.U32(count_);
    out.U32(firstFree_);
    out.U32(highestUsed_);
    out.U32(recordSize_);
    if (data_) out.Bytes(data_.get(), static_cast<size_t>(capacity_) * recordSize_);
}

bool ObjectPool::Load(ByteReader& in)
{
    uint32_t capacity = in.U32();
    uint32_t count = in.U32();
    uint32_t firstFree = in.U32();
    uint32_t highestUsed = in.U32();
    uint32_t recordSize = in.U32();
    if (!in.ok()) return false;
    if (capacity != capacity_ || recordSize != recordSize_ || capacity == 0) return false;
    if (count > capacity || firstFree > capacity || highestUsed >= capacity) return false;
    // Free records without a first free index would make Alloc fail although there is room.
    if (count < capacity && firstFree >= capacity) return false;
    size_t bytes = static_cast<size_t>(capacity) * recordSize;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[bytes]());
    if (!data || !in.Bytes(data.get(), bytes)) return false;
    // isUsed_ and clear_ are not in the saved data; those set before the load stay in force.
    data_ = std::move(data);
    count_ = count;
    firstFree_ = firstFree;
    highestUsed_ = highestUsed;
    return true;
}
