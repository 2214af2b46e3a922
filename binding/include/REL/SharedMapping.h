#pragma once
// REL::SharedMapping: a named block of shared memory, seen by every module of the process that
// maps it by the same name; the identifier database shares its decoded table through one.

#include <cstddef>
#include <string>

namespace REL
{
    class SharedMapping
    {
    public:
        constexpr SharedMapping() noexcept = default;
        SharedMapping(const SharedMapping&) = delete;
        SharedMapping& operator=(const SharedMapping&) = delete;
        ~SharedMapping() { release(); }

        // Maps a_size bytes of the block a_name if a module has created it; false when there is
        // none or it cannot be mapped. Releases what was mapped before.
        [[nodiscard]] bool open(const std::wstring& a_name, std::size_t a_size);

        // Maps a_size bytes of the block a_name, creating it unless it exists; false when that
        // gives no view. Releases what was mapped before.
        [[nodiscard]] bool create(const std::wstring& a_name, std::size_t a_size);

        void release() noexcept;

        [[nodiscard]] void* view() const noexcept { return _view; }

    private:
        void* _mapping{ nullptr };
        void* _view{ nullptr };
    };
}
