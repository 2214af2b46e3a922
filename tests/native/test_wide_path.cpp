/*
 * Checks two path helpers, one that joins a folder to a name and one that takes the file name off
 * a path, against tables of literal Windows paths. Each table row becomes its own test, which
 * passes the row's inputs to the helper and compares the result with the row's expected text.
 */
#include "SFSE/WidePath.h"

#include "table_cases.h"

#include <gtest/gtest.h>

namespace
{
    // Rows are brace-initialised by position, the narrow label going to the base. The wide fields
    // share one type, so reordering them would still compile but mix up inputs and expected
    // values.
    struct JoinCase : table_cases::Case
    {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* joined;
    };

    using JoinPath = testing::TestWithParam<JoinCase>;

    TEST_P(JoinPath, AsWindowsPathsJoin)
    {
        const auto& c = GetParam();
        EXPECT_EQ(SFSE::detail::join_path(c.folder, c.name), c.joined);
    }

    // A backslash is added only where the folder doesn't already end in a separator; existing
    // slashes stay as they are. An empty folder adds none, or x.bin would become \x.bin, at the
    // root. Nor does a bare drive: C:x.bin is relative to the current directory on C:, while
    // C:\x.bin is in its root.
    INSTANTIATE_TEST_SUITE_P(Table, JoinPath,
        ::testing::Values(JoinCase{ "a folder", L"C:\\game", L"Data\\SFSE\\Plugins", L"C:\\game\\Data\\SFSE\\Plugins" },
            JoinCase{ "a folder with a trailing backslash", L"C:\\", L"x.bin", L"C:\\x.bin" },
            JoinCase{ "a folder with a trailing slash", L"C:/game/", L"x.bin", L"C:/game/x.bin" },
            JoinCase{ "no folder", L"", L"x.bin", L"x.bin" }, JoinCase{ "a bare drive", L"C:", L"x.bin", L"C:x.bin" },
            JoinCase{ "a long-path prefix", L"\\\\?\\C:\\game", L"x.bin", L"\\\\?\\C:\\game\\x.bin" },
            JoinCase{ "a share", L"\\\\host\\share", L"x.bin", L"\\\\host\\share\\x.bin" }),
        table_cases::Named());

    struct NameCase : table_cases::Case
    {
        const wchar_t* path;
        const wchar_t* name;
    };

    using PathFileName = testing::TestWithParam<NameCase>;

    TEST_P(PathFileName, IsThePartAfterTheLastSeparator)
    {
        const auto& c = GetParam();
        EXPECT_EQ(SFSE::detail::path_file_name(c.path), c.name);
    }

    // The colon of a drive counts as a separator too, so C:Brevanth.dll gives Brevanth.dll. A path
    // that ends in a separator gives an empty name, not its last folder.
    INSTANTIATE_TEST_SUITE_P(Table, PathFileName,
        ::testing::Values(NameCase{ "backslashes", L"C:\\Games\\Starfield\\Brevanth.dll", L"Brevanth.dll" },
            NameCase{ "slashes", L"C:/Games/Brevanth.dll", L"Brevanth.dll" },
            NameCase{ "both", L"C:\\Games/Data\\Brevanth.dll", L"Brevanth.dll" },
            NameCase{ "a long-path prefix", L"\\\\?\\C:\\Games\\Brevanth.dll", L"Brevanth.dll" },
            NameCase{ "a name alone", L"Brevanth.dll", L"Brevanth.dll" },
            NameCase{ "a drive and a name", L"C:Brevanth.dll", L"Brevanth.dll" },
            NameCase{ "a trailing separator", L"C:\\Games\\", L"" }, NameCase{ "nothing", L"", L"" }),
        table_cases::Named());
}
