// "Near.h" is found beside this file before the Win32 side's header of that name.
#include "Near.h"
#include "Hooks.h"
