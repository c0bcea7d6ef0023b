/*
 * Maps anonymous pages for a block, switches their access with mprotect and wipes them before
 * unmapping.
 */
#include "platform/os/vm_protect.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace os {

ProtectedPages::~ProtectedPages() { Free(); }

bool ProtectedPages::Allocate(size_t size)
{
    Free();
    if (size == 0) return false;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, since mprotect works on whole pages: with 4096-byte pages, 5000
    // bytes map 8192.
    const size_t mapped = (size + page - 1) / page * page;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    data_ = p;
    size_ = size;
    mapped_ = mapped;
    return true;
}

void ProtectedPages::Free()
{
    if (!data_) return;
    // The pages may be read-only or closed by now, and writing zeros to them would fault, so write
    // access comes back first.
    if (mprotect(data_, mapped_, PROT_READ | PROT_WRITE) == 0) std::memset(data_, 0, mapped_);
    munmap(data_, mapped_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

bool ProtectedPages::SetAccess(Access access)
{
    if (!data_) return false;
    int prot = PROT_NONE;
    if (access == Access::ReadOnly) prot = PROT_READ;
    if (access == Access::ReadWrite) prot = PROT_READ | PROT_WRITE;
    return mprotect(data_, mapped_, prot) == 0;
}

} // namespace os
