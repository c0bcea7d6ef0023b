#pragma once
// The machine at the moment of a crash: the interrupted thread's registers
// and the memory situation. Both readable inside a signal handler.

#include <cstdint>

namespace crash {

struct Registers {
    bool known = false;  // false on a processor this layer cannot read
    uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0;
    uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    uint64_t rip = 0, rsp = 0, rbp = 0, flags = 0;
    uint16_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
};

// From the signal context a handler is given.
Registers ReadRegisters(const void* signalContext);

struct MemoryStatus {
    unsigned usedPercent = 0;
    uint64_t physicalTotal = 0, physicalFree = 0;  // bytes
    uint64_t virtualTotal = 0, virtualFree = 0;    // the process's address space
};

MemoryStatus ReadMemoryStatus();

}  // namespace crash
