// fmt's compiled part (what its header-only mode repeats in every translation unit that includes
// <fmt/format.h>), compiled once here for every binary of the tree. The thousands separator is
// fixed, so that fmt never reaches for std::locale and its facets: no format string of this tree
// asks for a locale's grouping ("L").

#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail
{
    // The templates format.h declares for this one definition.
    template FMT_API auto dragonbox::to_decimal(float a_value) noexcept -> dragonbox::decimal_fp<float>;
    template FMT_API auto dragonbox::to_decimal(double a_value) noexcept -> dragonbox::decimal_fp<double>;
    template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<char>;
    template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<wchar_t>;
    template FMT_API auto decimal_point_impl(locale_ref) -> char;
    template FMT_API auto decimal_point_impl(locale_ref) -> wchar_t;
}
FMT_END_NAMESPACE
