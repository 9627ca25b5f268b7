// The worker's body on a real thread, with a scripted clock: its rate window,
// what it publishes, how it starts and stops, its nice value and its failure.
#include "SMP_CTask.h"
#include "address_space_limit.h"
#include "built_program.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A worker whose clock reads from a script: the first tick starts the window,
// each further tick ends a pass. After the last one it asks itself to stop.
class ScriptedWorker : public TSMP_CThread {
public:
    ScriptedWorker(TSMP_Selection& selection, std::vector<uint32_t> ticks)
        : TSMP_CThread(selection), Ticks(std::move(ticks)) {}
    ~ScriptedWorker() override { WaitFor(); }

    std::vector<uint32_t> Ticks;
    std::function<void(size_t call)> BeforeTick; // runs before tick number `call` is read
    TSMP_Pass Pass = EmptyPass;
    mutable int32_t OperationTaken = -100;
    const TSMP_Work& Blocks() const { return Work; }

protected:
    TSMP_Pass PassFor(int32_t operation) const override {
        OperationTaken = operation;
        return Pass;
    }
    uint32_t Tick() override {
        const size_t call = Calls++;
        if (BeforeTick)
            BeforeTick(call);
        if (call + 1 >= Ticks.size())
            Terminate();
        return Ticks[std::min(call, Ticks.size() - 1)];
    }

private:
    size_t Calls = 0;
};

std::vector<uint32_t> Ramp(uint32_t start, uint32_t passes) {
    std::vector<uint32_t> ticks{start};
    for (uint32_t i = 1; i <= passes; ++i)
        ticks.push_back(start + i);
    return ticks;
}

int ThreadNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Replaces the worker's allocator for one test and records what it did.
struct AllocationLog {
    AllocationLog() {
        Current = this;
        TSMP_Thread::Allocate = [](size_t bytes) -> void* {
            Current->Sizes.push_back(bytes);
            void* block = std::malloc(bytes);
            Current->Blocks.push_back(block);
            return block;
        };
        TSMP_Thread::Release = [](void* block) {
            // The buffer is the first block; when it goes, check it was filled.
            if (block == Current->Blocks.at(0)) {
                const auto* bytes = static_cast<const uint8_t*>(block);
                Current->BufferWasFilled = true;
                for (size_t i = 0; i < Current->Sizes.at(0); ++i)
                    if (bytes[i] != static_cast<uint8_t>(i))
                        Current->BufferWasFilled = false;
            }
            Current->Released.push_back(block);
            std::free(block);
        };
    }
    ~AllocationLog() {
        TSMP_Thread::Allocate = SavedAllocate;
        TSMP_Thread::Release = SavedRelease;
    }
    static inline AllocationLog* Current = nullptr;
    void* (*SavedAllocate)(size_t) = TSMP_Thread::Allocate;
    void (*SavedRelease)(void*) = TSMP_Thread::Release;
    std::vector<size_t> Sizes;
    std::vector<void*> Blocks;
    std::vector<void*> Released;
    bool BufferWasFilled = false;
};

std::atomic<int> PassesRun{0};
TSMP_Thread* StopOnThirdPass = nullptr;

} // namespace

class TestWorker : public QObject {
    Q_OBJECT
private slots:
    void bufferSizes_data() {
        QTest::addColumn<int>("sizeCode");
        QTest::addColumn<int>("kilobytes");
        const int rows[][2] = {{0, 128},  {1, 256},  {2, 512}, {3, 1024},
                               {4, 2048}, {5, 4096}, {6, 128}, {-1, 128}};
        for (const auto& row : rows)
            QTest::addRow("code %d", row[0]) << row[0] << row[1];
    }
    void bufferSizes() {
        QFETCH(int, sizeCode);
        QFETCH(int, kilobytes);
        QCOMPARE(TSMP_Thread::BufferKBFor(sizeCode), kilobytes);
    }

    void rateWindow_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("sizeCode");
        QTest::addColumn<std::vector<uint32_t>>("ticks");
        QTest::addColumn<int>("changeAtTick"); // -1: the Operation selection stays
        QTest::addColumn<int>("changeTo");
        QTest::addColumn<int>("countPerSecond");
        QTest::addColumn<double>("bytesPerSecond");
        QTest::addColumn<int>("countLeft");
        QTest::addColumn<int>("windows"); // windows finished: the number the latest one carries

        const double bytes4096K = 4194304.0;
        using T = std::vector<uint32_t>;
        QTest::newRow("999 ms is not yet a window")
            << 1 << 0 << T{0, 500, 999} << -1 << 0 << 0 << 0.0 << 2 << 0;
        QTest::newRow("closes at the first pass end at 1000 ms")
            << 1 << 0 << T{0, 500, 999, 1000} << -1 << 0 << 3 << 3 * 131072.0 << 0 << 1;
        QTest::newRow("a long pass stretches the window")
            << 1 << 0 << T{0, 400, 1700, 1800} << -1 << 0 << 2 << 2 * 131072.0 << 1 << 1;
        QTest::newRow("backwards clock restarts and publishes nothing")
            << 1 << 0 << T{1000, 1500, 900, 1899} << -1 << 0 << 0 << 0.0 << 1 << 0;
        QTest::newRow("after a restart the window runs from the new start")
            << 1 << 0 << T{1000, 1500, 900, 1899, 1900} << -1 << 0 << 2 << 2 * 131072.0 << 0 << 1;
        QTest::newRow("tick wrapping past 0xFFFFFFFF")
            << 1 << 0 << T{0xFFFFFE00u, 0xFFFFFFFFu, 0x100, 0x1E7, 0x1E8} << -1 << 0 << 4
            << 4 * 131072.0 << 0 << 1;
        QTest::newRow("1000 passes of 4096K")
            << 1 << 5 << Ramp(0, 1000) << -1 << 0 << 1000 << 1000 * bytes4096K << 0 << 1;
        QTest::newRow("stopped within the first second")
            << 1 << 5 << Ramp(0, 999) << -1 << 0 << 0 << 0.0 << 999 << 0;
        QTest::newRow("sine publishes no bytes")
            << 0 << 5 << Ramp(0, 1000) << -1 << 0 << 1000 << 0.0 << 0 << 1;
        QTest::newRow("switched to sine at the window's end")
            << 1 << 5 << Ramp(0, 1000) << 1000 << 0 << 1000 << 0.0 << 0 << 1;
        QTest::newRow("switched from sine at the window's end")
            << 0 << 5 << Ramp(0, 1000) << 1000 << 2 << 1000 << 1000 * bytes4096K << 0 << 1;
        QTest::newRow("the second window carries number 2 and its own count")
            << 1 << 0 << T{0, 1000, 1500, 1999, 2000} << -1 << 0 << 3 << 3 * 131072.0 << 0 << 2;
    }
    void rateWindow() {
        QFETCH(int, operation);
        QFETCH(int, sizeCode);
        QFETCH(std::vector<uint32_t>, ticks);
        QFETCH(int, changeAtTick);
        QFETCH(int, changeTo);
        QFETCH(int, countPerSecond);
        QFETCH(double, bytesPerSecond);
        QFETCH(int, countLeft);
        QFETCH(int, windows);

        TSMP_Selection selection;
        selection.Operation = operation;
        selection.MemorySize = sizeCode;
        ScriptedWorker worker(selection, ticks);
        worker.BeforeTick = [&](size_t call) {
            if (int(call) == changeAtTick)
                selection.Operation = changeTo;
        };
        worker.Resume();
        worker.WaitFor();

        QCOMPARE(worker.OperationTaken, operation); // the kernel is chosen at the start
        QCOMPARE(worker.CountPerSecond.load(), countPerSecond);
        QCOMPARE(worker.BytesPerSecond.load(), bytesPerSecond);
        QCOMPARE(worker.Count, countLeft);
        // The numbered window says the same as CountPerSecond.
        QCOMPARE(TSMP_Thread::WindowNumber(worker.Window.load()), uint32_t(windows));
        QCOMPARE(TSMP_Thread::WindowCount(worker.Window.load()), countPerSecond);
    }

    void terminatedBeforeStartStillRunsTheBodyOnce() {
        AllocationLog log;
        TSMP_Selection selection; // MemorySize 3: 1024K
        ScriptedWorker worker(selection, {0, 1, 2});
        worker.Pass = [](const TSMP_Work&) { ++PassesRun; };
        PassesRun = 0;
        worker.Terminate();
        worker.Resume();
        worker.WaitFor();

        QVERIFY(worker.isFinished());
        QCOMPARE(log.Sizes, (std::vector<size_t>{1048576, 1024}));
        QVERIFY(log.BufferWasFilled);
        // Histogram first, then the buffer, and nothing left behind.
        QCOMPARE(log.Released, (std::vector<void*>{log.Blocks[1], log.Blocks[0]}));
        QCOMPARE(worker.Blocks().Buffer, nullptr);
        QCOMPARE(PassesRun.load(), 0);
        QCOMPARE(worker.Count, 0);
        QCOMPARE(worker.CountPerSecond.load(), 0);
    }

    void terminationDuringAPassCountsThatPassOnly() {
        TSMP_Selection selection;
        selection.MemorySize = 0;
        // A clock that never moves and never stops the worker by itself.
        ScriptedWorker worker(selection, std::vector<uint32_t>(1000000, 0));
        worker.Pass = [](const TSMP_Work&) {
            if (++PassesRun == 3)
                StopOnThirdPass->Terminate(); // arrives in the middle of pass 3
        };
        PassesRun = 0;
        StopOnThirdPass = &worker;
        worker.Resume();
        worker.WaitFor();
        QCOMPARE(PassesRun.load(), 3);
        QCOMPARE(worker.Count, 3);
    }

    void niceIsOneStepBelowTheCreator_data() {
        QTest::addColumn<int>("creatorNice");
        QTest::addColumn<int>("workerNice");
        QTest::newRow("creator at 0") << 0 << 1;
        QTest::newRow("creator lowered to 3") << 3 << 4;
        QTest::newRow("creator raised to -5: workers stay below normal") << -5 << 1;
    }
    void niceIsOneStepBelowTheCreator() {
        QFETCH(int, creatorNice);
        QFETCH(int, workerNice);
        int seenCreator = 99, seenWorker = 99;
        bool permitted = true;
        // A thread of its own, so the nice values of the test runner stay as they are.
        std::thread creator([&] {
            if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), creatorNice) != 0) {
                permitted = false;
                return;
            }
            seenCreator = ThreadNice();
            TSMP_Selection selection;
            ScriptedWorker worker(selection, {0});
            worker.BeforeTick = [&](size_t) { seenWorker = ThreadNice(); };
            worker.Resume();
            worker.WaitFor();
        });
        creator.join();
        if (!permitted)
            QSKIP("raising a thread's priority needs privileges this user lacks");
        QCOMPARE(seenCreator, creatorNice);
        QCOMPARE(seenWorker, workerNice);
    }

    void resumeReportsAThreadThatCannotBeCreated() {
        TSMP_Selection selection;
        ScriptedWorker worker(selection, {0});
        // A stack larger than the address space this process may still take.
        auto limit = std::make_unique<TAddressSpaceLimit>();
        if (limit->Ignored)
            QSKIP(TAddressSpaceLimit::IgnoredReason);
        QVERIFY(limit->Lowered);
        // Qt's word on it is expected as the running Qt says it, and only that.
        const TThreadRefusal refusal = TThreadRefusal::Observe();
        QVERIFY(refusal.Seen);
        worker.setStackSize(0xFFFF0000u);
        QTest::ignoreMessage(refusal.Type, refusal.Text.constData());
        bool thrown = false;
        try {
            worker.Resume();
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        limit.reset();
        QVERIFY(thrown);
        QVERIFY(!worker.isRunning());
    }

    void outOfMemoryEndsTheProcessWithStatus1_data() {
        QTest::addColumn<QString>("failing");
        QTest::newRow("buffer") << "buffer";
        QTest::newRow("histogram") << "histogram";
    }
    void outOfMemoryEndsTheProcessWithStatus1() {
        QFETCH(QString, failing);
        QProcess child;
        TBuiltProgram::Set(child, QStringLiteral(OOM_CHILD), {failing});
        child.start();
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit); // no abort, no core
        QCOMPARE(child.exitCode(), 1);
        const QString error = QString::fromLocal8Bit(child.readAllStandardError());
        QCOMPARE(error.count('\n'), 1);
        QVERIFY2(error.startsWith("smptest: out of memory:") && error.contains(failing),
                 qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
