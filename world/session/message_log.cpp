/*
 * Keeps text messages in a pool of fixed size, with their strings in a parallel array under the
 * same index. Add takes a record and stamps it from a running counter, and Remove empties the
 * string and releases the record. Save writes the counter, the pool and then the strings of the
 * used records; Load reads them back in that order, so the two must change together.
 */
#include "world/session/message_log.h"

#include "sys/byte_io.h"

#include <new>

MessageLog* g_messageLog = nullptr;

namespace {

LogMessage* AsMessage(uint8_t* record) { return reinterpret_cast<LogMessage*>(record); }

bool MessageIsUsed(const uint8_t* record)
{
    return reinterpret_cast<const LogMessage*>(record)->text != 0;
}

void MessageClear(uint8_t* record) { AsMessage(record)->text = 0; }

}  // namespace

bool MessageLog::Init(uint32_t capacity)
{
    Free();
    texts_.reset(new (std::nothrow) std::string[capacity]);
    if (!texts_) return false;
    return pool_.Init(capacity, sizeof(LogMessage), MessageIsUsed, MessageClear);
}

void MessageLog::Free()
{
    texts_.reset();
    pool_.Free();
    order_ = 0;
}

uint16_t MessageLog::Add(const char* text, uint8_t kind)
{
    if (!text || !texts_) return kNone;
    uint32_t index = pool_.Alloc();
    if (index == ObjectPool::kNone) return kNone;
    LogMessage* m = PoolRecord<LogMessage>(pool_, index);
    texts_[index] = text;
    // This mark is what MessageIsUsed tests, so Text, Remove and Save pass over the record while
    // it is 0.
    m->text = 1;
    m->x = 255;
    m->y = 255;
    m->order = order_++;
    m->kind = kind;
    return static_cast<uint16_t>(index);
}

uint16_t MessageLog::AddAt(const char* text, uint8_t kind, uint8_t x, uint8_t y)
{
    uint16_t index = Add(text, kind);
    if (index != kNone) {
        LogMessage* m = PoolRecord<LogMessage>(pool_, index);
        m->x = x;
        m->y = y;
    }
    return index;
}

void MessageLog::Remove(uint16_t index)
{
    if (!pool_.IsUsed(index)) return;
    texts_[index].clear();
    texts_[index].shrink_to_fit();
    pool_.Release(index);
}

const LogMessage* MessageLog::Get(uint16_t index) const
{
    // Makes no in-use test of its own, unlike Text.
    return PoolRecord<LogMessage>(pool_, index);
}

const char* MessageLog::Text(uint16_t index) const
{
    if (!pool_.IsUsed(index)) return nullptr;
    return texts_[index].c_str();
}

void MessageLog::Save(ByteWriter& out) const
{
    out.U32(order_);
    pool_.Save(out);
    if (pool_.capacity() == 0) return;
    for (uint32_t i = 0; i <= pool_.highestUsed(); ++i) {
        // Strings carry no index: they follow in ascending record order, and Load matches them to
        // records through the pool's in-use marks.
        if (pool_.IsUsed(i)) out.CString(texts_[i]);
    }
}

bool MessageLog::Load(ByteReader& in)
{
    uint32_t order = in.U32();
    if (!in.ok()) return false;
    // Pool and strings are built in locals and moved in at the end, so each early return leaves
    // the log untouched.
    ObjectPool pool;
    if (!pool.Init(pool_.capacity(), sizeof(LogMessage), MessageIsUsed, MessageClear)) return false;
    if (!pool.Load(in)) return false;
    std::unique_ptr<std::string[]> texts(new (std::nothrow) std::string[pool.capacity()]);
    if (!texts) return false;
    for (uint32_t i = 0; i <= pool.highestUsed(); ++i) {
        if (!pool.IsUsed(i)) continue;
        // The whole text is consumed, so a long one cannot shift the next.
        std::string text = in.CString();
        if (!in.ok()) return false;
        if (text.size() > kMaxLoadedText) text.resize(kMaxLoadedText);
        texts[i] = std::move(text);
    }
    pool_ = std::move(pool);
    texts_ = std::move(texts);
    order_ = order;
    return true;
}
