#include "Layout.h"
#include "RE/Ops.h"
