// How the program fails: the lines it ends with, the exception box's text,
// and which of the two an exception caught around an event or around
// start-up gets. The windows ask here and only show the box.
#pragma once

#include "SMP_AppInfo.h"

#include <cstdint>
#include <exception>
#include <string>

class TSMP_Failure {
public:
    // The lines the program ends with (TSMP_System::Fail: stderr, status 1)
    // when the system refuses it memory, or a thread of the window's
    // toolkit, anywhere outside a worker.
    static constexpr const char* OutOfMemory =
        SMP_APP_NAME ": out of memory: the window could not allocate what it needed";
    static constexpr const char* ThreadRefused =
        SMP_APP_NAME ": out of memory: the system could not create a thread for the window";

    // The line the program ends with at once, before its window exists, when
    // its address-space limit (RLIMIT_AS, ulimit -v) is below what its
    // largest run needs: both in KB.
    static std::string AddressSpaceTooSmall(uint64_t limitKB, uint64_t needKB);

    // The exception box's text for an exception's message: "." appended when
    // its last character sorts after "." (every byte of a multi-byte UTF-8
    // character does).
    static std::string BoxText(const std::string& message);

    // What becomes of an exception a window caught around one event, or the
    // entry point around start-up. Out of memory (std::bad_alloc) ends the
    // program here with OutOfMemory and status 1, and no box: the box would
    // need memory too, and its own events would fail again. Any other gets
    // the exception box with this text; after it the program goes on with
    // the next event, or the entry point returns 0.
    static std::string ExceptionBox(const std::exception& error);
};
