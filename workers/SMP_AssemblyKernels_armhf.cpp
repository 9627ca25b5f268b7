// The hand-written kernels for 32-bit Arm (ARMv7-A with hard float, Debian
// armhf), the same loops as the x86-64 ones, in the A32 instruction set: the
// build compiles this file with -marm, whatever the rest of the program is
// (Debian's armhf compiler makes T32 by default). Each is one count-down
// loop: a pointer and a counter live in registers, one element per turn, the
// pointer advances by post-indexed addressing, the counter is decremented
// with `subs` and tested with `bne` only at the bottom (so the body runs at
// least once; the buffer is never empty), nothing is unrolled and no NEON or
// VFP register is used. The compiler picks the registers; each block names
// their roles.
//
// Where ARMv7-A lacks what the x86-64 loops use, the fewest plain
// instructions do the same work:
// - no 8-bit registers: a byte is loaded into, or stored from, the low 8 bits
//   of a 32-bit register (ldrb clears the upper 24 bits);
// - no increment of memory in place: the Read/Write and Histogram loops load,
//   add 1 in a register and store back;
// - no store of an immediate: the 0 and the 0xFF that are stored are held in
//   registers, loaded once before the loop.
// The Histogram's counter is addressed as x86-64 does it: base plus the byte
// shifted left by 2, in one register-offset load and store.
#include "SMP_AssemblyKernels.h"

#if !defined(__arm__) || defined(__aarch64__)
#error                                                                                             \
    "These \"Assembly\" kernels are the 32-bit Arm ones; the build picks the file of its processor."
#endif
#if defined(__thumb__)
#error "These \"Assembly\" kernels are A32 code; the build compiles them with -marm."
#endif

void TSMP_AssemblyKernels::ReadPass(const TSMP_Work& work) {
    // ptr: next byte of Buffer; count: bytes left; value: the byte loaded.
    const uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint32_t value;
    asm volatile("1:\n\t"
                 "ldrb %[value], [%[ptr]], #1\n\t"
                 "subs %[count], %[count], #1\n\t"
                 "bne 1b"
                 : [ptr] "+r"(pointer), [count] "+r"(count), [value] "=&r"(value)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::WritePass(const TSMP_Work& work) {
    // zero: 0, loaded once; ptr: next byte of Buffer; count: bytes left.
    uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint32_t zero;
    asm volatile("mov %[zero], #0\n"
                 "1:\n\t"
                 "strb %[zero], [%[ptr]], #1\n\t"
                 "subs %[count], %[count], #1\n\t"
                 "bne 1b"
                 : [ptr] "+r"(pointer), [count] "+r"(count), [zero] "=&r"(zero)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::ReadWritePass(const TSMP_Work& work) {
    // ptr: next byte of Buffer; count: bytes left; value: the byte, plus 1.
    // No instruction adds to memory in place: load, add 1, store back and
    // advance.
    uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint32_t value;
    asm volatile("1:\n\t"
                 "ldrb %[value], [%[ptr]]\n\t"
                 "add %[value], %[value], #1\n\t"
                 "strb %[value], [%[ptr]], #1\n\t"
                 "subs %[count], %[count], #1\n\t"
                 "bne 1b"
                 : [ptr] "+r"(pointer), [count] "+r"(count), [value] "=&r"(value)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::HistogramPass(const TSMP_Work& work) {
    // First loop: ptr walks the 256 counters, count counts them down, each
    // gets the 32-bit 0 in zero.
    uint32_t* counter = work.Histogram;
    size_t counters = 256;
    uint32_t zero;
    asm volatile("mov %[zero], #0\n"
                 "1:\n\t"
                 "str %[zero], [%[ptr]], #4\n\t"
                 "subs %[count], %[count], #1\n\t"
                 "bne 1b"
                 : [ptr] "+r"(counter), [count] "+r"(counters), [zero] "=&r"(zero)
                 :
                 : "cc", "memory");

    // Second loop: ptr: next byte of Buffer; count: bytes left; base:
    // Histogram; value: the byte, which `lsl #2` turns into its counter's
    // offset; tally: that counter's value, plus 1.
    const uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint32_t value, tally;
    asm volatile(
        "1:\n\t"
        "ldrb %[value], [%[ptr]], #1\n\t"
        "ldr %[tally], [%[base], %[value], lsl #2]\n\t"
        "add %[tally], %[tally], #1\n\t"
        "str %[tally], [%[base], %[value], lsl #2]\n\t"
        "subs %[count], %[count], #1\n\t"
        "bne 1b"
        : [ptr] "+r"(pointer), [count] "+r"(count), [value] "=&r"(value), [tally] "=&r"(tally)
        : [base] "r"(work.Histogram)
        : "cc", "memory");
}

void TSMP_AssemblyKernels::ThresholdPass(const TSMP_Work& work) {
    // ptr: next byte of Buffer; count: bytes left; value: the byte;
    // threshold: 0x80; above: 0xFF and zero: 0, the values stored (A32 stores
    // registers only). A branch picks the store, as on x86-64: the byte,
    // compared unsigned with threshold, becomes 0xFF when above (bhi), else 0.
    uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint32_t value, threshold, above, zero;
    asm volatile("mov %[threshold], #0x80\n\t"
                 "mov %[above], #0xFF\n\t"
                 "mov %[zero], #0\n"
                 "1:\n\t"
                 "ldrb %[value], [%[ptr]]\n\t"
                 "cmp %[value], %[threshold]\n\t"
                 "bhi 2f\n\t"
                 "strb %[zero], [%[ptr]], #1\n\t"
                 "b 3f\n"
                 "2:\n\t"
                 "strb %[above], [%[ptr]], #1\n"
                 "3:\n\t"
                 "subs %[count], %[count], #1\n\t"
                 "bne 1b"
                 : [ptr] "+r"(pointer), [count] "+r"(count), [value] "=&r"(value),
                   [threshold] "=&r"(threshold), [above] "=&r"(above), [zero] "=&r"(zero)
                 :
                 : "cc", "memory");
}
