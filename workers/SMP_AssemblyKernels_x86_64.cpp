// The hand-written kernels for x86-64. Each is one count-down loop: a pointer
// and a byte counter live in registers, the counter is decremented and tested
// only at the bottom (so the body runs at least once; the buffer is never
// empty), and nothing is unrolled.
#include "SMP_AssemblyKernels.h"

#if !defined(__x86_64__)
#error "These \"Assembly\" kernels are the x86-64 ones; the build picks the file of its processor."
#endif

void TSMP_AssemblyKernels::ReadPass(const TSMP_Work& work) {
    // rsi: next byte of Buffer; rcx: bytes left; al: the byte loaded.
    const uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint8_t value;
    asm volatile("1:\n\t"
                 "movb (%%rsi), %%al\n\t"
                 "incq %%rsi\n\t"
                 "decq %%rcx\n\t"
                 "jnz 1b"
                 : "+S"(pointer), "+c"(count), "=&a"(value)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::WritePass(const TSMP_Work& work) {
    // al: 0, loaded once; rdi: next byte of Buffer; rcx: bytes left.
    uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint8_t zero;
    asm volatile("movb $0, %%al\n"
                 "1:\n\t"
                 "movb %%al, (%%rdi)\n\t"
                 "incq %%rdi\n\t"
                 "decq %%rcx\n\t"
                 "jnz 1b"
                 : "+D"(pointer), "+c"(count), "=&a"(zero)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::ReadWritePass(const TSMP_Work& work) {
    // rdi: next byte of Buffer, incremented in place by one instruction; rcx: bytes left.
    uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    asm volatile("1:\n\t"
                 "incb (%%rdi)\n\t"
                 "incq %%rdi\n\t"
                 "decq %%rcx\n\t"
                 "jnz 1b"
                 : "+D"(pointer), "+c"(count)
                 :
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::HistogramPass(const TSMP_Work& work) {
    // First loop: rdi walks the 256 counters, rcx counts them down, each gets a 32-bit 0.
    uint32_t* counter = work.Histogram;
    size_t counters = 256;
    asm volatile("1:\n\t"
                 "movl $0, (%%rdi)\n\t"
                 "addq $4, %%rdi\n\t"
                 "decq %%rcx\n\t"
                 "jnz 1b"
                 : "+D"(counter), "+c"(counters)
                 :
                 : "cc", "memory");

    // Second loop: rsi: next byte of Buffer; rcx: bytes left; rdx: Histogram (base);
    // eax: the byte, shifted into a byte offset of its counter.
    const uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint32_t offset;
    asm volatile("1:\n\t"
                 "xorl %%eax, %%eax\n\t"
                 "movb (%%rsi), %%al\n\t"
                 "shll $2, %%eax\n\t"
                 "incl (%%rdx,%%rax)\n\t"
                 "incq %%rsi\n\t"
                 "decq %%rcx\n\t"
                 "jnz 1b"
                 : "+S"(pointer), "+c"(count), "=&a"(offset)
                 : "d"(work.Histogram)
                 : "cc", "memory");
}

void TSMP_AssemblyKernels::ThresholdPass(const TSMP_Work& work) {
    // rsi: next byte of Buffer; rcx: bytes left; dl: the threshold 0x80.
    // A byte above dl (unsigned) becomes 0xFF, any other byte 0.
    uint8_t* pointer = work.Buffer;
    size_t count = work.BufferBytes;
    uint8_t threshold;
    asm volatile("movb $0x80, %%dl\n"
                 "1:\n\t"
                 "cmpb %%dl, (%%rsi)\n\t"
                 "ja 2f\n\t"
                 "movb $0, (%%rsi)\n\t"
                 "jmp 3f\n"
                 "2:\n\t"
                 "movb $0xFF, (%%rsi)\n"
                 "3:\n\t"
                 "incq %%rsi\n\t"
                 "decq %%rcx\n\t"
                 "jnz 1b"
                 : "+S"(pointer), "+c"(count), "=&d"(threshold)
                 :
                 : "cc", "memory");
}
