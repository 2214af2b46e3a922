// The versionlib command: info, dump, lookup, encode; bad files and bad usage.

#include "REL/Codec.h"
#include "REL/VersionTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using REL::Version;
using REL::database::entry_t;

namespace
{
    struct result_t
    {
        int code;
        std::string out;
        std::string err;
    };

    result_t run(std::vector<std::string> a_args)
    {
        const std::vector<std::string_view> views(a_args.begin(), a_args.end());
        std::ostringstream out;
        std::ostringstream err;
        const int code = REL::versionlib::run(views, out, err);
        return { code, out.str(), err.str() };
    }

    class VersionLib : public testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto* info = testing::UnitTest::GetInstance()->current_test_info();
            _dir = fs::temp_directory_path() / fmt::format("versionlib-test-{}-{}-{}", ::getpid(), info->test_suite_name(), info->name());
            fs::remove_all(_dir);
            fs::create_directories(_dir);
        }
        void TearDown() override { fs::remove_all(_dir); }

        std::string write(const std::string& a_name, const std::vector<std::uint8_t>& a_bytes) const
        {
            const auto path = _dir / a_name;
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(a_bytes.data()), static_cast<std::streamsize>(a_bytes.size()));
            return path.string();
        }
        std::string write(const std::string& a_name, const std::string& a_text) const
        {
            return write(a_name, std::vector<std::uint8_t>(a_text.begin(), a_text.end()));
        }
        std::string path(const std::string& a_name) const { return (_dir / a_name).string(); }

        std::vector<std::uint8_t> read(const std::string& a_path) const
        {
            std::ifstream in(a_path, std::ios::binary);
            return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        }

        fs::path _dir;
    };

    const entry_t kRows[] = { { 100, 0x1000 }, { 101, 0x1008 }, { 104, 0x1128 }, { 50, 0x1118 } };
    const Version kVersion(1, 14, 70, 0);
}

TEST_F(VersionLib, InfoDumpLookup)
{
    const auto file = write("lib.bin", REL::database::encode(kRows, kVersion, "Example", 8));

    const auto info = run({ "info", file });
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.out, "format: 2\nversion: 1.14.70.0\nname: Example\npointer size: 8\ncount: 4\n");
    EXPECT_EQ(info.err, "");

    const auto dump = run({ "dump", file });
    EXPECT_EQ(dump.code, 0);
    EXPECT_EQ(dump.out, "50 0x1118\n100 0x1000\n101 0x1008\n104 0x1128\n");

    const auto lookup = run({ "lookup", file, "104", "0x32" });
    EXPECT_EQ(lookup.code, 0);
    EXPECT_EQ(lookup.out, "104 0x1128\n50 0x1118\n");
}

TEST_F(VersionLib, LookupOfAnAbsentIdentifierFails)
{
    const auto file = write("lib.bin", REL::database::encode(kRows, kVersion, "", 8));
    for (const char* absent : { "102", "0", "105" }) {
        const auto lookup = run({ "lookup", file, "100", absent });
        EXPECT_EQ(lookup.code, 1);
        EXPECT_EQ(lookup.out, "100 0x1000\n");
        EXPECT_EQ(lookup.err, REL::database::unknown_id_text(std::stoull(absent)) + "\n");
    }
}

TEST_F(VersionLib, DumpPrintsOffsetsInUpperCaseWithoutLeadingZeros)
{
    const entry_t rows[] = { { 0, 0 }, { 18446744073709551615u, 0xABCDEF0123456789 }, { 7, 0xa } };
    const auto file = write("lib.bin", REL::database::encode(rows, kVersion, "", 8));
    EXPECT_EQ(run({ "dump", file }).out, "0 0x0\n7 0xA\n18446744073709551615 0xABCDEF0123456789\n");
}

TEST_F(VersionLib, EncodeThenDumpGivesTheRows)
{
    const auto csv = write("rows.csv", std::string("104,0x1128\r\n\n  50 , 4376\n100,0x1000\n101,0X1008"));
    const auto out = path("out.bin");
    const auto encode = run({ "encode", csv, out, "--version", "1.14.70.0", "--name", "mine", "--pointer-size", "8" });
    ASSERT_EQ(encode.code, 0) << encode.err;
    EXPECT_EQ(run({ "dump", out }).out, "50 0x1118\n100 0x1000\n101 0x1008\n104 0x1128\n");
    EXPECT_EQ(run({ "info", out }).out, "format: 2\nversion: 1.14.70.0\nname: mine\npointer size: 8\ncount: 4\n");
    // The same bytes the encoder gives: each row in its shortest entry.
    EXPECT_EQ(read(out), REL::database::encode(kRows, kVersion, "mine", 8));
}

TEST_F(VersionLib, EncodeDefaultsToPointerSize8AndNoName)
{
    const auto csv = write("rows.csv", std::string("1,0x10\n"));
    const auto out = path("out.bin");
    ASSERT_EQ(run({ "encode", csv, out, "--version", "1.2.3.4" }).code, 0);
    EXPECT_EQ(run({ "info", out }).out, "format: 2\nversion: 1.2.3.4\nname: \npointer size: 8\ncount: 1\n");
}

TEST_F(VersionLib, BadCsvIsABadFile)
{
    struct csv_case
    {
        std::string text;
        std::string err;
    };
    const csv_case cases[] = {
        { "1,2\nthree,4\n", ":2: expected id,offset\n" },
        { "1\n", ":1: expected id,offset\n" },
        { "1,2,3\n", ":1: expected id,offset\n" },
        { "1,-2\n", ":1: expected id,offset\n" },
        { "1,0x\n", ":1: expected id,offset\n" },
        { "18446744073709551616,1\n", ":1: expected id,offset\n" },
        { "5,1\n6,2\n5,3\n", ":3: identifier 5 appears twice\n" },
    };
    for (const auto& c : cases) {
        const auto csv = write("rows.csv", c.text);
        const auto result = run({ "encode", csv, path("out.bin"), "--version", "1.2.3.4" });
        EXPECT_EQ(result.code, 1) << c.text;
        EXPECT_EQ(result.err, csv + c.err) << c.text;
    }
    const auto missing = run({ "encode", path("none.csv"), path("out.bin"), "--version", "1.2.3.4" });
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "cannot read " + path("none.csv") + "\n");
}

// A bad file gives exactly the text the game would show, with exit code 1 and nothing on stdout.
TEST_F(VersionLib, BadFilesShowTheLoaderText)
{
    using namespace REL::database;
    const auto good = encode(kRows, kVersion, "x", 8);
    auto format3 = good;
    format3[0] = 3;
    auto format1 = good;
    format1[0] = 1;
    auto zeroPointer = encode(kRows, kVersion, "x", 8);
    zeroPointer[25] = 0;  // pointer size after the 1-byte name
    const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
    const std::vector<std::uint8_t> headerOnly(good.begin(), good.begin() + 10);

    struct bad_case
    {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::function<std::string(const std::string&)> text;
    };
    const Version running = kVersion;
    const bad_case cases[] = {
        { "lib.bin", format3, [](auto&) { return unsupported_format_text(3); } },
        { "lib.bin", format1, [](auto&) { return unsupported_format_text(1); } },
        { "lib.bin", zeroPointer, [](auto&) { return std::string(kZeroPointerSizeText); } },
        // A file named as the game names it is checked against that version and platform.
        { "versionlib-1-14-70-1.bin", good, [](auto&) { return version_mismatch_text(Version(1, 14, 70, 0)); } },
        { "versionlib-1-14-70-0.bin", truncated, [&](auto& a_path) { return short_file_text(a_path, running, true); } },
        { "versionlib-1-14-70-0-1.bin", truncated, [&](auto& a_path) { return short_file_text(a_path, running, false); } },
        { "versionlib-1-14-70-0-1.bin", headerOnly, [&](auto& a_path) { return short_file_text(a_path, running, false); } },
        // Any other name: the file's own version, Steam.
        { "other.bin", truncated, [&](auto& a_path) { return short_file_text(a_path, running, true); } },
        { "other.bin", headerOnly, [&](auto& a_path) { return short_file_text(a_path, Version(), true); } },
    };
    for (const auto& c : cases) {
        const auto file = write(c.name, c.bytes);
        for (const char* command : { "info", "dump" }) {
            const auto result = run({ command, file });
            EXPECT_EQ(result.code, 1) << c.name;
            EXPECT_EQ(result.out, "") << c.name;
            EXPECT_EQ(result.err, c.text(file) + "\n") << c.name;
        }
        fs::remove(file);
    }

    const auto missing = path("versionlib-1-14-70-0.bin");
    const auto result = run({ "lookup", missing, "1" });
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, missing_file_text(missing) + "\n");
}

TEST_F(VersionLib, UnhandledTypeByte)
{
    const entry_t rows[] = { { 1, 1 }, { 2, 2 } };
    auto bytes = REL::database::encode(rows, kVersion, "", 8);
    ASSERT_EQ(bytes.back(), 0x11);
    bytes.back() = 0x1C;
    const auto result = run({ "dump", write("lib.bin", bytes) });
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "unhandled type\n");
}

TEST_F(VersionLib, BadUsageExits2WithTheUsageLine)
{
    const auto file = write("lib.bin", REL::database::encode(kRows, kVersion, "", 8));
    const auto csv = write("rows.csv", std::string("1,1\n"));
    const auto out = path("out.bin");
    const std::vector<std::vector<std::string>> cases = {
        {},
        { "help" },
        { "info" },
        { "info", file, file },
        { "dump" },
        { "lookup", file },
        { "lookup", file, "12x" },
        { "lookup", file, "-1" },
        { "encode", csv },
        { "encode", csv, out },
        { "encode", csv, out, "--version" },
        { "encode", csv, out, "--version", "1.2.3" },
        { "encode", csv, out, "--version", "1.2.3.4.5" },
        { "encode", csv, out, "--version", "1.2.3.65536" },
        { "encode", csv, out, "--version", "1..3.4" },
        { "encode", csv, out, "--version", "0x1.2.3.4" },
        { "encode", csv, out, "--version", "1.2.3.4", "--pointer-size", "eight" },
        { "encode", csv, out, "--version", "1.2.3.4", "--pointer-size", "4294967296" },
        { "encode", csv, out, "--version", "1.2.3.4", "--name" },
        { "encode", csv, out, "--version", "1.2.3.4", "--colour", "red" },
    };
    for (const auto& args : cases) {
        const auto result = run(args);
        std::string shown;
        for (const auto& a : args) {
            shown += a + " ";
        }
        EXPECT_EQ(result.code, 2) << shown;
        EXPECT_EQ(result.err, std::string(REL::versionlib::kUsage) + "\n") << shown;
    }
    EXPECT_FALSE(fs::exists(out));
}
