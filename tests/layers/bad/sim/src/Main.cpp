#include "../../plugin/include/Hooks.h"
