#pragma once
// What POSIX tells of the log's files beyond std::filesystem.

#include "LastStart.h"

#if !defined(_WIN32)
namespace check
{
    [[nodiscard]] LogQueries posix_log_queries();
}
#endif
