// Lowers this process's address-space limit for as long as it lives, to what
// is in use plus `headroom`, so a large mapping (a thread stack of a few GiB)
// fails the way it does on a machine that has run out of address space.
#pragma once

#include "process_status.h"

#include <QThread>

#include <sys/resource.h>
#include <thread>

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

// What the running Qt logs when the system refuses QThread::start a thread:
// the type (a critical message in some Qt versions, a warning in others) and
// the text, seen by starting a thread whose stack cannot fit under the
// TAddressSpaceLimit the caller has put in force.
struct TThreadRefusal {
    bool Seen = false;
    QtMsgType Type = QtDebugMsg;
    QByteArray Text;

    // Seen is false when Qt said nothing or the thread started after all.
    static TThreadRefusal Observe() {
        static TThreadRefusal seen;
        static std::thread::id observer;
        static QtMessageHandler previous;
        seen = {};
        observer = std::this_thread::get_id();
        QThread thread;
        thread.setStackSize(0xFFFF0000u);
        // The first message of this thread while it starts the thread; other
        // threads' messages go on as usual.
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (std::this_thread::get_id() != observer || seen.Seen)
                    previous(type, context, text);
                else
                    seen = {true, type, text.toLocal8Bit()};
            });
        thread.start();
        qInstallMessageHandler(previous);
        if (thread.isRunning() || thread.isFinished())
            seen.Seen = false; // the stack fitted after all
        thread.wait();
        return seen;
    }
};
