#pragma once
// The system library's heap. Blocks come zero-filled: a pool or record that
// was never written holds the same bytes on every machine.

#include <cstdint>

// Null when memory is exhausted; never throws. A size of 0 still gives a block.
void* SYS_MemAlloc(uint32_t size);
// Takes a block from SYS_MemAlloc, or null.
void SYS_MemFree(void* block);
