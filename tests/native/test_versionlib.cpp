// The versionlib command: info, dump, lookup, encode; bad files and bad usage.

#include "REL/Codec.h"
#include "REL/Encoder.h"
#include "REL/LibraryFile.h"
#include "REL/LibraryText.h"
#include "VersionTool.h"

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
    // What a shell would see of one call. The tests expect code 0 for success, 1 for a bad file or
    // an absent identifier and 2 for bad usage.
    struct result_t
    {
        int code;
        std::string out;
        std::string err;
    };

    // Runs the tool inside the test process, with string streams in place of the standard ones.
    // The views point into a_args, which is taken by value and so stays alive until the call has
    // returned.
    result_t run(std::vector<std::string> a_args)
    {
        const std::vector<std::string_view> views(a_args.begin(), a_args.end());
        std::ostringstream out;
        std::ostringstream err;
        const int code = REL::versionlib::run(views, out, err);
        return { code, out.str(), err.str() };
    }

    // Gives each test an empty folder of its own and helpers to write, name and read files in it.
    class VersionLib : public testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto* info = testing::UnitTest::GetInstance()->current_test_info();
            _dir = fs::temp_directory_path() /
                fmt::format("versionlib-test-{}-{}-{}", ::getpid(), info->test_suite_name(), info->name());
            // A run that was killed leaves its folder behind, and process IDs are used again, so
            // an old folder of this name is cleared first.
            fs::remove_all(_dir);
            fs::create_directories(_dir);
        }
        void TearDown() override { fs::remove_all(_dir); }

        // Writes the bytes unchanged and returns the full path, ready to be passed to run.
        std::string write(const std::string& a_name, const std::vector<std::uint8_t>& a_bytes) const
        {
            const auto path = _dir / a_name;
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the path is handed out.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(a_bytes.data()), static_cast<std::streamsize>(a_bytes.size()));
            return path.string();
        }
        // Goes through the byte version, so CR, LF and invalid UTF-8 in a test's text reach the
        // file as written.
        std::string write(const std::string& a_name, const std::string& a_text) const
        {
            return write(a_name, std::vector<std::uint8_t>(a_text.begin(), a_text.end()));
        }
        std::string path(const std::string& a_name) const { return (_dir / a_name).string(); }

        // Returns the whole content. A file that cannot be opened gives an empty vector, so a
        // comparison with expected bytes then fails.
        std::vector<std::uint8_t> read(const std::string& a_path) const
        {
            std::ifstream in(a_path, std::ios::binary);
            return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        }

        fs::path _dir;
    };

    // The rows are not in order of their identifiers: 50 stands last here but comes first in a
    // dump.
    const entry_t kRows[] = { { 100, 0x1000 }, { 101, 0x1008 }, { 104, 0x1128 }, { 50, 0x1118 } };
    const Version kVersion(1, 14, 70, 0);
}

TEST_F(VersionLib, InfoDumpLookup)
{
    const auto file = write("lib.bin", REL::database::encode(kRows, kVersion, "Example", 8));

    const auto info = run({ "info", file });
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.out, "format: 2\nversion: 1.14.70.0\nname: Example\npointer size: 8\ncount: 4\nduplicates: 0\n");
    EXPECT_EQ(info.err, "");

    const auto dump = run({ "dump", file });
    EXPECT_EQ(dump.code, 0);
    EXPECT_EQ(dump.out, "50 0x1118\n100 0x1000\n101 0x1008\n104 0x1128\n");

    const auto lookup = run({ "lookup", file, "104", "0x32" });
    EXPECT_EQ(lookup.code, 0);
    // 0x32 is 50. The answers follow the order of the arguments, not that of the identifiers, and
    // print the identifier in decimal however it was given.
    EXPECT_EQ(lookup.out, "104 0x1128\n50 0x1118\n");
}

// Every identifier gets its line; an absent one makes the exit status 1, in the tool's own words.
TEST_F(VersionLib, LookupOfAnAbsentIdentifierFails)
{
    const auto file = write("lib.bin", REL::database::encode(kRows, kVersion, "", 8));
    // The absent identifiers cover the three places a search can miss: 102 lies in the gap between
    // 101 and 104, 0 below the smallest and 105 above the largest.
    for (const char* absent : { "102", "0", "105" }) {
        // The absent one stands in the middle, so the line for 104 proves that the tool goes on
        // after a miss.
        const auto lookup = run({ "lookup", file, "100", absent, "104" });
        EXPECT_EQ(lookup.code, 1);
        EXPECT_EQ(lookup.out, fmt::format("100 0x1000\n{} not found\n104 0x1128\n", absent));
        EXPECT_EQ(lookup.err, "");
    }
    const auto twice = run({ "lookup", file, "7", "0x32", "8" });
    EXPECT_EQ(twice.code, 1);
    EXPECT_EQ(twice.out, "7 not found\n50 0x1118\n8 not found\n");
}

// A real file may carry an identifier twice; info counts the rows whose identifier an earlier row has.
TEST_F(VersionLib, InfoCountsDuplicateIdentifiers)
{
    // Six rows with the three identifiers 5, 7 and 9: the second, fourth and fifth row repeat an
    // earlier one, which makes 3 duplicates. They need not be neighbours.
    const entry_t rows[] = { { 5, 0x10 }, { 5, 0x20 }, { 7, 0x30 }, { 5, 0x40 }, { 7, 0x50 }, { 9, 0x60 } };
    const auto file = write("lib.bin", REL::database::encode(rows, kVersion, "", 8));
    const auto info = run({ "info", file });
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.out, "format: 2\nversion: 1.14.70.0\nname: \npointer size: 8\ncount: 6\nduplicates: 3\n");
}

TEST_F(VersionLib, HelpOfTheToolAndOfEachCommand)
{
    for (const auto& args : { std::vector<std::string>{ "--help" }, std::vector<std::string>{ "-h" } }) {
        const auto help = run(args);
        EXPECT_EQ(help.code, 0);
        EXPECT_EQ(help.err, "");
        for (const char* command : { "info FILE", "dump FILE", "lookup FILE ID...", "encode IN.csv OUT.bin" }) {
            EXPECT_NE(help.out.find(std::string("versionlib ") + command), std::string::npos) << command;
        }
    }
    for (const char* command : { "info", "dump", "lookup", "encode" }) {
        const auto help = run({ command, "--help" });
        EXPECT_EQ(help.code, 0) << command;
        EXPECT_EQ(help.err, "") << command;
        // A command's help must begin with its own usage line, while the tool's help above only
        // has to contain all four.
        EXPECT_TRUE(help.out.starts_with(std::string("usage: versionlib ") + command)) << help.out;
    }
    // Help is asked anywhere after the command, and nothing is written.
    const auto encode = run({ "encode", path("in.csv"), path("out.bin"), "--help" });
    EXPECT_EQ(encode.code, 0);
    EXPECT_FALSE(fs::exists(path("out.bin")));
}

TEST_F(VersionLib, EncodeTakesAHeaderLine)
{
    // The header ends in CR LF and the rows in LF, and 4376 is 0x1118 in decimal, so line ends and
    // number forms may be mixed in one file.
    const auto csv = write("rows.csv", std::string("id,offset\r\n104,0x1128\n50,4376\n100,0x1000\n101,0x1008\n"));
    const auto out = path("out.bin");
    ASSERT_EQ(run({ "encode", csv, out, "--version", "1.14.70.0" }).code, 0);
    // The CSV lists the rows in another order than kRows, but the files must be equal byte for
    // byte: the order of the input does not reach the output.
    EXPECT_EQ(read(out), REL::database::encode(kRows, kVersion, "", 8));
    // Only as the first line.
    const auto late = write("late.csv", std::string("1,2\nid,offset\n"));
    const auto result = run({ "encode", late, out, "--version", "1.14.70.0" });
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, late + ":2: id is not a number (decimal, or hexadecimal after 0x)\n");
    // A UTF-8 mark, and a header in any letter case.
    const auto marked =
        write("marked.csv", std::string("\xEF\xBB\xBFID,Offset\n104,0x1128\n50,4376\n100,0x1000\n101,0x1008\n"));
    // 0xEF 0xBB 0xBF is the UTF-8 byte order mark. Left in place it would become part of the first
    // field, and the header would not be recognised.
    ASSERT_EQ(run({ "encode", marked, out, "--version", "1.14.70.0" }).code, 0);
    EXPECT_EQ(read(out), REL::database::encode(kRows, kVersion, "", 8));
}

TEST_F(VersionLib, EncodeNameAndPointerSizeLimits)
{
    const auto csv = write("rows.csv", std::string("1,0x10\n"));
    const auto out = path("out.bin");
    // 19 bytes is the longest name accepted; the usage test below has 20 refused.
    const std::string longest(19, 'n');
    ASSERT_EQ(run({ "encode", csv, out, "--version", "1.2.3.4", "--name", longest }).code, 0);
    EXPECT_NE(run({ "info", out }).out.find("name: " + longest + "\n"), std::string::npos);
    for (const char* size : { "0", "1", "2", "4", "8" }) {
        EXPECT_EQ(run({ "encode", csv, out, "--version", "1.2.3.4", "--pointer-size", size }).code, 0) << size;
    }
    // The option lifts the limit to 0, 1, 2, 4 and 8. Without it the same size 3 is bad usage.
    const auto odd = run({ "encode", csv, out, "--version", "1.2.3.4", "--pointer-size", "3", "--any-pointer-size" });
    EXPECT_EQ(odd.code, 0) << odd.err;
    EXPECT_NE(run({ "info", out }).out.find("pointer size: 3\n"), std::string::npos);
}

TEST_F(VersionLib, DumpPrintsOffsetsInUpperCaseWithoutLeadingZeros)
{
    // The extremes of both columns: 18446744073709551615 is the largest 64-bit number, and an
    // offset of 0 must still print one digit. The largest identifier is given second but must be
    // printed last.
    const entry_t rows[] = { { 0, 0 }, { 18446744073709551615u, 0xABCDEF0123456789 }, { 7, 0xa } };
    const auto file = write("lib.bin", REL::database::encode(rows, kVersion, "", 8));
    EXPECT_EQ(run({ "dump", file }).out, "0 0x0\n7 0xA\n18446744073709551615 0xABCDEF0123456789\n");
}

TEST_F(VersionLib, EncodeThenDumpGivesTheRows)
{
    // One text with several liberties the reader has to allow: a CR LF line end, an empty line,
    // spaces around a field, the prefix 0X in upper case and a last line without a line end.
    const auto csv = write("rows.csv", std::string("104,0x1128\r\n\n  50 , 4376\n100,0x1000\n101,0X1008"));
    const auto out = path("out.bin");
    const auto encode = run({ "encode", csv, out, "--version", "1.14.70.0", "--name", "mine", "--pointer-size", "8" });
    ASSERT_EQ(encode.code, 0) << encode.err;
    EXPECT_EQ(run({ "dump", out }).out, "50 0x1118\n100 0x1000\n101 0x1008\n104 0x1128\n");
    EXPECT_EQ(run({ "info", out }).out,
        "format: 2\nversion: 1.14.70.0\nname: mine\npointer size: 8\ncount: 4\nduplicates: 0\n");
    // The same bytes the encoder gives: each row in its shortest entry.
    EXPECT_EQ(read(out), REL::database::encode(kRows, kVersion, "mine", 8));
}

TEST_F(VersionLib, EncodeDefaultsToPointerSize8AndNoName)
{
    const auto csv = write("rows.csv", std::string("1,0x10\n"));
    const auto out = path("out.bin");
    ASSERT_EQ(run({ "encode", csv, out, "--version", "1.2.3.4" }).code, 0);
    // Neither option is given, so this fixes the defaults: pointer size 8, and nothing after
    // "name: " on its line.
    EXPECT_EQ(
        run({ "info", out }).out, "format: 2\nversion: 1.2.3.4\nname: \npointer size: 8\ncount: 1\nduplicates: 0\n");
}

TEST_F(VersionLib, BadCsvIsABadFile)
{
    // err starts at the colon because the path of the CSV, known only at run time, is put in front
    // of it in the loop. A fault of a single row gives its line number; a file without rows has
    // none to give.
    struct csv_case
    {
        std::string text;
        std::string err;
    };
    const csv_case cases[] = {
        { "1,2\nthree,4\n", ":2: three is not a number (decimal, or hexadecimal after 0x)\n" },
        { "1\n", ":1: expected id,offset: 1 has no comma\n" },
        { "1,2,3\n", ":1: 2,3 is not a number (decimal, or hexadecimal after 0x)\n" },
        { "1,-2\n", ":1: -2 is negative: identifiers and offsets are 0 or more\n" },
        { "-1,2\n", ":1: -1 is negative: identifiers and offsets are 0 or more\n" },
        { "1,0x\n", ":1: 0x is not a number (decimal, or hexadecimal after 0x)\n" },
        { "id,offset\r1,2\r3,4\r", ":1: the lines end in CR alone: save the file with LF or CR LF line ends\n" },
        { "1,\x1b[2J\n", ":1: \\x1b[2J is not a number (decimal, or hexadecimal after 0x)\n" },
        { "1," + std::string(10000000, '7') + "\n",
            ":1: " + std::string(32, '7') + "… 10,000,000 bytes is out of range (0 to 18446744073709551615)\n" },
        // Nothing to write: a file that info and the plugin refuse.
        { "", ": no rows: an address library needs at least one id,offset row\n" },
        { "id,offset\n\n", ": no rows: an address library needs at least one id,offset row\n" },
        { "18446744073709551616,1\n", ":1: 18446744073709551616 is out of range (0 to 18446744073709551615)\n" },
        { "1,2\n2,0x10000000000000000\n", ":2: 0x10000000000000000 is out of range (0 to 18446744073709551615)\n" },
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
    EXPECT_EQ(missing.err, "cannot read " + path("none.csv") + ": No such file or directory\n");
    // All runs above name this one output and nothing deletes it in between, so a single check
    // covers them all.
    EXPECT_FALSE(fs::exists(path("out.bin")));
}

// The output's name spells a game version: it must be the one given. The game finds the file
// without regard to letter case, so a name in other letters spells it too.
TEST_F(VersionLib, EncodeRefusesAFileNamedForAnotherVersion)
{
    const auto csv = write("rows.csv", std::string("1,0x10\n"));
    // The spellings differ in letter case and in the extra -1 before the extension, and each must
    // be read as version 1.14.74.0.
    for (const std::string name :
        { "versionlib-1-14-74-0.bin", "VERSIONLIB-1-14-74-0.BIN", "VersionLib-1-14-74-0-1.Bin" }) {
        SCOPED_TRACE(name);
        const auto result = run({ "encode", csv, path(name), "--version", "1.14.70.0" });
        EXPECT_EQ(result.code, 2);
        // Only the first line of the error is compared, because further text follows it.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
            "versionlib encode: " + name + " is named for game version 1.14.74.0, not --version 1.14.70.0");
        EXPECT_FALSE(fs::exists(path(name)));
    }
    // The same forms of name pass when their version matches the option, so it is the version that
    // is refused above and not the form.
    EXPECT_EQ(run({ "encode", csv, path("versionlib-1-14-70-0-1.bin"), "--version", "1.14.70.0" }).code, 0);
    EXPECT_EQ(run({ "encode", csv, path("VERSIONLIB-1-14-70-0.BIN"), "--version", "1.14.70.0" }).code, 0);
    // info judges such a file for the version its name spells, as the game would.
    fs::copy_file(path("VERSIONLIB-1-14-70-0.BIN"), path("VERSIONLIB-1-14-74-0.BIN"));
    const auto info = run({ "info", path("VERSIONLIB-1-14-74-0.BIN") });
    EXPECT_EQ(info.code, 1);
    EXPECT_NE(info.err.find("The file name VERSIONLIB-1-14-74-0.BIN implies 1.14.74.0."), std::string::npos)
        << info.err;
}

// encode never writes over its input: the same path, a link to it, or its name in other letters
// (one file where names are compared without case).
TEST_F(VersionLib, EncodeRefusesToWriteOverItsInput)
{
    const std::string rows = "1,0x10\n";
    const auto csv = write("same.csv", rows);
    // Neither link has a path that resembles the input's, so comparing text cannot find them: the
    // check has to ask whether both paths lead to one file.
    fs::create_symlink(csv, path("link.bin"));
    fs::create_hard_link(csv, path("hard.bin"));
    // The last two spellings are the reverse case. With case-sensitive names SAME.CSV does not
    // exist, and the folder x was never created, so asking the system for the file finds nothing
    // and the names themselves must be compared.
    for (const auto& out : { csv, path("link.bin"), path("hard.bin"), path("SAME.CSV"), path("./x/../same.csv") }) {
        SCOPED_TRACE(out);
        const auto result = run({ "encode", csv, out, "--version", "1.14.70.0" });
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
            "versionlib encode: " + csv + " and " + out +
                " are one file: writing OUT.bin would destroy IN.csv; give another OUT.bin");
        // The code alone would not show a file that was emptied before the refusal, so the content
        // is read back each time.
        EXPECT_EQ(read(csv), std::vector<std::uint8_t>(rows.begin(), rows.end()));
    }
    EXPECT_FALSE(fs::exists(path("SAME.CSV")));
}

TEST_F(VersionLib, ControlsFromFilesAndPathsAreEscaped)
{
    // The input's own name holds an escape sequence, which must not keep the file from being
    // opened: escaping concerns what is printed, not the path used.
    const auto csv = write("rows\x1b[2J.csv", std::string("1,0x10\n"));
    ASSERT_EQ(run({ "encode", csv, path("out.bin"), "--version", "1.2.3.4", "--name", "\x1b]0;x\x07" }).code, 0);
    EXPECT_EQ(run({ "info", path("out.bin") }).out,
        "format: 2\nversion: 1.2.3.4\nname: \\x1b]0;x\\x07\npointer size: 8\ncount: 1\nduplicates: 0\n");
    const auto missing = run({ "info", path("gone\xE2\x80\xAE.bin") });
    // 0xE2 0x80 0xAE is the UTF-8 form of U+202E, which turns the direction of the text after it.
    // Each of its bytes is printed as its own \x escape in lower case.
    EXPECT_EQ(missing.err, "Failed to find address library file: \n" + path("gone\\xe2\\x80\\xae.bin") + "\n");
    const auto bad =
        run({ "encode", write("bad.csv", std::string("1,\x1b[31m\n")), path("x.bin"), "--version", "1.2.3.4" });
    // The exact text is left open here; what counts is that no raw escape character gets through.
    EXPECT_EQ(bad.err.find('\x1b'), std::string::npos) << bad.err;
}

// A path the system cannot reach is told as what it is, never as a missing file.
TEST_F(VersionLib, ALoopOfLinksIsToldAsOne)
{
    // A symbolic link may name a target that does not exist yet, so the two can be made to point
    // at each other. Opening either then never arrives at a file.
    fs::create_symlink(path("b.bin"), path("a.bin"));
    fs::create_symlink(path("a.bin"), path("b.bin"));
    for (const char* command : { "info", "dump" }) {
        const auto result = run({ command, path("a.bin") });
        EXPECT_EQ(result.code, 1) << command;
        EXPECT_EQ(result.err,
            std::string(REL::database::kOpenFailedText) + ": " + path("a.bin") + ": it is a loop of symbolic links\n")
            << command;
    }
    const auto encode = run({ "encode", path("a.bin"), path("out.bin"), "--version", "1.2.3.4" });
    EXPECT_EQ(encode.code, 1);
    EXPECT_EQ(encode.err, "cannot read " + path("a.bin") + ": it is a loop of symbolic links\n");
    // The same loop as the output: the input is good, so the failure arises on writing and the
    // text says so.
    const auto into = run({ "encode", write("rows.csv", std::string("1,1\n")), path("a.bin"), "--version", "1.2.3.4" });
    EXPECT_EQ(into.code, 1);
    EXPECT_EQ(into.err, "cannot write " + path("a.bin") + ": it is a loop of symbolic links\n");
    // The contrast: a path that simply has no file gets the text for missing files.
    EXPECT_EQ(run({ "info", path("none.bin") }).err, REL::database::missing_file_text(path("none.bin")) + "\n");
}

// An empty file is called empty; padding after the last entry is named, and never read.
TEST_F(VersionLib, EmptyAndPaddedFiles)
{
    // The name spells a valid version, yet the error speaks of the empty file and not of a version
    // or a damaged header.
    const auto empty = write("versionlib-1-14-70-0.bin", std::string());
    const auto result = run({ "info", empty });
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, empty + " is empty (0 bytes): it holds no address library\n");

    auto padded = REL::database::encode(kRows, kVersion, "x", 8);
    const auto header = 32 + 1;
    // An upper bound for what may be read: a header of 32 bytes plus the 1-byte name, then at most
    // 17 bytes for each of the 4 rows, so 33 + 68 = 101.
    const auto longest = static_cast<std::size_t>(header + 17 * std::size(kRows));
    const auto used = padded.size();
    // Three million bytes lie far beyond that bound, so a reader that loads the whole file fails
    // the check below.
    padded.resize(used + 3'000'000, 0xFF);
    const auto file = write("padded.bin", padded);
    const auto read = REL::database::read_library_file(file);
    ASSERT_TRUE(read);
    // fileSize counts the whole file while bytes holds only the part that was read. The number in
    // the note further down depends on both.
    EXPECT_EQ(read->fileSize, padded.size());
    EXPECT_LE(read->bytes.size(), longest);
    const auto info = run({ "info", file });
    // Padding is worth a note on the error stream but is no error: the code stays 0.
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.err, "note: 3000000 bytes after the last entry are padding: the game reads none of them\n");
}

// A bad file gives exactly the text the game would show, with exit code 1 and nothing on stdout.
TEST_F(VersionLib, BadFilesShowTheLoaderText)
{
    using namespace REL::database;
    const auto good = encode(kRows, kVersion, "x", 8);
    auto format3 = good;
    // The format number starts at byte 0, so changing this one byte is enough to claim another
    // format.
    format3[0] = 3;
    auto format1 = good;
    format1[0] = 1;
    auto zeroPointer = encode(kRows, kVersion, "x", 8);
    // The position moves with the length of the name: it is 25 only because the name "x" takes one
    // byte.
    zeroPointer[25] = 0;  // pointer size after the 1-byte name
    // One byte short, so only the last entry is incomplete and the header still reads well.
    const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
    // Ten bytes end inside the header, so neither a version nor a count can be relied on.
    const std::vector<std::uint8_t> headerOnly(good.begin(), good.begin() + 10);

    // text is a function because several messages contain the path, which exists only once the
    // loop has written the file.
    struct bad_case
    {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::function<std::string(const std::string&)> text;
    };
    const Version running = kVersion;
    // The file's name decides what it is checked against. The last argument of short_file_text is
    // false just for the names with the extra -1. For "other.bin" the version comes from the
    // header, and where that is cut off the default Version() is expected.
    const bad_case cases[] = {
        { "lib.bin", format3, [](auto&) { return unsupported_format_text(3); } },
        { "lib.bin", format1, [](auto&) { return unsupported_format_text(1); } },
        { "lib.bin", zeroPointer, [](auto&) { return std::string(kZeroPointerSizeText); } },
        // A file named as the game names it is checked against that version and platform.
        { "versionlib-1-14-70-1.bin", good,
            [](auto&) {
                return version_mismatch_text(Version(1, 14, 70, 0)) +
                    "\nThe file name versionlib-1-14-70-1.bin implies 1.14.70.1.";
            } },
        // A header that names no entries: the damaged-file text the plugin gives.
        { "versionlib-1-14-70-0.bin", encode({}, kVersion, "x", 8),
            [&](auto& a_path) { return short_file_text(a_path, running, true); } },
        { "versionlib-1-14-70-0.bin", truncated, [&](auto& a_path) { return short_file_text(a_path, running, true); } },
        { "versionlib-1-14-70-0-1.bin", truncated,
            [&](auto& a_path) { return short_file_text(a_path, running, false); } },
        { "versionlib-1-14-70-0-1.bin", headerOnly,
            [&](auto& a_path) { return short_file_text(a_path, running, false); } },
        // The game refuses another scale than its pointers' before it decodes; another name may hold any.
        { "versionlib-1-14-70-0.bin", encode(kRows, kVersion, "x", 4),
            [](auto& a_path) { return pointer_size_text(4, a_path); } },
        // Any other name: the file's own version, Steam.
        { "other.bin", truncated, [&](auto& a_path) { return short_file_text(a_path, running, true); } },
        { "other.bin", headerOnly, [&](auto& a_path) { return short_file_text(a_path, Version(), true); } },
    };
    for (const auto& c : cases) {
        const auto file = write(c.name, c.bytes);
        // info and dump must fail alike, so that no command prints rows of a file that another one
        // refuses.
        for (const char* command : { "info", "dump" }) {
            const auto result = run({ command, file });
            EXPECT_EQ(result.code, 1) << c.name;
            EXPECT_EQ(result.out, "") << c.name;
            EXPECT_EQ(result.err, c.text(file) + "\n") << c.name;
        }
        // Several cases share a name, and the check after the loop needs versionlib-1-14-70-0.bin
        // to be absent.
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
    // Confirms that the last byte is the one the test means to replace. Should the encoder write
    // this row differently one day, the test stops here instead of damaging another byte.
    ASSERT_EQ(bytes.back(), 0x11);
    bytes.back() = 0x1C;
    // The header and the first row are intact, so the failure comes from decoding the second
    // entry.
    const auto result = run({ "dump", write("lib.bin", bytes) });
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "unhandled type\n");
}

// A folder, or anything but a regular file, is a file that cannot be opened: a message, exit 1.
TEST_F(VersionLib, AFolderCannotBeOpened)
{
    for (const char* command : { "info", "dump", "lookup" }) {
        std::vector<std::string> args{ command, _dir.string() };
        // Without an ID, lookup would stop at its usage check with code 2 and never try to open
        // the folder.
        if (std::string_view(command) == "lookup") {
            args.push_back("1");
        }
        const auto result = run(args);
        EXPECT_EQ(result.code, 1) << command;
        EXPECT_EQ(result.err, std::string(REL::database::kOpenFailedText) + ": " + _dir.string() + ": it is a folder\n")
            << command;
    }
    const auto encode = run({ "encode", _dir.string(), path("out.bin"), "--version", "1.2.3.4" });
    EXPECT_EQ(encode.code, 1);
    EXPECT_EQ(encode.err, "cannot read " + _dir.string() + ": it is a folder\n");
    const auto unwritable =
        run({ "encode", write("rows.csv", std::string("1,1\n")), _dir.string(), "--version", "1.2.3.4" });
    EXPECT_EQ(unwritable.code, 1);
    // For an output that is a folder the message gives no reason, unlike the one for an input.
    EXPECT_EQ(unwritable.err, "cannot write " + _dir.string() + "\n");
}

// Bad usage names the argument and why, then the command's usage line; exit 2, nothing written.
TEST_F(VersionLib, BadUsageExits2NamingTheArgument)
{
    // The library and the CSV are valid, so nothing but the arguments can cause the failures
    // below.
    const auto file = write("lib.bin", REL::database::encode(kRows, kVersion, "", 8));
    const auto csv = write("rows.csv", std::string("1,1\n"));
    const auto out = path("out.bin");
    const std::string general(REL::versionlib::kUsage);
    const std::string info = "usage: versionlib info FILE";
    const std::string lookup = "usage: versionlib lookup FILE ID...";
    const std::string encode = "usage: versionlib encode IN.csv OUT.bin --version A.B.C.D [--name TEXT] "
                               "[--pointer-size N] [--any-pointer-size]";
    // The expected error has exactly two lines: why, then usage. Errors before a command is known
    // show the general usage, all others that of their command.
    struct usage_case
    {
        std::vector<std::string> args;
        std::string why;
        std::string usage;
    };
    // Many cases sit just past a limit: 65536 for a part of the version, 4294967296 for a 32-bit
    // pointer size, 18446744073709551616 for a 64-bit identifier and 20 bytes for a name that may
    // have 19. The parts of a version must be plain decimal, so 0x1 is refused there although
    // identifiers may be hexadecimal. In lookup -1 counts as not a number, while a CSV row has a
    // text of its own for negatives.
    const usage_case cases[] = {
        { {}, "versionlib: no command given", general },
        { { "help" }, "versionlib: unknown command help", general },
        { { "info" }, "versionlib info: FILE is missing", info },
        { { "info", file, file }, "versionlib info: unexpected argument " + file, info },
        { { "dump" }, "versionlib dump: FILE is missing", "usage: versionlib dump FILE" },
        { { "lookup", file }, "versionlib lookup: no ID given", lookup },
        { { "lookup", file, "12x" }, "versionlib lookup: ID 12x is not a number (decimal, or hexadecimal after 0x)",
            lookup },
        { { "lookup", file, "-1" }, "versionlib lookup: ID -1 is not a number (decimal, or hexadecimal after 0x)",
            lookup },
        { { "lookup", file, "18446744073709551616" },
            "versionlib lookup: ID 18446744073709551616 is out of range (0 to 18446744073709551615)", lookup },
        { { "encode", csv }, "versionlib encode: IN.csv and OUT.bin are both needed", encode },
        { { "encode", csv, out }, "versionlib encode: --version is required", encode },
        { { "encode", csv, out, "x", "--version", "1.2.3.4" }, "versionlib encode: unexpected argument x", encode },
        { { "encode", csv, out, "--version" }, "versionlib encode: --version needs a value", encode },
        { { "encode", csv, out, "--version", "1.2.3" },
            "versionlib encode: --version 1.2.3: expected four numbers A.B.C.D, each 0 to 65535", encode },
        { { "encode", csv, out, "--version", "1.2.3.4.5" },
            "versionlib encode: --version 1.2.3.4.5: expected four numbers A.B.C.D, each 0 to 65535", encode },
        { { "encode", csv, out, "--version", "1.2.3.65536" },
            "versionlib encode: --version 1.2.3.65536: expected four numbers A.B.C.D, each 0 to 65535", encode },
        { { "encode", csv, out, "--version", "1..3.4" },
            "versionlib encode: --version 1..3.4: expected four numbers A.B.C.D, each 0 to 65535", encode },
        { { "encode", csv, out, "--version", "0x1.2.3.4" },
            "versionlib encode: --version 0x1.2.3.4: expected four numbers A.B.C.D, each 0 to 65535", encode },
        { { "encode", csv, out, "--version", "1.2.3.4", "--pointer-size", "eight" },
            "versionlib encode: --pointer-size eight is not a number (decimal, or hexadecimal after 0x)", encode },
        { { "encode", csv, out, "--version", "1.2.3.4", "--pointer-size", "4294967296" },
            "versionlib encode: --pointer-size 4294967296 is out of range (0 to 4294967295)", encode },
        { { "encode", csv, out, "--version", "1.2.3.4", "--pointer-size", "3" },
            "versionlib encode: --pointer-size 3: must be 0, 1, 2, 4 or 8 (give --any-pointer-size for another)",
            encode },
        { { "encode", csv, out, "--version", "1.2.3.4", "--pointer-size", "16" },
            "versionlib encode: --pointer-size 16: must be 0, 1, 2, 4 or 8 (give --any-pointer-size for another)",
            encode },
        { { "encode", csv, out, "--version", "1.2.3.4", "--name", std::string(20, 'n') },
            "versionlib encode: --name is 20 bytes long; the reader keeps at most 19", encode },
        { { "encode", csv, out, "--version", "1.2.3.4", "--name" }, "versionlib encode: --name needs a value", encode },
        { { "encode", csv, out, "--version", "1.2.3.4", "--colour", "red" },
            "versionlib encode: unknown option --colour", encode },
    };
    for (const auto& c : cases) {
        const auto result = run(c.args);
        // Joins the arguments into one line, so that a failed check shows which command line it
        // belongs to.
        std::string shown;
        for (const auto& a : c.args) {
            shown += a + " ";
        }
        EXPECT_EQ(result.code, 2) << shown;
        EXPECT_EQ(result.err, c.why + "\n" + c.usage + "\n") << shown;
        EXPECT_EQ(result.out, "") << shown;
    }
    // Every case that names an output uses this path, so one check at the end shows that none of
    // them wrote it.
    EXPECT_FALSE(fs::exists(out));
}
