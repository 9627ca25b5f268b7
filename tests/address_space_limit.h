// Lowers this process's address-space limit for as long as it lives, to what
// is in use plus `headroom`, so a large mapping (a thread stack of a few GiB)
// fails the way it does on a machine that has run out of address space.
#pragma once

#include "process_status.h"

#include <sys/resource.h>

class TAddressSpaceLimit {
public:
    explicit TAddressSpaceLimit(rlim_t headroom = rlim_t(1) << 30) {
        Lowered = getrlimit(RLIMIT_AS, &Saved) == 0;
        rlimit lowered = Saved;
        lowered.rlim_cur = InUse() + headroom;
        Lowered =
            Lowered && lowered.rlim_cur < Saved.rlim_cur && setrlimit(RLIMIT_AS, &lowered) == 0;
        // qemu-user accepts the call but does not apply it (the limit would
        // bind the emulator's own mappings): read it back to know.
        rlimit now{};
        Ignored = Lowered && getrlimit(RLIMIT_AS, &now) == 0 && now.rlim_cur != lowered.rlim_cur;
        Lowered = Lowered && !Ignored;
    }
    ~TAddressSpaceLimit() {
        if (Lowered)
            setrlimit(RLIMIT_AS, &Saved);
    }
    TAddressSpaceLimit(const TAddressSpaceLimit&) = delete;
    TAddressSpaceLimit& operator=(const TAddressSpaceLimit&) = delete;

    // Whether the limit is in force.
    bool Lowered = false;
    // Whether the system said yes to the limit but does not enforce it.
    bool Ignored = false;
    static constexpr const char* IgnoredReason =
        "the address-space limit is accepted but not enforced here (qemu-user ignores "
        "RLIMIT_AS), so a stack that cannot fit cannot be shown";

private:
    static rlim_t InUse() { return TProcessStatus::KB("VmSize") * 1024; }

    rlimit Saved{};
};
