#include "SMP_System.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// What a new thread is to run, handed over from StartThread to the entry.
struct TStart {
    void (*Body)(void*);
    void* Argument;
};

// The thread's entry as POSIX threads call it.
void* ThreadEntry(void* start) {
    const TStart what = *static_cast<TStart*>(start);
    delete static_cast<TStart*>(start);
    what.Body(what.Argument);
    return nullptr;
}

// Set by the first thread to fail.
std::atomic<bool> Failing{false};
} // namespace

TSMP_System::THandle TSMP_System::StartThread(void (*body)(void*), void* argument,
                                              size_t stackBytes) {
    // POSIX threads cannot be created suspended: the thread is made at the
    // moment it is to run, which is the same to its owner.
    auto* start = new TStart{body, argument};
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete start;
        throw TSMP_ThreadError();
    }
    pthread_t thread;
    int error = pthread_attr_setstacksize(&attributes, stackBytes);
    if (error == 0)
        error = pthread_create(&thread, &attributes, ThreadEntry, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // Never started: its start record is still ours.
        delete start;
        throw TSMP_ThreadError();
    }
    static_assert(sizeof(pthread_t) <= sizeof(THandle));
    return static_cast<THandle>(thread);
}

void TSMP_System::JoinThread(THandle thread) {
    if (thread)
        pthread_join(static_cast<pthread_t>(thread), nullptr);
}

int TSMP_System::CreatorPriority() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? nice : 0;
}

void TSMP_System::LowerCallingThread(int creatorPriority) {
    // Linux has no thread priorities for ordinary threads, so the body sets
    // its own nice value: one step below its creator and never above normal,
    // so a raised window thread stays above its workers and they stay below
    // everything else. Raising a nice value needs no privilege.
    const int nice = std::max(creatorPriority + 1, 1);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

void TSMP_System::RaiseMainThread() {
    // No priority classes here: the window thread raises its own nice value
    // where the user may; without the privilege the call fails and the
    // program runs on at the normal level.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
}

uint64_t TSMP_System::Nanoseconds() {
    // Not the coarse clock: its steps of 4 ms (10 ms at HZ=100) would be up
    // to one percent of a one-second window. This one is read from the vDSO
    // too, in some 20 ns.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

namespace {
// Each block is a mapping of its own: no two workers' blocks share a cache
// line (or a page), and a worker's memory goes back to the system the moment
// it ends, where the C allocator would keep freed multi-megabyte buffers for
// later. The mapping's length is kept in the cache line in front of the block.
constexpr size_t BlockHeader = 64;
} // namespace

void* TSMP_System::AllocateBlock(size_t bytes) {
    const size_t length = BlockHeader + bytes;
    void* mapping =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    *static_cast<size_t*>(mapping) = length;
    return static_cast<uint8_t*>(mapping) + BlockHeader;
}

void TSMP_System::ReleaseBlock(void* block) {
    if (!block)
        return;
    void* mapping = static_cast<uint8_t*>(block) - BlockHeader;
    munmap(mapping, *static_cast<const size_t*>(mapping));
}

void TSMP_System::Fail(const char* line) {
    // Only calls that are safe in a signal handler: no stdio, no allocation.
    if (Failing.exchange(true)) {
        // Another thread is writing its line and ending the process.
        for (;;)
            pause();
    }
    if (BeforeFail)
        BeforeFail();
    // The line and its newline in one write, so that it arrives whole.
    char text[512];
    const size_t length = strnlen(line, sizeof text);
    [[maybe_unused]] ssize_t written;
    if (length < sizeof text) {
        std::memcpy(text, line, length);
        text[length] = '\n';
        written = write(STDERR_FILENO, text, length + 1);
    } else {
        written = write(STDERR_FILENO, line, std::strlen(line));
        written = write(STDERR_FILENO, "\n", 1);
    }
    // A plain exit status of 1: no abort, no core dump.
    _exit(1);
}
