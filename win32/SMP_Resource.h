// The ids of the resources win32/smptest.rc builds into smptest.exe, for the
// window's code and for the resource script alike (windres reads this file).
#pragma once

// The program's icon, at 16 to 256 pixels. Id 1, the lowest icon id, is the
// one Explorer, the taskbar and the installer's shortcut show for the file.
#define IDI_SMPTEST 1
