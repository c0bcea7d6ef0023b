/*
 * Wraps calloc and free; calloc may return null for 0, hence 1.
 */
#include "sys/sys_memory.h"

#include <cstdlib>

void* SYS_MemAlloc(uint32_t size)
{
    return std::calloc(size == 0 ? 1 : size, 1);
}

void SYS_MemFree(void* block)
{
    std::free(block);
}
