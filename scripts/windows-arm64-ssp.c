/* The stack protector's and the fortified C library calls' run time for the
 * Windows on Arm build, made into the run time's libssp.a by
 * scripts/windows-arm64-toolchain.sh. On x86-64 GCC's libssp provides these;
 * it has no build for aarch64-w64-mingw32, and mingw-w64 10's CRT has none of
 * its own. These are exactly the functions clang's -fstack-protector-strong
 * and mingw-w64's headers with _FORTIFY_SOURCE call (string.h, stdio.h,
 * _mingw_mac.h), and they behave as libssp's: a check that fails writes one
 * line on standard error and ends the process at once, with no handler and
 * no unwinding (the stack may be what is corrupt), here with Windows' own
 * status for it, STATUS_STACK_BUFFER_OVERRUN, as MSVC's checks end a program.
 * __gets_chk is left out: nothing may call gets. tests/win32/win_ssp.cpp
 * checks each function, on both processors. */
#define _CRT_RAND_S
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* The canary every protected frame stores and checks on return. Set once,
 * before any of the program's constructors and main, from the system's
 * random source; a protected function that runs before (none is on the stack
 * when this runs) sees the same value on entry and return. */
void *__stack_chk_guard;

static void __attribute__((constructor(101))) smp_guard_setup(void)
{
    unsigned int low = 0, high = 0;
    if (rand_s(&low) != 0 || rand_s(&high) != 0) {
        low = 0xff0a0000u; /* libssp's fixed canary: a NUL, a newline, 0xff */
        high = 0;
    }
    __stack_chk_guard = (void *)(((unsigned long long)high << 32) | low);
}

static void __attribute__((noreturn)) smp_fail(const char *line)
{
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, (DWORD)strlen(line), &written, NULL);
    TerminateProcess(GetCurrentProcess(), 0xC0000409u /* STATUS_STACK_BUFFER_OVERRUN */);
    __builtin_trap();
}

void __attribute__((noreturn)) __stack_chk_fail(void)
{
    smp_fail("*** stack smashing detected ***: terminated\n");
}

void __attribute__((noreturn)) __chk_fail(void)
{
    smp_fail("*** buffer overflow detected ***: terminated\n");
}

/* Each fortified call gets the size of the destination object (dstlen) that
 * the compiler knows, and fails before it writes past it. */
void *__memcpy_chk(void *dst, const void *src, size_t n, size_t dstlen)
{
    if (n > dstlen)
        __chk_fail();
    return memcpy(dst, src, n);
}

void *__memmove_chk(void *dst, const void *src, size_t n, size_t dstlen)
{
    if (n > dstlen)
        __chk_fail();
    return memmove(dst, src, n);
}

void *__mempcpy_chk(void *dst, const void *src, size_t n, size_t dstlen)
{
    if (n > dstlen)
        __chk_fail();
    return (char *)memcpy(dst, src, n) + n;
}

void *__memset_chk(void *dst, int c, size_t n, size_t dstlen)
{
    if (n > dstlen)
        __chk_fail();
    return memset(dst, c, n);
}

char *__strcpy_chk(char *dst, const char *src, size_t dstlen)
{
    size_t n = strlen(src) + 1;
    if (n > dstlen)
        __chk_fail();
    return memcpy(dst, src, n);
}

char *__strcat_chk(char *dst, const char *src, size_t dstlen)
{
    size_t used = strnlen(dst, dstlen);
    size_t n = strlen(src) + 1;
    if (used == dstlen || n > dstlen - used)
        __chk_fail();
    memcpy(dst + used, src, n);
    return dst;
}

/* strncpy writes exactly n bytes (padding with NULs), whatever src's length. */
char *__strncpy_chk(char *dst, const char *src, size_t n, size_t dstlen)
{
    if (n > dstlen)
        __chk_fail();
    return strncpy(dst, src, n);
}

/* strncat appends at most n bytes of src and a NUL. */
char *__strncat_chk(char *dst, const char *src, size_t n, size_t dstlen)
{
    size_t used = strnlen(dst, dstlen);
    size_t added = strnlen(src, n);
    if (used == dstlen || added + 1 > dstlen - used)
        __chk_fail();
    memcpy(dst + used, src, added);
    dst[used + added] = '\0';
    return dst;
}
