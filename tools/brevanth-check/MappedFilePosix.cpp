/*
 * Maps a regular file into memory read-only and unmaps it when the object dies. The descriptor is
 * needed only while open runs, since a mapping outlives the descriptor it came from.
 */
#include "MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace check
{
    MappedFile::~MappedFile()
    {
        if (_data) {
            ::munmap(const_cast<std::uint8_t*>(_data), _size);
        }
    }

    std::optional<MappedFile> MappedFile::open(const std::filesystem::path& a_path)
    {
        // O_NONBLOCK: a FIFO put in a file's place is not waited on; it is refused below.
        const int fd = ::open(a_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return std::nullopt;
        }
        struct stat info
        {};
        std::optional<MappedFile> out;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            const auto size = static_cast<std::size_t>(info.st_size);
            // mmap rejects a length of 0, so an empty file becomes an object without a mapping:
            // open succeeds and bytes() is empty.
            if (size == 0) {
                out = MappedFile();
            } else if (void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0); data != MAP_FAILED) {
                out = MappedFile(static_cast<const std::uint8_t*>(data), size);
            }
        }
        ::close(fd);
        return out;
    }
}
