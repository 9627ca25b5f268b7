// smptest for Windows: how well the processor's work scales over 1 to 8 threads.
#include "SMP_RunningMark.h"
#include "SMP_Win32Window.h"

#include "SMP_Failure.h"

#include <windows.h>

#include <exception>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const TSMP_RunningMark running; // the installer waits while smptest runs
    if (!running.FirstCopy()) {
        // Two copies would spoil each other's readings: the one running
        // comes to the front instead.
        TSMP_RunningMark::ActivateFirstCopy();
        return 0;
    }
    // The program takes no notice of its arguments or of how it was asked to
    // show its window: it shows it centred, once the first run is calibrated.
    try {
        TSMP_Win32Window window(instance);
        window.Run();
    } catch (const std::exception& error) {
        TSMP_Win32Window::ShowException(nullptr, TSMP_Failure::ExceptionBox(error));
    }
    return 0;
}
