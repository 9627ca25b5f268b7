// The hand-written kernels for RISC-V 64 (RV64GC, Debian riscv64), the same
// loops as the x86-64 ones. Each is one count-down loop: a pointer and a
// counter live in registers, one element per turn, the pointer is advanced by
// `addi`, the counter is decremented by `addi -1` and tested with `bnez` only
// at the bottom (so the body runs at least once; the buffer is never empty),
// nothing is unrolled and no vector register is used (RV64GC has no vector
// unit; the assembler may pick the 16-bit forms of the C extension, which are
// the same instructions). The compiler picks the registers; each block names
// their roles.
//
// Where RISC-V lacks what the x86-64 loops use, the fewest plain instructions
// do the same work:
// - no 8-bit registers: a byte is loaded into a 64-bit register (lbu clears
//   the upper bits) and stored from its low 8 bits;
// - no increment of memory in place: the Read/Write and Histogram loops load,
//   add 1 in a register and store back;
// - no flags: the counter is tested by the branch itself (bnez), and the
//   Threshold's unsigned comparison is the branch bgtu;
// - no addressing by post-increment or by a scaled index: the pointer is
//   advanced by its own addi, and the Histogram's counter address is the
//   byte shifted left by 2 (slli) added to the base (add);
// - no store of an immediate: the zero register x0 is stored as the 0, and
//   0xFF is held in a register loaded once before the loop.
#include "SMP_AssemblyKernels.h"

#if !defined(__riscv) || __riscv_xlen != 64
#error                                                                                             \
    "These \"Assembly\" kernels are the RISC-V 64 ones; the build picks the file of its processor."
#endif

void TSMP_AssemblyKernels::ReadPass(const TSMP_Work& work) {
    // ptr: next byte of Buffer; count: bytes left; value: the byte loaded.
    const uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint64_t value;
    asm volatile("1:\n\t"
                 "lbu %[value], 0(%[ptr])\n\t"
                 "addi %[ptr], %[ptr], 1\n\t"
                 "addi %[count], %[count], -1\n\t"
                 "bnez %[count], 1b"
                 : [ptr] "+r"(pointer), [count] "+r"(count), [value] "=&r"(value)
                 :
                 : "memory");
}

void TSMP_AssemblyKernels::WritePass(const TSMP_Work& work) {
    // zero: the zero register, 0 in every turn; ptr: next byte of Buffer;
    // count: bytes left.
    uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    asm volatile("1:\n\t"
                 "sb zero, 0(%[ptr])\n\t"
                 "addi %[ptr], %[ptr], 1\n\t"
                 "addi %[count], %[count], -1\n\t"
                 "bnez %[count], 1b"
                 : [ptr] "+r"(pointer), [count] "+r"(count)
                 :
                 : "memory");
}

void TSMP_AssemblyKernels::ReadWritePass(const TSMP_Work& work) {
    // ptr: next byte of Buffer; count: bytes left; value: the byte, plus 1.
    uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint64_t value;
    asm volatile("1:\n\t"
                 "lbu %[value], 0(%[ptr])\n\t"
                 "addi %[value], %[value], 1\n\t"
                 "sb %[value], 0(%[ptr])\n\t"
                 "addi %[ptr], %[ptr], 1\n\t"
                 "addi %[count], %[count], -1\n\t"
                 "bnez %[count], 1b"
                 : [ptr] "+r"(pointer), [count] "+r"(count), [value] "=&r"(value)
                 :
                 : "memory");
}

void TSMP_AssemblyKernels::HistogramPass(const TSMP_Work& work) {
    // First loop: ptr walks the 256 counters, count counts them down, each
    // gets a 32-bit 0 from the zero register.
    uint32_t* counter = work.Histogram;
    size_t counters = 256;
    asm volatile("1:\n\t"
                 "sw zero, 0(%[ptr])\n\t"
                 "addi %[ptr], %[ptr], 4\n\t"
                 "addi %[count], %[count], -1\n\t"
                 "bnez %[count], 1b"
                 : [ptr] "+r"(counter), [count] "+r"(counters)
                 :
                 : "memory");

    // Second loop: ptr: next byte of Buffer; count: bytes left; base:
    // Histogram; offset: the byte, shifted left by 2, then plus base: its
    // counter's address; tally: that counter's value, plus 1.
    const uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint64_t offset, tally;
    asm volatile(
        "1:\n\t"
        "lbu %[offset], 0(%[ptr])\n\t"
        "slli %[offset], %[offset], 2\n\t"
        "add %[offset], %[offset], %[base]\n\t"
        "lw %[tally], 0(%[offset])\n\t"
        "addi %[tally], %[tally], 1\n\t"
        "sw %[tally], 0(%[offset])\n\t"
        "addi %[ptr], %[ptr], 1\n\t"
        "addi %[count], %[count], -1\n\t"
        "bnez %[count], 1b"
        : [ptr] "+r"(pointer), [count] "+r"(count), [offset] "=&r"(offset), [tally] "=&r"(tally)
        : [base] "r"(work.Histogram)
        : "memory");
}

void TSMP_AssemblyKernels::ThresholdPass(const TSMP_Work& work) {
    // ptr: next byte of Buffer; count: bytes left; value: the byte;
    // threshold: 0x80; above: 0xFF, the value stored above it (the zero
    // register is stored otherwise). A branch picks the store, as on x86-64:
    // bgtu, the unsigned comparison with threshold, goes to the 0xFF store.
    uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint64_t value, threshold, above;
    asm volatile("li %[threshold], 0x80\n\t"
                 "li %[above], 0xFF\n"
                 "1:\n\t"
                 "lbu %[value], 0(%[ptr])\n\t"
                 "bgtu %[value], %[threshold], 2f\n\t"
                 "sb zero, 0(%[ptr])\n\t"
                 "j 3f\n"
                 "2:\n\t"
                 "sb %[above], 0(%[ptr])\n"
                 "3:\n\t"
                 "addi %[ptr], %[ptr], 1\n\t"
                 "addi %[count], %[count], -1\n\t"
                 "bnez %[count], 1b"
                 : [ptr] "+r"(pointer), [count] "+r"(count), [value] "=&r"(value),
                   [threshold] "=&r"(threshold), [above] "=&r"(above)
                 :
                 : "memory");
}
