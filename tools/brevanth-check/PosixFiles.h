#pragma once
// What a POSIX system (Linux, the Steam Deck) tells of the log's files beyond std::filesystem: a
// file's status change, and whether the log folder can be written. Built where there is POSIX.

#include "LastStart.h"

#if !defined(_WIN32)
namespace check
{
    [[nodiscard]] LogQueries posix_log_queries();
}
#endif
