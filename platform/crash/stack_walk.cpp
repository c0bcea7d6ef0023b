/*
 * Collects return addresses in three ways: through the unwinder from an interrupted instruction,
 * by following saved frame pointers, and through backtrace for the calling thread. The unwinder
 * calls OnFrame for each frame, and a Walk on the caller's stack carries the state between those
 * calls. The frame-pointer walk reads memory through the kernel, so a broken chain ends it instead
 * of faulting. PrepareStackWalk has to run before a handler needs the unwinder.
 */
#include "platform/crash/stack_walk.h"

#include <execinfo.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unwind.h>

namespace crash {

namespace {

struct Walk {
    uintptr_t start;
    bool started;
    StackFrame* frames;
    size_t max;
    size_t count;
};

_Unwind_Reason_Code OnFrame(_Unwind_Context* context, void* argument)
{
    auto& walk = *static_cast<Walk*>(argument);
    const uintptr_t address = _Unwind_GetIP(context);
    // The handler's own frames and the signal trampoline come first.
    if (!walk.started) {
        // Needs an exact match; if no frame has this address, nothing is stored and the count
        // stays 0.
        if (address != walk.start) return _URC_NO_REASON;
        walk.started = true;
    }
    if (walk.count >= walk.max || address == 0) return _URC_END_OF_STACK;
    walk.frames[walk.count].address = address;
    walk.frames[walk.count].frame = _Unwind_GetCFA(context);
    ++walk.count;
    return _URC_NO_REASON;
}

_Unwind_Reason_Code CountFrame(_Unwind_Context*, void* argument)
{
    ++*static_cast<size_t*>(argument);
    return _URC_NO_REASON;
}

// Reads through the kernel, which answers an unmapped address with an error
// instead of a fault.
bool ReadWords(uintptr_t address, uintptr_t* out, size_t words)
{
    iovec local{out, words * sizeof(uintptr_t)};
    iovec remote{reinterpret_cast<void*>(address), words * sizeof(uintptr_t)};
    // A short read counts as a failure too, as when the second word lies in an unmapped page.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(local.iov_len);
}

}  // namespace

void PrepareStackWalk()
{
    void* addresses[4];
    // glibc may load libgcc on the first backtrace, which allocates.
    backtrace(addresses, 4);
    size_t frames = 0;
    _Unwind_Backtrace(CountFrame, &frames);
}

size_t WalkFromInterruption(uintptr_t instruction, StackFrame* frames, size_t max)
{
    Walk walk{instruction, false, frames, max, 0};
    _Unwind_Backtrace(OnFrame, &walk);
    return walk.count;
}

size_t WalkFramePointers(uintptr_t instruction, uintptr_t frame, StackFrame* frames, size_t max)
{
    size_t count = 0;
    while (count < max) {
        // Stored before the frame is checked, so the given instruction is kept even when its frame
        // pointer is useless.
        frames[count].address = instruction;
        frames[count].frame = frame;
        ++count;
        uintptr_t words[2];
        if (frame == 0 || frame % sizeof(uintptr_t) != 0 || !ReadWords(frame, words, 2)) break;
        const uintptr_t next = words[0];
        // Callers' frames lie higher on a stack that grows down. Demanding a strictly higher
        // address also rules out loops: a frame at 0x7000 that points to 0x7000 ends the walk.
        if (next <= frame || next % sizeof(uintptr_t) != 0 || words[1] == 0) break;
        instruction = words[1];
        frame = next;
    }
    return count;
}

// Must stay out of line: if inlined, __builtin_return_address(0) would give the return address of
// the function around it.
__attribute__((noinline)) size_t CurrentStack(uintptr_t* addresses, size_t max)
{
    constexpr size_t kLimit = 1025;
    void* raw[kLimit];
    // One entry more than asked for, to make up for this function's own frame.
    const int want = static_cast<int>(max + 1 < kLimit ? max + 1 : kLimit);
    const int n = backtrace(raw, want);
    // The walk may begin inside backtrace itself; the caller starts at our return.
    const void* caller = __builtin_return_address(0);
    int first = 0;
    while (first < n && raw[first] != caller) ++first;
    // If the caller is not in the list, the whole list is used.
    if (first == n) first = 0;
    size_t count = 0;
    for (int i = first; i < n && count < max; ++i) addresses[count++] = reinterpret_cast<uintptr_t>(raw[i]);
    return count;
}

}  // namespace crash
