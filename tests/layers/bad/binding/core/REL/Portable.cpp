#include "REL/Portable.h"

#include <windows.h>
#include <vector>
