// The hand-written kernels for AArch64 (64-bit Arm), the same loops as the
// x86-64 ones. Each is one count-down loop: a pointer (x9) and a counter (x10)
// live in registers, one element per turn, the pointer advances by
// post-increment addressing, the counter is decremented with `subs` and
// tested with `b.ne` only at the bottom (so the body runs at least once; the
// buffer is never empty), nothing is unrolled and no NEON register is used.
// AArch64 has no 8-bit registers: a byte is loaded into, or stored from, the
// low 8 bits of a 32-bit register (ldrb clears the upper 24 bits).
#include "SMP_AssemblyKernels.h"

#if !defined(__aarch64__)
#error "These \"Assembly\" kernels are the AArch64 ones; the build picks the file of its processor."
#endif

void TSMP_AssemblyKernels::ReadPass(const TSMP_Work& work) {
    // x9: next byte of Buffer; x10: bytes left; w11: the byte loaded.
    register const uint8_t* pointer asm("x9") = work.Buffer;
    register size_t count asm("x10") = work.BufferBytes;
    register uint64_t value asm("x11");
    asm volatile("1:\n\t"
                 "ldrb w11, [x9], #1\n\t"
                 "subs x10, x10, #1\n\t"
                 "b.ne 1b"
                 : "+r"(pointer), "+r"(count), "=&r"(value)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::WritePass(const TSMP_Work& work) {
    // wzr: the zero register, 0 in every turn; x9: next byte of Buffer; x10: bytes left.
    register uint8_t* pointer asm("x9") = work.Buffer;
    register size_t count asm("x10") = work.BufferBytes;
    asm volatile("1:\n\t"
                 "strb wzr, [x9], #1\n\t"
                 "subs x10, x10, #1\n\t"
                 "b.ne 1b"
                 : "+r"(pointer), "+r"(count)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::ReadWritePass(const TSMP_Work& work) {
    // x9: next byte of Buffer; x10: bytes left; w11: the byte, plus 1.
    // AArch64 has no instruction that adds to plain memory in place (the atomic
    // staddb is another operation and needs ARMv8.1), so the closest shape is
    // load, add 1 in a register, store back and advance.
    register uint8_t* pointer asm("x9") = work.Buffer;
    register size_t count asm("x10") = work.BufferBytes;
    register uint64_t value asm("x11");
    asm volatile("1:\n\t"
                 "ldrb w11, [x9]\n\t"
                 "add w11, w11, #1\n\t"
                 "strb w11, [x9], #1\n\t"
                 "subs x10, x10, #1\n\t"
                 "b.ne 1b"
                 : "+r"(pointer), "+r"(count), "=&r"(value)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::HistogramPass(const TSMP_Work& work) {
    // First loop: x9 walks the 256 counters, x10 counts them down, each gets a
    // 32-bit 0 from the zero register.
    register uint32_t* counter asm("x9") = work.Histogram;
    register size_t counters asm("x10") = 256;
    asm volatile("1:\n\t"
                 "str wzr, [x9], #4\n\t"
                 "subs x10, x10, #1\n\t"
                 "b.ne 1b"
                 : "+r"(counter), "+r"(counters)
                 :
                 : "cc", "memory");

    // Second loop: x9: next byte of Buffer; x10: bytes left; x12: Histogram
    // (base); w11: the byte, which `lsl #2` turns into its counter's offset;
    // w13: that counter's value, plus 1.
    register const uint8_t* pointer asm("x9") = work.Buffer;
    register size_t count asm("x10") = work.BufferBytes;
    register uint64_t value asm("x11");
    register uint32_t* base asm("x12") = work.Histogram;
    register uint64_t tally asm("x13");
    asm volatile("1:\n\t"
                 "ldrb w11, [x9], #1\n\t"
                 "ldr w13, [x12, x11, lsl #2]\n\t"
                 "add w13, w13, #1\n\t"
                 "str w13, [x12, x11, lsl #2]\n\t"
                 "subs x10, x10, #1\n\t"
                 "b.ne 1b"
                 : "+r"(pointer), "+r"(count), "=&r"(value), "=&r"(tally)
                 : "r"(base)
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::ThresholdPass(const TSMP_Work& work) {
    // x9: next byte of Buffer; x10: bytes left; w11: the byte; w12: the
    // threshold 0x80; w13: 0xFF, the value stored above it (AArch64 stores
    // registers only). A branch picks the store, as on x86-64: the byte,
    // compared unsigned with w12, becomes 0xFF when above (b.hi), else 0.
    register uint8_t* pointer asm("x9") = work.Buffer;
    register size_t count asm("x10") = work.BufferBytes;
    register uint64_t value asm("x11");
    register uint64_t threshold asm("x12");
    register uint64_t above asm("x13");
    asm volatile("mov w12, #0x80\n\t"
                 "mov w13, #0xFF\n"
                 "1:\n\t"
                 "ldrb w11, [x9]\n\t"
                 "cmp w11, w12\n\t"
                 "b.hi 2f\n\t"
                 "strb wzr, [x9], #1\n\t"
                 "b 3f\n"
                 "2:\n\t"
                 "strb w13, [x9], #1\n"
                 "3:\n\t"
                 "subs x10, x10, #1\n\t"
                 "b.ne 1b"
                 : "+r"(pointer), "+r"(count), "=&r"(value), "=&r"(threshold), "=&r"(above)
                 :
                 : "cc", "memory");
}
