#pragma once
// Call stacks: of an interrupted thread from inside its signal handler, and
// of the calling thread for diagnosis output.

#include <cstddef>
#include <cstdint>

namespace crash {

struct StackFrame {
    uintptr_t address = 0;  // the instruction; a return address above the first frame
    uintptr_t frame = 0;    // the frame's canonical address (the caller's stack pointer)
};

// Loads and runs the unwinder once, so that its first use is never inside a
// signal handler.
void PrepareStackWalk();

// From inside a signal handler: the frames from the interrupted instruction
// outward, through the unwinder. 0 when the unwinder never reaches that
// instruction (a jump into nowhere); the frame-pointer walk is left then.
size_t WalkFromInterruption(uintptr_t instruction, StackFrame* frames, size_t max);

// By frame pointers alone: the next instruction is the word after the frame
// pointer, the next frame the word at it. Stops at a frame that is not
// aligned, not above the last one or not readable.
size_t WalkFramePointers(uintptr_t instruction, uintptr_t frame, StackFrame* frames, size_t max);

// The calling thread's return addresses, this function's caller first.
size_t CurrentStack(uintptr_t* addresses, size_t max);

}  // namespace crash
