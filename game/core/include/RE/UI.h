#pragma once
// The game's UI object, its open menus and their Scaleform movies.

#include "RE/GFxValue.h"
#include "RE/Memory.h"
#include "RE/Slots.h"

#include <cstdint>

namespace RE
{
    namespace Scaleform::GFx
    {
        struct ASMovieRootBase
        {
            ASMovieRootBase() = delete;

            // Fills a_value with the ActionScript variable at the dotted a_path; false when there is none.
            [[nodiscard]] bool GetVariable(GFxValue* a_value, const char* a_path) const
            {
                return detail::CallVirtual<bool>(this, Slots::kGetVariable, a_value, a_path);
            }
        };

        struct Movie
        {
            Movie() = delete;

            static constexpr std::size_t kRootOffset = 0x18;

            [[nodiscard]] ASMovieRootBase* GetASMovieRoot() const noexcept
            {
                return detail::ReadAt<ASMovieRootBase*>(this, kRootOffset);
            }
        };
    }

    struct IMenu
    {
        IMenu() = delete;

        static constexpr std::size_t kMovieOffset = 0x88;

        [[nodiscard]] const char* GetMenuName() const
        {
            return detail::CallVirtual<const char*>(this, Slots::kMenuName);
        }
        [[nodiscard]] Scaleform::GFx::Movie* GetMovie() const noexcept
        {
            return detail::ReadAt<Scaleform::GFx::Movie*>(this, kMovieOffset);
        }
    };

    struct UI
    {
        UI() = delete;

        static constexpr std::size_t kMenuCountOffset = 0x3F0;
        static constexpr std::size_t kMenusOffset = 0x3F8;

        [[nodiscard]] std::uint32_t GetMenuCount() const noexcept
        {
            return detail::ReadAt<std::uint32_t>(this, kMenuCountOffset);
        }
        // Entry a_index of the open-menu array (may be null); a_index must be below the count.
        [[nodiscard]] IMenu* GetMenuAt(std::uint32_t a_index) const noexcept
        {
            return detail::ReadAt<IMenu* const*>(this, kMenusOffset)[a_index];
        }
    };
}
