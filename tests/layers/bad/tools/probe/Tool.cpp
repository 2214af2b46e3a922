#include "Tool.h"
#include "REL/Portable.h"

#include <windows.h>
