// Names for the cases of parameterised tables, from each case's description. Without them
// GoogleTest prints a case as its bytes (heap pointers among them), and CTest's names would change
// from one build to the next.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace table_cases
{
    // "end of a game's code" -> "endOfAGamesCode": the letters and digits of each word, every word
    // after the first with its first letter raised (GoogleTest takes nothing else in a name).
    inline std::string camel_case(std::string_view a_text)
    {
        std::string name;
        bool raise = false;
        for (const char c : a_text) {
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte)) {
                name.push_back(raise && !name.empty() ? static_cast<char>(std::toupper(byte)) : c);
                raise = false;
            } else if (c != '\'') {
                raise = true;
            }
        }
        return name;
    }

    // The base of a described case: rows begin with the description ({ "what", ...fields }).
    struct Case
    {
        std::string what;
    };

    template <std::derived_from<Case> T>
    void PrintTo(const T& a_case, std::ostream* a_os)
    {
        *a_os << a_case.what;
    }

    // The last argument of INSTANTIATE_TEST_SUITE_P: the case's printed description as its name.
    struct Named
    {
        template <class Param>
        std::string operator()(const testing::TestParamInfo<Param>& a_info) const
        {
            return camel_case(testing::PrintToString(a_info.param));
        }
    };
}
