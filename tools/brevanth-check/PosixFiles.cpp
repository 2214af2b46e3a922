#include "PosixFiles.h"

#if !defined(_WIN32)

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace check
{
    namespace
    {
        std::optional<std::chrono::nanoseconds> changed_after_write(const std::filesystem::path& a_path)
        {
            struct stat status
            {};
            if (::stat(a_path.c_str(), &status) != 0) {
                return std::nullopt;
            }
            const auto ns = [](const timespec& a_time) {
                return std::chrono::seconds(a_time.tv_sec) + std::chrono::nanoseconds(a_time.tv_nsec);
            };
            return ns(status.st_ctim) - ns(status.st_mtim);
        }

        // No write bit for anyone is how Wine shows a folder Proton's game cannot write. By the
        // bits, not access(): the check may run as another user than the game.
        LogsFolder logs_folder(const std::filesystem::path& a_folder)
        {
            struct stat status
            {};
            struct statvfs disk
            {};
            if (::stat(a_folder.c_str(), &status) != 0 || ::statvfs(a_folder.c_str(), &disk) != 0) {
                return LogsFolder::writable;
            }
            const bool anyWrite = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
            return (disk.f_flag & ST_RDONLY) != 0 || !anyWrite ? LogsFolder::read_only : LogsFolder::writable;
        }
    }

    LogQueries posix_log_queries() { return { &changed_after_write, &logs_folder }; }
}

#endif
