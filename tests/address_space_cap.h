// Lowers this process's address-space limit for as long as it lives, to what
// is in use plus `headroom`, so a large mapping (a thread stack of a few GiB)
// fails the way it does on a machine that has run out of address space. Linux
// only: Windows has no such limit for a process, and there Lowered stays false.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

class TAddressSpaceCap {
public:
    explicit TAddressSpaceCap([[maybe_unused]] uint64_t headroom = uint64_t(1) << 30) {
#ifndef _WIN32
        Lowered = getrlimit(RLIMIT_AS, &Saved) == 0;
        const uint64_t inUse = VmSizeKB() * 1024;
        rlimit lowered = Saved;
        lowered.rlim_cur = static_cast<rlim_t>(inUse + headroom);
        Lowered = Lowered && inUse > 0 && lowered.rlim_cur < Saved.rlim_cur &&
                  setrlimit(RLIMIT_AS, &lowered) == 0;
        // qemu-user accepts the call but does not apply it (the limit would
        // bind the emulator's own mappings): read it back to know.
        rlimit now{};
        const bool ignored =
            Lowered && getrlimit(RLIMIT_AS, &now) == 0 && now.rlim_cur != lowered.rlim_cur;
        if (ignored)
            Reason = "the address-space limit is accepted but not enforced here (qemu-user "
                     "ignores RLIMIT_AS), so a stack that cannot fit cannot be shown";
        else if (!Lowered)
            Reason = "the address-space limit could not be lowered";
        Lowered = Lowered && !ignored;
#endif
    }
    ~TAddressSpaceCap() {
#ifndef _WIN32
        if (Lowered)
            setrlimit(RLIMIT_AS, &Saved);
#endif
    }
    TAddressSpaceCap(const TAddressSpaceCap&) = delete;
    TAddressSpaceCap& operator=(const TAddressSpaceCap&) = delete;

    // Whether the limit is in force; when it is not, why.
    bool Lowered = false;
    const char* Reason = "Windows has no address-space limit for a process";

private:
#ifndef _WIN32
    // This process's mapped address space from /proc/self/status; 0 when unreadable.
    static uint64_t VmSizeKB() {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0)
                return std::stoull(line.substr(7));
        return 0;
    }

    rlimit Saved{};
#endif
};
