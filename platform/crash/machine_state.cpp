/*
 * Collects the register and memory figures that describe a crash. ReadRegisters copies from the
 * context the kernel saved for the handler, so the values are the interrupted thread's and not the
 * handler's own. ReadMemoryStatus asks the system at the time of the call, and MappedPages parses
 * /proc by hand, with plain system calls and a stack buffer instead of stdio or the heap.
 */
#include "platform/crash/machine_state.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <ucontext.h>
#include <unistd.h>

namespace crash {

namespace {

// The user half of the x86-64 address space, when no limit is set.
constexpr uint64_t kUserAddressSpace = uint64_t{1} << 47;

// Pages the process has mapped, from the first field of /proc/self/statm.
uint64_t MappedPages()
{
    const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char text[64];
    const ssize_t n = read(file, text, sizeof text - 1);
    close(file);
    uint64_t pages = 0;
    // Stops at the first character that is no digit, so "1234 567" gives 1234; a failed read has n
    // = -1 and gives 0.
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + (text[i] - '0');
    return pages;
}

}  // namespace

Registers ReadRegisters(const void* signalContext)
{
    Registers r;
#if defined(__x86_64__)
    if (!signalContext) return r;
    const auto* uc = static_cast<const ucontext_t*>(signalContext);
    const greg_t* g = uc->uc_mcontext.gregs;
    r.known = true;
    r.rax = g[REG_RAX];
    r.rbx = g[REG_RBX];
    r.rcx = g[REG_RCX];
    r.rdx = g[REG_RDX];
    r.rsi = g[REG_RSI];
    r.rdi = g[REG_RDI];
    r.r8 = g[REG_R8];
    r.r9 = g[REG_R9];
    r.r10 = g[REG_R10];
    r.r11 = g[REG_R11];
    r.r12 = g[REG_R12];
    r.r13 = g[REG_R13];
    r.r14 = g[REG_R14];
    r.r15 = g[REG_R15];
    r.rip = g[REG_RIP];
    r.rsp = g[REG_RSP];
    r.rbp = g[REG_RBP];
    r.flags = g[REG_EFL];
    // cs, gs, fs and (on newer kernels) ss share one word; ds and es are not saved.
    const uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    // For 0x002B000000000033 these four lines give cs 0x33, gs and fs 0, and ss 0x2B.
    r.cs = static_cast<uint16_t>(segments);
    r.gs = static_cast<uint16_t>(segments >> 16);
    r.fs = static_cast<uint16_t>(segments >> 32);
    r.ss = static_cast<uint16_t>(segments >> 48);
#else
    (void)signalContext;
#endif
    return r;
}

MemoryStatus ReadMemoryStatus()
{
    MemoryStatus m;
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
        // sysinfo counts in units of mem_unit bytes; 0 is taken as 1.
        const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        m.physicalTotal = uint64_t{info.totalram} * unit;
        m.physicalFree = (uint64_t{info.freeram} + info.bufferram) * unit;
        // Guards the division. With 8 GiB in all and 2 GiB free the result is 75.
        if (m.physicalTotal)
            m.usedPercent = static_cast<unsigned>((m.physicalTotal - m.physicalFree) * 100 / m.physicalTotal);
    }
    rlimit limit{};
    m.virtualTotal = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur
                                                                                         : kUserAddressSpace;
    const uint64_t mapped = MappedPages() * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // Clamped, because a limit lowered after memory was mapped can lie below what is in use, and
    // the difference would wrap.
    m.virtualFree = mapped < m.virtualTotal ? m.virtualTotal - mapped : 0;
    return m;
}

}  // namespace crash
