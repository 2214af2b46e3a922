// A file only the Windows build compiles may reach the Win32 side too.
#include <windows.h>
