/*
 * Checks that allocated blocks up to 1 MiB are zeroed, that size 0 still gives a block, and that
 * freeing null is accepted.
 */
#include "sys/sys_memory.h"

#include <gtest/gtest.h>

namespace {

TEST(SysMemory, BlocksComeZeroFilledAndAreFreed)
{
    for (uint32_t size : {0u, 1u, 17u, 4096u, 1u << 20}) {
        auto* block = static_cast<unsigned char*>(SYS_MemAlloc(size));
        ASSERT_NE(block, nullptr) << size;
        for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << size << " at " << i;
        SYS_MemFree(block);
    }
    SYS_MemFree(nullptr);
}

}  // namespace
