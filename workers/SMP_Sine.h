// The sine the sine kernel calls on Windows. mingw-w64's own sin (its static
// libmingwex, linked into the program) computes on the x87 unit with fsin and
// runs at a quarter of the speed of the C library's sine on Linux; a program
// built with Microsoft's compiler calls the Universal C run time's SSE2 sine
// in ucrtbase.dll instead. SMP_Sine calls that one too, looked up once when
// the program starts, so the sine figures are those of a native Windows
// build; a Windows without ucrtbase.dll (7 and 8.1 before the Universal C
// run-time update) gets mingw-w64's. docs/windows.md, "Which sine the Windows
// program calls", has the reasons and docs/measurements.md the figures.
#pragma once

#if defined(_WIN32)
// One jump through SMP_SineTarget; the kernel's call of it is what the
// machine-code check looks for on Windows.
extern "C" double SMP_Sine(double x);
// The sine SMP_Sine calls, set when the program starts; a test that counts
// the kernel's sines points it at its own.
extern "C" double (*SMP_SineTarget)(double);
// Which sine SMP_Sine is: "ucrtbase.dll" or "mingw-w64".
extern "C" const char* SMP_SineSource();
#endif
