#include "MappedFile.h"

#include <windows.h>

namespace check
{
    MappedFile::~MappedFile()
    {
        if (_data) {
            ::UnmapViewOfFile(_data);
        }
    }

    std::optional<MappedFile> MappedFile::open(const std::filesystem::path& a_path)
    {
        // Shared for writing and deleting too: the game or a mod manager may hold the file open.
        const HANDLE file =
            ::CreateFileW(a_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return std::nullopt;
        }
        std::optional<MappedFile> out;
        LARGE_INTEGER size{};
        if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size)) {
            if (size.QuadPart == 0) {
                out = MappedFile();
            } else if (const HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
                // The view keeps the mapping alive once its handle is closed.
                if (const void* data = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
                    out = MappedFile(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size.QuadPart));
                }
                ::CloseHandle(mapping);
            }
        }
        ::CloseHandle(file);
        return out;
    }
}
