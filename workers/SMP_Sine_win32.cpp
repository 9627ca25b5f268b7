#include "SMP_Sine.h"

#include <windows.h>

#include <cmath>

namespace {
using TSine = double (*)(double);

double LinkedSine(double x) {
    return std::sin(x);
}

// The Universal C run time's sine, from the system folder only (never a
// ucrtbase.dll beside the program or in the current folder).
TSine SystemSine() {
    const HMODULE module = LoadLibraryExW(L"ucrtbase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? reinterpret_cast<TSine>(
                        reinterpret_cast<void (*)()>(GetProcAddress(module, "sin")))
                  : nullptr;
}

const TSine Found = SystemSine();
} // namespace

double (*SMP_SineTarget)(double) = Found ? Found : LinkedSine;

extern "C" double SMP_Sine(double x) {
    return SMP_SineTarget(x);
}

extern "C" const char* SMP_SineSource() {
    return Found ? "ucrtbase.dll" : "mingw-w64";
}
