#pragma once
// Fixed-capacity pool of fixed-size records. Records name each other by index (0xFFFF none),
// so a pool saves and loads as plain bytes. Whether a record is in use is the owner's rule,
// given as two functions; the owner marks a record used right after Alloc.

#include <cstdint>
#include <memory>

class ByteReader;
class ByteWriter;

class ObjectPool {
public:
    using IsUsedFn = bool (*)(const uint8_t* record);
    using ClearFn = void (*)(uint8_t* record);

    static constexpr uint32_t kNone = 0xFFFFFFFF;  // Alloc on a full pool
    static constexpr uint32_t kSavedHeaderSize = 20;

    // Data is zero-filled before the clear function runs, so stale bytes are equal everywhere.
    bool Init(uint32_t capacity, uint32_t recordSize, IsUsedFn isUsed, ClearFn clear);
    void Free();
    void ZeroHeader();
    void SetFunctions(IsUsedFn isUsed, ClearFn clear);

    uint8_t* Get(uint32_t index);
    const uint8_t* Get(uint32_t index) const;
    bool IsUsed(uint32_t index) const;

    uint32_t Alloc();
    void Release(uint32_t index);

    void Save(ByteWriter& out) const;
    // Reads a saved pool of this pool's capacity and record size. A header that does not fit
    // or a short read returns false and leaves the pool as it was.
    bool Load(ByteReader& in);

    uint32_t capacity() const { return capacity_; }
    uint32_t count() const { return count_; }
    uint32_t firstFree() const { return firstFree_; }
    uint32_t highestUsed() const { return highestUsed_; }
    uint32_t recordSize() const { return recordSize_; }
    const uint8_t* data() const { return data_.get(); }

private:
    void AdvanceFirstFree();

    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
    uint32_t firstFree_ = 0;
    uint32_t highestUsed_ = 0;
    uint32_t recordSize_ = 0;
    std::unique_ptr<uint8_t[]> data_;
    IsUsedFn isUsed_ = nullptr;
    ClearFn clear_ = nullptr;
};

// A pool's records viewed as one packed record type.
template <typename Record>
Record* PoolRecord(ObjectPool& pool, uint32_t index)
{
    static_assert(alignof(Record) == 1, "pool records are packed");
    return reinterpret_cast<Record*>(pool.Get(index));
}

template <typename Record>
const Record* PoolRecord(const ObjectPool& pool, uint32_t index)
{
    static_assert(alignof(Record) == 1, "pool records are packed");
    return reinterpret_cast<const Record*>(pool.Get(index));
}
