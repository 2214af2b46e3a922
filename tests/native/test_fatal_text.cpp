#include "SFSE/FatalText.h"

#include <gtest/gtest.h>

namespace
{
    struct PathCase
    {
        const char* input;
        const char* normalized;
        const char* relative;
    };

    class FatalPath : public ::testing::TestWithParam<PathCase>
    {};

    TEST_P(FatalPath, NormalisesAndCutsAfterIncludeOrSrc)
    {
        const auto& c = GetParam();
        const auto normalized = SFSE::detail::normalize_path(c.input);
        EXPECT_EQ(normalized, c.normalized);
        EXPECT_EQ(SFSE::detail::source_relative_path(normalized), c.relative);
    }

    INSTANTIATE_TEST_SUITE_P(Table, FatalPath,
        ::testing::Values(
            PathCase{ "/work/main/binding/src/SFSE/Logger.cpp", "\\work\\main\\binding\\src\\SFSE\\Logger.cpp", "SFSE\\Logger.cpp" },
            PathCase{ "C:\\dev\\plugin\\include\\Helpers.h", "C:\\dev\\plugin\\include\\Helpers.h", "Helpers.h" },
            PathCase{ "a//b/./src/../src/x.cpp", "a\\b\\src\\x.cpp", "x.cpp" },
            PathCase{ "src/x.cpp", "src\\x.cpp", "x.cpp" },
            PathCase{ "/proj/include/a/src/b.h", "\\proj\\include\\a\\src\\b.h", "a\\src\\b.h" },
            PathCase{ "/proj/srcs/includes/b.h", "\\proj\\srcs\\includes\\b.h", "\\proj\\srcs\\includes\\b.h" },
            PathCase{ "../up/x.cpp", "..\\up\\x.cpp", "..\\up\\x.cpp" },
            PathCase{ "/../x.cpp", "\\x.cpp", "\\x.cpp" },
            PathCase{ "C:/Src/x.cpp", "C:\\Src\\x.cpp", "C:\\Src\\x.cpp" }));

    TEST(FatalBody, FileInSrcSubfolderLeadsWithTheSubfolder)
    {
        EXPECT_EQ(SFSE::detail::fatal_body("/w/binding/src/SFSE/API.cpp", 42, "interface is null"), "SFSE\\API.cpp(42): interface is null");
        EXPECT_EQ(SFSE::detail::fatal_body("/w/other/x.cpp", 7, "m"), "\\w\\other\\x.cpp(7): m");
    }
}
