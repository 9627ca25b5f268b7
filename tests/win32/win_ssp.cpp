// The stack protector's and the fortified calls' run time the Windows on Arm
// programs link (scripts/windows-arm64-ssp.c): within bounds each fortified call does what the
// plain call does; past its destination it, and a smashed stack frame, end the process at once with
// libssp's line on standard error and a failure status. The failing cases run in a copy of this
// program started with the case's name.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>

extern "C" {
void* __memcpy_chk(void*, const void*, size_t, size_t);
void* __memmove_chk(void*, const void*, size_t, size_t);
void* __memset_chk(void*, int, size_t, size_t);
char* __strcpy_chk(char*, const char*, size_t);
char* __strcat_chk(char*, const char*, size_t);
char* __strncpy_chk(char*, const char*, size_t, size_t);
char* __strncat_chk(char*, const char*, size_t, size_t);
}

namespace {
// What a compiler cannot see through: the checks run in the library, not
// folded away at compile time.
volatile size_t Opaque = 0;
size_t Hide(size_t n) {
    return n + Opaque;
}

// A frame of 8 bytes written with 64: the canary after it is overwritten.
__attribute__((noinline)) void SmashStack(const char* source) {
    char frame[8];
    // Byte by byte, which no fortified call checks: only the canary sees it.
    volatile char* to = frame;
    for (size_t i = 0; i < Hide(64); ++i)
        to[i] = source[i];
    volatile char keep = frame[0];
    (void)keep;
}

// The failing cases, each run alone in a child process.
int RunFailure(const std::string& name) {
    static char source[128] =
        "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz";
    char target[8] = {};
    if (name == "stack")
        SmashStack(source);
    else if (name == "memcpy")
        __memcpy_chk(target, source, Hide(9), sizeof target);
    else if (name == "memmove")
        __memmove_chk(target, source, Hide(9), sizeof target);
    else if (name == "memset")
        __memset_chk(target, 0, Hide(9), sizeof target);
    else if (name == "strcpy")
        __strcpy_chk(target, "12345678", sizeof target); // 9 bytes with its NUL
    else if (name == "strcat")
        __strcat_chk(std::strcpy(target, "1234"), "5678", sizeof target);
    else if (name == "strncpy")
        __strncpy_chk(target, "12", Hide(9), sizeof target);
    else if (name == "strncat")
        __strncat_chk(std::strcpy(target, "1234"), "5678", Hide(4), sizeof target);
    else
        return 3;
    return 0; // the check did not stop it
}

struct Outcome {
    DWORD Status;
    std::string Error;
};

// This program again with one failing case; its status and standard error.
Outcome RunChild(const std::string& name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command =
        L"\"" + std::wstring(self) + L"\" --fail " + std::wstring(name.begin(), name.end());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    REQUIRE(CreatePipe(&read, &write, &inherit, 0));
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = write;
    startup.hStdOutput = write;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    REQUIRE(CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &process));
    CloseHandle(write);
    std::string error;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0)
        error.append(buffer, got);
    CloseHandle(read);
    REQUIRE(WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return {status, error};
}
} // namespace

TEST_CASE("fortified calls within their destination do what the plain calls do") {
    char target[8];
    CHECK(__memcpy_chk(target, "abcdefgh", 8, sizeof target) == target);
    CHECK(std::memcmp(target, "abcdefgh", 8) == 0);
    CHECK(__memmove_chk(target + 1, target, 7, sizeof target - 1) == target + 1);
    CHECK(std::memcmp(target, "aabcdefg", 8) == 0);
    CHECK(__memset_chk(target, 'x', 8, sizeof target) == target);
    CHECK(std::memcmp(target, "xxxxxxxx", 8) == 0);
    CHECK(std::string(__strcpy_chk(target, "1234567", sizeof target)) == "1234567");
    __strcpy_chk(target, "123", sizeof target);
    CHECK(std::string(__strcat_chk(target, "4567", sizeof target)) == "1234567");
    // strncpy pads with NULs up to n.
    std::memset(target, 'x', sizeof target);
    __strncpy_chk(target, "ab", 8, sizeof target);
    CHECK(std::memcmp(target, "ab\0\0\0\0\0\0", 8) == 0);
    __strcpy_chk(target, "12", sizeof target);
    CHECK(std::string(__strncat_chk(target, "34567890", 5, sizeof target)) == "1234567");
}

TEST_CASE("a smashed frame and a fortified call past its destination end the process") {
    struct Case {
        const char* Name;
        const char* Line;
    };
    const Case cases[] = {
        {"stack", "*** stack smashing detected ***"},
        {"memcpy", "*** buffer overflow detected ***"},
        {"memmove", "*** buffer overflow detected ***"},
        {"memset", "*** buffer overflow detected ***"},
        {"strcpy", "*** buffer overflow detected ***"},
        {"strcat", "*** buffer overflow detected ***"},
        {"strncpy", "*** buffer overflow detected ***"},
        {"strncat", "*** buffer overflow detected ***"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.Name);
        const Outcome outcome = RunChild(c.Name);
        CAPTURE(outcome.Error);
        CHECK(outcome.Status != 0);
        CHECK(outcome.Error.find(c.Line) != std::string::npos);
    }
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--fail") {
        // A failure that ends in an exception (libssp's trap) ends the
        // process, with no error box and no debugger started.
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        return RunFailure(argv[2]);
    }
    return doctest::Context(argc, argv).run();
}
