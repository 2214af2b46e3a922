#pragma once
// Portable, but reaches the Win32 side.
#include "SFSE/Logger.h"
