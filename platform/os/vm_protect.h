#pragma once
// A block of whole memory pages of its own whose access can be switched off,
// so a secret kept there cannot be read by a stray pointer between uses.

#include <cstddef>

namespace os {

class ProtectedPages {
public:
    enum class Access { None, ReadOnly, ReadWrite };

    ProtectedPages() = default;
    ~ProtectedPages();
    ProtectedPages(const ProtectedPages&) = delete;
    ProtectedPages& operator=(const ProtectedPages&) = delete;

    // Zero-filled and read-write; any earlier block is freed first.
    bool Allocate(size_t size);
    // Wipes the block before it is freed.
    void Free();
    bool SetAccess(Access access);

    void* data() const { return data_; }
    size_t size() const { return size_; }
    bool allocated() const { return data_ != nullptr; }

private:
    void* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;
};

} // namespace os
