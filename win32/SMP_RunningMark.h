// The mark a running smptest leaves for its installer and uninstaller: two
// named mutexes, held from the start of the program to its end, that they
// open to find out whether smptest is running before they touch a file.
//
// The names are the application's id (SMP_RUNNING_MARK, from CMake): one in
// the session's own namespace, and one in the global namespace, which an
// installer started from another session (or elevated) sees as well.
#pragma once

#include <windows.h>

class TSMP_RunningMark {
public:
    TSMP_RunningMark();
    ~TSMP_RunningMark();
    TSMP_RunningMark(const TSMP_RunningMark&) = delete;
    TSMP_RunningMark& operator=(const TSMP_RunningMark&) = delete;

    // The mutex names: "<id>" and "Global\<id>".
    static const wchar_t* LocalName();
    static const wchar_t* GlobalName();

private:
    // Either may be null: a mark that cannot be made does not stop the program.
    HANDLE Local;
    HANDLE Global;
};
