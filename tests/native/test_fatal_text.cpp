// The reference cut below is a regular expression; GCC 12 warns falsely inside libstdc++'s <regex>
// (maybe-uninitialized in std::function), which -Werror would turn into a failed build.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "SFSE/FatalText.h"

#include "table_cases.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace
{
    // The first string of a row fills the base part; the other three are the raw path, its
    // normalised form and what the cut leaves. With the middle value spelled out, a failing row
    // shows which of the two steps went wrong.
    struct PathCase : table_cases::Case
    {
        const char* input;
        const char* normalized;
        const char* relative;
    };

    using FatalPath = testing::TestWithParam<PathCase>;

    TEST_P(FatalPath, NormalisesAndCutsAfterIncludeOrSrc)
    {
        const auto& c = GetParam();
        const auto normalized = SFSE::detail::normalize_path(c.input);
        EXPECT_EQ(normalized, c.normalized);
        // The cut gets the normalised result, not c.input, so a row checks the two functions
        // chained: "a//b/./src/../src/x.cpp" becomes "a\b\src\x.cpp" and then "x.cpp".
        EXPECT_EQ(SFSE::detail::source_relative_path(normalized), c.relative);
    }

    // In the row with "a/src/x\n/include/y" the cut passes over src, because the rest behind it
    // holds a line break, and takes the later include.
    INSTANTIATE_TEST_SUITE_P(Table, FatalPath,
        ::testing::Values(PathCase{ "a Linux path under src", "/work/main/binding/src/SFSE/Logger.cpp",
                              "\\work\\main\\binding\\src\\SFSE\\Logger.cpp", "SFSE\\Logger.cpp" },
            PathCase{ "a Windows path under include", "C:\\dev\\plugin\\include\\Helpers.h",
                "C:\\dev\\plugin\\include\\Helpers.h", "Helpers.h" },
            PathCase{ "double slashes, dot and dot-dot", "a//b/./src/../src/x.cpp", "a\\b\\src\\x.cpp", "x.cpp" },
            PathCase{ "src at the start", "src/x.cpp", "src\\x.cpp", "x.cpp" },
            PathCase{ "the first include or src counts", "/proj/include/a/src/b.h", "\\proj\\include\\a\\src\\b.h",
                "a\\src\\b.h" },
            PathCase{ "srcs and includes are other names", "/proj/srcs/includes/b.h", "\\proj\\srcs\\includes\\b.h",
                "\\proj\\srcs\\includes\\b.h" },
            PathCase{ "dot-dot at the start stays", "../up/x.cpp", "..\\up\\x.cpp", "..\\up\\x.cpp" },
            PathCase{ "dot-dot above the root", "/../x.cpp", "\\x.cpp", "\\x.cpp" },
            PathCase{ "Src is not src", "C:/Src/x.cpp", "C:\\Src\\x.cpp", "C:\\Src\\x.cpp" },
            PathCase{ "the cut holds no line break", "a/src/x\n/include/y", "a\\src\\x\n\\include\\y", "y" },
            PathCase{ "a line break is no separator", "x\nsrc/y", "x\nsrc\\y", "x\nsrc\\y" },
            PathCase{ "a folder named src alone", "a/src", "a\\src", "a\\src" },
            PathCase{ "nothing left", "./.", ".", "." }),
        table_cases::Named());

    // Every path of up to three parts from a small alphabet (near-misses of include and src, both
    // separators, empty parts) is cut as the defining regular expression cuts it.
    TEST(FatalPath, CutsAsTheRegularExpression)
    {
        // A folder name counts at the very start or after a separator, and needs a separator
        // behind it, so "a\src" alone stays whole. The leftmost match wins.
        const std::regex reference{ R"((?:^|[\\\/])(?:include|src)[\\\/](.*)$)", std::regex::ECMAScript };
        const std::vector<std::string> parts{ "src", "include", "Src", "srcs", "xsrc", "inc", "a", "", "C:" };
        const std::vector<std::string> separators{ "\\", "/" };
        std::vector<std::string> paths{ "" };
        std::vector<std::string> longest{ "" };
        // A round puts one more part on the paths of the round before, its separator in front or
        // behind: 9 * 2 * 2 = 36 variants. That makes 1 + 36 + 1296 + 46656 = 47989 paths, repeats
        // included. Joining "\a" and "src/" gives "\asrc/", where src is no folder of its own.
        for (int depth = 0; depth < 3; ++depth) {
            std::vector<std::string> longer;
            for (const auto& path : longest) {
                for (const auto& part : parts) {
                    for (const auto& separator : separators) {
                        longer.push_back(path + separator + part);
                        longer.push_back(path + part + separator);
                    }
                }
            }
            // The copy into paths has to come before the move below, which empties longer.
            paths.insert(paths.end(), longer.begin(), longer.end());
            longest = std::move(longer);
        }
        for (const auto& path : paths) {
            std::smatch match;
            // These paths are not normalised first, so the cut must accept "/" as a separator too
            // and hand back an unmatched path with its slashes unchanged.
            const auto expected = std::regex_search(path, match, reference) ? match[1].str() : path;
            ASSERT_EQ(SFSE::detail::source_relative_path(path), expected) << path;
        }
    }

    TEST(FatalBody, FileInSrcSubfolderLeadsWithTheSubfolder)
    {
        EXPECT_EQ(SFSE::detail::fatal_body("/w/binding/src/SFSE/API.cpp", 42, "interface is null"),
            "SFSE\\API.cpp(42): interface is null");
        // Without an include or src folder the whole path is shown, still with backslashes.
        EXPECT_EQ(SFSE::detail::fatal_body("/w/other/x.cpp", 7, "m"), "\\w\\other\\x.cpp(7): m");
    }
}
