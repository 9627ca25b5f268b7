// The hand-written kernels for x86-64. Each is one count-down loop: a pointer
// and a byte counter live in registers, the counter is decremented and tested
// only at the bottom (so the body runs at least once; the buffer is never
// empty), and nothing is unrolled.
//
// The registers, each pinned by its operand's constraint and named in the
// templates only by that operand, so a changed constraint changes the code
// with it:
//   [ptr]       rsi ("S") or rdi ("D"): the next byte of Buffer, or the next
//               counter while the histogram is cleared
//   [count]     rcx ("c"): the bytes (or counters) left
//   [byte]      al ("a"): the byte loaded, or the 0 stored
//   [offset]    eax/rax ("a"): the byte, shifted into its counter's offset
//   [histogram] rdx ("d"): the first of the 256 counters
//   [threshold] dl ("d"): 0x80
#include "SMP_AssemblyKernels.h"

#if !defined(__x86_64__)
#error "These \"Assembly\" kernels are the x86-64 ones; the build picks the file of its processor."
#endif

void TSMP_AssemblyKernels::ReadPass(const TSMP_Work& work) {
    // Load each byte.
    const uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint8_t value;
    asm volatile("1:\n\t"
                 "movb (%[ptr]), %[byte]\n\t"
                 "incq %[ptr]\n\t"
                 "decq %[count]\n\t"
                 "jnz 1b"
                 : [ptr] "+S"(pointer), [count] "+c"(count), [byte] "=&a"(value)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::WritePass(const TSMP_Work& work) {
    // The 0 loaded once, then stored into each byte.
    uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint8_t zero;
    asm volatile("movb $0, %[byte]\n"
                 "1:\n\t"
                 "movb %[byte], (%[ptr])\n\t"
                 "incq %[ptr]\n\t"
                 "decq %[count]\n\t"
                 "jnz 1b"
                 : [ptr] "+D"(pointer), [count] "+c"(count), [byte] "=&a"(zero)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::ReadWritePass(const TSMP_Work& work) {
    // Each byte incremented in place by one instruction.
    uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    asm volatile("1:\n\t"
                 "incb (%[ptr])\n\t"
                 "incq %[ptr]\n\t"
                 "decq %[count]\n\t"
                 "jnz 1b"
                 : [ptr] "+D"(pointer), [count] "+c"(count)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::HistogramPass(const TSMP_Work& work) {
    // First loop: each of the 256 counters gets a 32-bit 0.
    uint32_t* counter = work.Histogram;
    size_t counters = 256;
    asm volatile("1:\n\t"
                 "movl $0, (%[ptr])\n\t"
                 "addq $4, %[ptr]\n\t"
                 "decq %[count]\n\t"
                 "jnz 1b"
                 : [ptr] "+D"(counter), [count] "+c"(counters)
                 :
                 : "cc", "memory");

    // Second loop: each byte, zero-extended and shifted into a byte offset,
    // increments its counter.
    const uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint32_t offset;
    asm volatile("1:\n\t"
                 "xorl %[offset], %[offset]\n\t"
                 "movb (%[ptr]), %b[offset]\n\t"
                 "shll $2, %[offset]\n\t"
                 "incl (%[histogram],%q[offset])\n\t"
                 "incq %[ptr]\n\t"
                 "decq %[count]\n\t"
                 "jnz 1b"
                 : [ptr] "+S"(pointer), [count] "+c"(count), [offset] "=&a"(offset)
                 : [histogram] "d"(work.Histogram)
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::ThresholdPass(const TSMP_Work& work) {
    // A byte above the threshold (unsigned) becomes 0xFF, any other byte 0.
    uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint8_t threshold;
    asm volatile("movb $0x80, %[threshold]\n"
                 "1:\n\t"
                 "cmpb %[threshold], (%[ptr])\n\t"
                 "ja 2f\n\t"
                 "movb $0, (%[ptr])\n\t"
                 "jmp 3f\n"
                 "2:\n\t"
                 "movb $0xFF, (%[ptr])\n"
                 "3:\n\t"
                 "incq %[ptr]\n\t"
                 "decq %[count]\n\t"
                 "jnz 1b"
                 : [ptr] "+S"(pointer), [count] "+c"(count), [threshold] "=&d"(threshold)
                 :
                 : "cc", "memory");
}
