#pragma once
// Doubly linked list of (key, data) pairs with one built-in cursor. The list
// never owns what its values point to. The values are pointer-wide, so an
// object pointer can be stored as data.
//
// The cursor belongs to the list: two loops over one list must not be nested.

#include <cstdint>

using SYS_LIST_VALUE = uintptr_t;

struct SYS_LIST_NODE {
    SYS_LIST_NODE* next;
    SYS_LIST_NODE* previous;
    SYS_LIST_VALUE key;
    SYS_LIST_VALUE data;
};

class SYS_LIST {
public:
    SYS_LIST() { Reset(); }
    ~SYS_LIST() { Clear(); }
    SYS_LIST(const SYS_LIST&) = delete;
    SYS_LIST& operator=(const SYS_LIST&) = delete;

    // Forgets the nodes without freeing them.
    void Reset();
    // 0 when memory runs out; the cursor does not move.
    uint32_t Append(SYS_LIST_VALUE key, SYS_LIST_VALUE data);
    void Clear();

    // Removing the node under the cursor moves the cursor to its successor,
    // or to its predecessor at the tail.
    uint32_t RemoveKey(SYS_LIST_VALUE key);
    uint32_t RemoveData(SYS_LIST_VALUE data);
    uint32_t RemovePair(SYS_LIST_VALUE key, SYS_LIST_VALUE data);
    uint32_t RemoveCurrent();

    uint32_t First();
    uint32_t Last();
    // 0, cursor unchanged, at the end (start) or without a cursor.
    uint32_t Next();
    uint32_t Prev();
    uint32_t Find(SYS_LIST_VALUE key);

    // 0 without a cursor.
    SYS_LIST_VALUE CurrentData() const { return cursor_ ? cursor_->data : 0; }
    SYS_LIST_VALUE CurrentKey() const { return cursor_ ? cursor_->key : 0; }
    uint32_t SetCurrentData(SYS_LIST_VALUE data);
    // Data of the first node with the key; 0 when none.
    SYS_LIST_VALUE DataOf(SYS_LIST_VALUE key) const;

    bool IsEmpty() const { return first_ == nullptr; }

private:
    template <typename Match>
    uint32_t RemoveFirst(Match match);
    SYS_LIST_NODE* FindKey(SYS_LIST_VALUE key) const;

    SYS_LIST_NODE* first_;
    SYS_LIST_NODE* cursor_;
};
