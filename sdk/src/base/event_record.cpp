/*
 * Holds one event's code, numbers, texts and optional byte block; accessor indices start at 1, so
 * each is checked and then shifted down by one.
 */
#include "sdk/src/base/event_record.h"

#include <cstdio>
#include <cstring>

CEventRecord::CEventRecord(uint32_t code, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4)
    : code_(code), values_{v1, v2, v3, v4}
{
}

uint32_t CEventRecord::Value(int index) const
{
    return index >= 1 && index <= kValues ? values_[index - 1] : 0;
}

const char* CEventRecord::Text(int index) const
{
    return index >= 1 && index <= kTexts ? texts_[index - 1] : "";
}

void CEventRecord::SetText(int index, const char* text)
{
    if (index < 1 || index > kTexts) return;
    std::snprintf(texts_[index - 1], kTextChars, "%s", text ? text : "");
}

void CEventRecord::SetBlob(const void* bytes, uint32_t length)
{
    if (length == 0 || !bytes) return;
    // The new copy is complete before the old blob goes, so a failed allocation leaves the earlier
    // blob and its length matching.
    auto copy = std::make_unique<uint8_t[]>(length);
    std::memcpy(copy.get(), bytes, length);
    blob_ = std::move(copy);
    blobLength_ = length;
}
