// The tool's Windows entry may reach the Win32 side.
#include "Tool.h"
#include "SFSE/Logger.h"

#include <windows.h>
