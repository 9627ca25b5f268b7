// The hand-written kernels for AArch64 (64-bit Arm), the same loops as the
// x86-64 ones. Each is one count-down loop: a pointer and a counter live in
// registers, one element per turn, the pointer advances by post-increment
// addressing, the counter is decremented with `subs` and tested with `b.ne`
// only at the bottom (so the body runs at least once; the buffer is never
// empty), nothing is unrolled and no NEON register is used.
// AArch64 has no 8-bit registers: a byte is loaded into, or stored from, the
// low 8 bits of a 32-bit register (ldrb clears the upper 24 bits).
//
// The registers, each pinned by its operand's register variable and named in
// the templates only by that operand (%w[...] its 32-bit half), so a changed
// register changes the code with it:
//   [ptr]       x9:  the next byte of Buffer, or the next counter while the
//               histogram is cleared
//   [count]     x10: the bytes (or counters) left
//   [byte]      w11: the byte loaded (plus 1 in read/write)
//   [histogram] x12: the first of the 256 counters
//   [tally]     w13: a counter's value, plus 1
//   [threshold] w12: 0x80
//   [above]     w13: 0xFF, the value stored above the threshold (AArch64
//               stores registers only)
//   wzr, the zero register, is the 0 stored.
#include "SMP_AssemblyKernels.h"

#if !defined(__aarch64__)
#error "These \"Assembly\" kernels are the AArch64 ones; the build picks the file of its processor."
#endif

void TSMP_AssemblyKernels::ReadPass(const TSMP_Work& work) {
    // Load each byte.
    register const uint8_t* pointer asm("x9") = work.Buffer;
    register size_t count asm("x10") = work.BufferBytes;
    register uint64_t value asm("x11");
    asm volatile("1:\n\t"
                 "ldrb %w[byte], [%[ptr]], #1\n\t"
                 "subs %[count], %[count], #1\n\t"
                 "b.ne 1b"
                 : [ptr] "+r"(pointer), [count] "+r"(count), [byte] "=&r"(value)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::WritePass(const TSMP_Work& work) {
    // The zero register stored into each byte.
    register uint8_t* pointer asm("x9") = work.Buffer;
    register size_t count asm("x10") = work.BufferBytes;
    asm volatile("1:\n\t"
                 "strb wzr, [%[ptr]], #1\n\t"
                 "subs %[count], %[count], #1\n\t"
                 "b.ne 1b"
                 : [ptr] "+r"(pointer), [count] "+r"(count)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::ReadWritePass(const TSMP_Work& work) {
    // Each byte plus 1. AArch64 has no instruction that adds to plain memory
    // in place (the atomic staddb is another operation and needs ARMv8.1), so
    // the closest shape is load, add 1 in a register, store back and advance.
    register uint8_t* pointer asm("x9") = work.Buffer;
    register size_t count asm("x10") = work.BufferBytes;
    register uint64_t value asm("x11");
    asm volatile("1:\n\t"
                 "ldrb %w[byte], [%[ptr]]\n\t"
                 "add %w[byte], %w[byte], #1\n\t"
                 "strb %w[byte], [%[ptr]], #1\n\t"
                 "subs %[count], %[count], #1\n\t"
                 "b.ne 1b"
                 : [ptr] "+r"(pointer), [count] "+r"(count), [byte] "=&r"(value)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::HistogramPass(const TSMP_Work& work) {
    // First loop: each of the 256 counters gets a 32-bit 0 from the zero
    // register.
    register uint32_t* counter asm("x9") = work.Histogram;
    register size_t counters asm("x10") = 256;
    asm volatile("1:\n\t"
                 "str wzr, [%[ptr]], #4\n\t"
                 "subs %[count], %[count], #1\n\t"
                 "b.ne 1b"
                 : [ptr] "+r"(counter), [count] "+r"(counters)
                 :
                 : "cc", "memory");

    // Second loop: each byte, which `lsl #2` turns into its counter's
    // offset, increments its counter: load, add 1, store back.
    register const uint8_t* pointer asm("x9") = work.Buffer;
    register size_t count asm("x10") = work.BufferBytes;
    register uint64_t value asm("x11");
    register uint32_t* base asm("x12") = work.Histogram;
    register uint64_t tally asm("x13");
    asm volatile(
        "1:\n\t"
        "ldrb %w[byte], [%[ptr]], #1\n\t"
        "ldr %w[tally], [%[histogram], %[byte], lsl #2]\n\t"
        "add %w[tally], %w[tally], #1\n\t"
        "str %w[tally], [%[histogram], %[byte], lsl #2]\n\t"
        "subs %[count], %[count], #1\n\t"
        "b.ne 1b"
        : [ptr] "+r"(pointer), [count] "+r"(count), [byte] "=&r"(value), [tally] "=&r"(tally)
        : [histogram] "r"(base)
        : "cc", "memory");
}

void TSMP_AssemblyKernels::ThresholdPass(const TSMP_Work& work) {
    // A branch picks the store, as on x86-64: the byte, compared unsigned
    // with the threshold, becomes 0xFF when above (b.hi), else 0.
    register uint8_t* pointer asm("x9") = work.Buffer;
    register size_t count asm("x10") = work.BufferBytes;
    register uint64_t value asm("x11");
    register uint64_t threshold asm("x12");
    register uint64_t above asm("x13");
    asm volatile("mov %w[threshold], #0x80\n\t"
                 "mov %w[above], #0xFF\n"
                 "1:\n\t"
                 "ldrb %w[byte], [%[ptr]]\n\t"
                 "cmp %w[byte], %w[threshold]\n\t"
                 "b.hi 2f\n\t"
                 "strb wzr, [%[ptr]], #1\n\t"
                 "b 3f\n"
                 "2:\n\t"
                 "strb %w[above], [%[ptr]], #1\n"
                 "3:\n\t"
                 "subs %[count], %[count], #1\n\t"
                 "b.ne 1b"
                 : [ptr] "+r"(pointer), [count] "+r"(count), [byte] "=&r"(value),
                   [threshold] "=&r"(threshold), [above] "=&r"(above)
                 :
                 : "cc", "memory");
}
