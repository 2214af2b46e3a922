// brevanth-check for Linux (and the Steam Deck): the log folder is found in the game's Proton
// prefix when the game lies in a Steam library, and the Steam libraries are those of
// ~/.steam/steam. The system tells a file's status change and whether the log folder can be
// written.

#include "Command.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>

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

    // A folder on a read-only disk, or with no write permission for anyone (as Wine reads a
    // folder's read-only attribute), takes no log.
    check::LogsFolder logs_folder(const std::filesystem::path& a_folder)
    {
        struct stat status
        {};
        struct statvfs disk
        {};
        if (::stat(a_folder.c_str(), &status) != 0 || ::statvfs(a_folder.c_str(), &disk) != 0) {
            return check::LogsFolder::writable;
        }
        const bool anyWrite = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
        return (disk.f_flag & ST_RDONLY) != 0 || !anyWrite ? check::LogsFolder::read_only : check::LogsFolder::writable;
    }
}

int main(int a_argc, char** a_argv)
{
    check::Shell shell;
    if (const char* home = std::getenv("HOME"); home && *home) {
        shell.steam = std::filesystem::path(home) / ".steam" / "steam";
    }
    shell.files = { &changed_after_write, &logs_folder };
    return check::run_command(std::vector<std::string>(a_argv + 1, a_argv + a_argc), shell);
}
