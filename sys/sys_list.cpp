/*
 * Keeps its pairs in nodes from SYS_MemAlloc, which Append allocates and RemoveFirst or Clear
 * frees. No tail pointer is kept, so Append and Last walk the whole list from first_. The remove
 * functions differ in the test they hand to RemoveFirst, which does the unlinking and cursor
 * repair for them.
 */
#include "sys/sys_list.h"

#include "sys/sys_memory.h"

void SYS_LIST::Reset()
{
    first_ = nullptr;
    cursor_ = nullptr;
}

uint32_t SYS_LIST::Append(SYS_LIST_VALUE key, SYS_LIST_VALUE data)
{
    auto* node = static_cast<SYS_LIST_NODE*>(SYS_MemAlloc(sizeof(SYS_LIST_NODE)));
    if (!node) return 0;
    node->next = nullptr;
    node->previous = nullptr;
    node->key = key;
    node->data = data;
    if (!first_) {
        // The cursor stays null on a first append, so Next returns 0 until First, Last or Find
        // places it.
        first_ = node;
        return 1;
    }
    SYS_LIST_NODE* tail = first_;
    while (tail->next) tail = tail->next;
    tail->next = node;
    node->previous = tail;
    return 1;
}

void SYS_LIST::Clear()
{
    SYS_LIST_NODE* node = first_;
    while (node) {
        // Read before the free, as the node is gone afterwards.
        SYS_LIST_NODE* next = node->next;
        SYS_MemFree(node);
        node = next;
    }
    Reset();
}

// Searches from the head and removes one node, so later duplicates stay.
template <typename Match>
uint32_t SYS_LIST::RemoveFirst(Match match)
{
    SYS_LIST_NODE* node = first_;
    while (node && !match(*node)) node = node->next;
    if (!node) return 0;
    if (node->previous) node->previous->next = node->next;
    if (node->next) node->next->previous = node->previous;
    if (node == first_) first_ = node->next;
    // In A, B, C with the cursor on B it moves to C, so calling Next after the removal would pass
    // over C. Removing a sole node leaves it null.
    if (node == cursor_) cursor_ = node->next ? node->next : node->previous;
    SYS_MemFree(node);
    return 1;
}

uint32_t SYS_LIST::RemoveKey(SYS_LIST_VALUE key)
{
    return RemoveFirst([key](const SYS_LIST_NODE& n) { return n.key == key; });
}

uint32_t SYS_LIST::RemoveData(SYS_LIST_VALUE data)
{
    return RemoveFirst([data](const SYS_LIST_NODE& n) { return n.data == data; });
}

uint32_t SYS_LIST::RemovePair(SYS_LIST_VALUE key, SYS_LIST_VALUE data)
{
    return RemoveFirst(
        [key, data](const SYS_LIST_NODE& n) { return n.key == key && n.data == data; });
}

uint32_t SYS_LIST::RemoveCurrent()
{
    // By its pair: an earlier node with the same pair goes instead.
    if (!cursor_) return 0;
    return RemovePair(cursor_->key, cursor_->data);
}

uint32_t SYS_LIST::First()
{
    cursor_ = first_;
    return cursor_ ? 1 : 0;
}

uint32_t SYS_LIST::Last()
{
    SYS_LIST_NODE* node = first_;
    while (node && node->next) node = node->next;
    cursor_ = node;
    return cursor_ ? 1 : 0;
}

uint32_t SYS_LIST::Next()
{
    if (!cursor_ || !cursor_->next) return 0;
    cursor_ = cursor_->next;
    return 1;
}

uint32_t SYS_LIST::Prev()
{
    if (!cursor_ || !cursor_->previous) return 0;
    cursor_ = cursor_->previous;
    return 1;
}

SYS_LIST_NODE* SYS_LIST::FindKey(SYS_LIST_VALUE key) const
{
    SYS_LIST_NODE* node = first_;
    while (node && node->key != key) node = node->next;
    return node;
}

// A miss leaves the cursor where it was.
uint32_t SYS_LIST::Find(SYS_LIST_VALUE key)
{
    SYS_LIST_NODE* node = FindKey(key);
    if (!node) return 0;
    cursor_ = node;
    return 1;
}

uint32_t SYS_LIST::SetCurrentData(SYS_LIST_VALUE data)
{
    if (!cursor_) return 0;
    cursor_->data = data;
    return 1;
}

SYS_LIST_VALUE SYS_LIST::DataOf(SYS_LIST_VALUE key) const
{
    SYS_LIST_NODE* node = FindKey(key);
    // A stored 0 looks the same as a missing key.
    return node ? node->data : 0;
}
