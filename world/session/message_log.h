#pragma once
// The game messages shown as message buttons. Each record's text lives beside the pool; the
// record's text field is only an in-use mark (1 used, 0 free), written to saves as it stands.

#include "world/core/object_pool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#pragma pack(push, 1)
struct LogMessage {
    uint32_t order;
    uint8_t kind;
    uint32_t text;  // in-use mark standing for the text pointer
    uint8_t x;      // 255 = no map position
    uint8_t y;
};
#pragma pack(pop)
static_assert(sizeof(LogMessage) == 11);
static_assert(offsetof(LogMessage, kind) == 4);
static_assert(offsetof(LogMessage, text) == 5);
static_assert(offsetof(LogMessage, x) == 9);
static_assert(offsetof(LogMessage, y) == 10);

class MessageLog {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint32_t kSessionCapacity = 50;
    static constexpr size_t kMaxLoadedText = 1000;

    bool Init(uint32_t capacity);
    void Free();
    void ResetCounter() { order_ = 0; }

    uint16_t Add(const char* text, uint8_t kind);
    uint16_t AddAt(const char* text, uint8_t kind, uint8_t x, uint8_t y);
    void Remove(uint16_t index);

    const LogMessage* Get(uint16_t index) const;
    // Null for a free record or an index past the capacity.
    const char* Text(uint16_t index) const;

    uint32_t nextOrder() const { return order_; }
    const ObjectPool& pool() const { return pool_; }

    void Save(ByteWriter& out) const;
    // A failed read keeps the log as it was.
    bool Load(ByteReader& in);

private:
    ObjectPool pool_;
    std::unique_ptr<std::string[]> texts_;
    uint32_t order_ = 0;
};

extern MessageLog* g_messageLog;
