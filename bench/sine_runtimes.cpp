// Passes per second of the sine kernel's loop (4096 sines, as SinePass makes
// them at "4096K") with each sine a program can call: on Windows the one
// mingw-w64 links (libmingwex), and those of the system's C run times,
// ucrtbase.dll (what a program built with Microsoft's compiler calls) and
// msvcrt.dll, each looked up at start, and the program's own SMP_Sine; on
// Linux the C library's. Each is
// measured in turns, several rounds, and the best round of each is printed,
// with its ratio to the first:
//
//   smp_sine_runtimes [rounds]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include "SMP_Sine.h"

#include <windows.h>
#endif

namespace {

using TSine = double (*)(double);

double LinkedSine(double x) {
    return std::sin(x);
}

// One pass as the kernel makes it: every sine computed and stored.
__attribute__((noinline)) void Pass(TSine sine) {
    [[maybe_unused]] volatile double result;
    for (int32_t i = 0; i < 4096; ++i)
        result = sine(i * 0.025);
}

// Passes per second over about a quarter of a second.
double Rate(TSine sine) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    long passes = 0;
    while (Clock::now() - start < std::chrono::milliseconds(250)) {
        for (int i = 0; i < 16; ++i)
            Pass(sine);
        passes += 16;
    }
    return passes / std::chrono::duration<double>(Clock::now() - start).count();
}

struct TCandidate {
    std::string Name;
    TSine Sine;
    double Best = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    std::vector<TCandidate> candidates;
#if defined(_WIN32)
    candidates.push_back({"mingw-w64 (linked)", LinkedSine});
    for (const wchar_t* dll : {L"ucrtbase.dll", L"msvcrt.dll"}) {
        const HMODULE module = LoadLibraryW(dll);
        const FARPROC found = module ? GetProcAddress(module, "sin") : nullptr;
        const auto sine = reinterpret_cast<TSine>(reinterpret_cast<void (*)()>(found));
        char name[64];
        std::snprintf(name, sizeof name, "%ls", dll);
        if (sine)
            candidates.push_back({name, sine});
        else
            std::printf("%s: no sin\n", name);
    }
    candidates.push_back({std::string("SMP_Sine (") + SMP_SineSource() + ')', SMP_Sine});
#else
    candidates.push_back({"C library (linked)", LinkedSine});
#endif
    // The same values from each: a sine that is wrong is no faster sine.
    for (const TCandidate& candidate : candidates)
        for (double x : {0.0, 0.025, 1.0, 3.0, 100.0, 102.375})
            if (std::fabs(candidate.Sine(x) - LinkedSine(x)) > 1e-12)
                std::printf("%s: sin(%g) = %.17g, the linked one %.17g\n", candidate.Name.c_str(),
                            x, candidate.Sine(x), LinkedSine(x));
    for (int round = 0; round < rounds; ++round)
        for (TCandidate& candidate : candidates) {
            const double rate = Rate(candidate.Sine);
            if (rate > candidate.Best)
                candidate.Best = rate;
        }
    for (const TCandidate& candidate : candidates)
        std::printf("%-20s %10.0f passes/s of 4096 sines  %5.2f x the first\n",
                    candidate.Name.c_str(), candidate.Best, candidate.Best / candidates[0].Best);
    return 0;
}
