// Lowers this process's address-space limit for as long as it lives, to what
// is in use plus `headroom`, so a large mapping (a thread stack of a few GiB)
// fails the way it does on a machine that has run out of address space.
#pragma once

#include <QFile>

#include <sys/resource.h>

class TAddressSpaceLimit {
public:
    explicit TAddressSpaceLimit(rlim_t headroom = rlim_t(1) << 30) {
        Lowered = getrlimit(RLIMIT_AS, &Saved) == 0;
        rlimit lowered = Saved;
        lowered.rlim_cur = InUse() + headroom;
        Lowered =
            Lowered && lowered.rlim_cur < Saved.rlim_cur && setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~TAddressSpaceLimit() {
        if (Lowered)
            setrlimit(RLIMIT_AS, &Saved);
    }
    TAddressSpaceLimit(const TAddressSpaceLimit&) = delete;
    TAddressSpaceLimit& operator=(const TAddressSpaceLimit&) = delete;

    // Whether the limit is in force.
    bool Lowered = false;

private:
    static rlim_t InUse() {
        QFile status("/proc/self/status");
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                return line.mid(7).trimmed().split(' ').first().toULongLong() * 1024;
        return 0;
    }

    rlimit Saved{};
};
