// brevanth-check and its readers on hostile files: refused images, oversized files, controls and
// stray bytes in paths, looping links. Large files are sparse.

#include "Check.h"
#include "Command.h"
#include "GameFolder.h"
#include "JsonText.h"
#include "PEFile.h"
#include "REL/LibraryFile.h"
#include "REL/ShownText.h"
#include "scratch_tree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace check;

namespace
{
    // An x64 image's headers and section table; each section's data follows in the file, and
    // sizeOfImage covers them all, so the image as built loads.
    struct Sections
    {
        struct Section
        {
            std::string name;
            std::uint32_t virtualAddress;
            std::uint32_t virtualSize;
            std::uint32_t rawOffset;
            std::uint32_t rawSize;
            std::uint32_t characteristics;
        };
        // The defaults meet exactly: .text data fills 0x400 to 0xC00 and .rdata data 0xC00 to
        // 0xE00, which is fileSize. In memory .rdata ends at 0x2100, which rounds up to a page at
        // 0x3000, which is sizeOfImage. Changing one number alone therefore breaks one rule at a
        // time.
        std::vector<Section> sections{ { ".text", 0x1000, 0x800, 0x400, 0x800, 0x60000020 },
            { ".rdata", 0x2000, 0x100, 0xC00, 0x200, 0x40000040 } };
        std::uint32_t sizeOfImage = 0x3000;
        std::uint16_t sectionCount = 0;  // the count the header gives; 0: the sections' own
        std::size_t fileSize = 0xE00;

        // Lays the fields over a zeroed buffer of fileSize bytes. Section data stays zero, and
        // nothing is checked for consistency, so a case can describe an image that contradicts
        // itself.
        [[nodiscard]] std::vector<std::uint8_t> bytes() const
        {
            constexpr std::size_t nt = 0x40;
            // The optional header follows the 4-byte signature and the 20-byte file header, so it
            // starts at 0x58. With its 0xF0 bytes the section table starts at 0x148, and two
            // 40-byte entries end at 0x198, inside the 0x400 bytes of headers.
            constexpr std::size_t optional = nt + 0x18;
            constexpr std::uint16_t optionalSize = 0xF0;
            std::vector<std::uint8_t> out(fileSize);
            // A field that would cross the end of the buffer is dropped, so a shortened fileSize
            // gives a cut file instead of a write out of bounds. The type of a_value decides how
            // many bytes are written, which is why the constants below are spelled with explicit
            // widths.
            const auto put = [&]<class T>(std::size_t a_at, T a_value) {
                if (a_at + sizeof(T) <= out.size()) {
                    std::memcpy(out.data() + a_at, &a_value, sizeof(T));
                }
            };
            put(0x3C, std::uint32_t{ nt });
            put(nt, std::uint32_t{ 0x00004550 });
            put(nt + 4, std::uint16_t{ 0x8664 });
            // The header's count can differ from the entries written below. With sectionCount at
            // 0xFFFF and two sections, the header claims 65535 entries while only two are filled
            // in.
            put(nt + 6, sectionCount != 0 ? sectionCount : static_cast<std::uint16_t>(sections.size()));
            put(nt + 0x14, optionalSize);
            put(optional, std::uint16_t{ 0x20B });
            put(optional + 0x20, std::uint32_t{ 0x1000 });  // section alignment
            put(optional + 0x24, std::uint32_t{ 0x200 });   // file alignment
            put(optional + 0x38, sizeOfImage);
            put(optional + 0x3C, std::uint32_t{ 0x400 });  // size of headers
            put(optional + 108, std::uint32_t{ 16 });
            for (std::size_t i = 0; i < sections.size(); ++i) {
                const auto& s = sections[i];
                const auto at = optional + optionalSize + i * 40;
                // The name field is 8 bytes with no terminator when full; shorter names keep the
                // buffer's zeros after them. This copy does not go through put, so fileSize has to
                // cover the table entries of everything in sections.
                std::memcpy(out.data() + at, s.name.data(), std::min<std::size_t>(s.name.size(), 8));
                put(at + 8, s.virtualSize);
                put(at + 12, s.virtualAddress);
                put(at + 16, s.rawSize);
                put(at + 20, s.rawOffset);
                put(at + 36, s.characteristics);
            }
            return out;
        }
    };

    // Runs the command in this process and returns its status with its output. Stdout comes first
    // and stderr is appended, whatever order they were written in, so a test that looks at the
    // first line sees stderr only if stdout stayed empty.
    std::pair<int, std::string> run(const std::vector<std::string>& a_args)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = run_command(a_args, {});
        auto out = testing::internal::GetCapturedStdout();
        out += testing::internal::GetCapturedStderr();
        return { status, out };
    }
}

// The loader's refusals, each from the image as built (which loads) changed in one place.
TEST(CheckLoader, ImagesTheSystemRefusesAreRefused)
{
    struct Case
    {
        std::string what;
        std::function<void(Sections&)> change;
        std::string refusal;  // empty: the loader maps it
    };
    // The two cases with too many sections keep the 0xE00-byte file, where even 97 entries would
    // end at 0x1070. Their tables overrun the file as well, so the expected texts also fix that
    // the count is judged before the table's extent.
    const std::vector<Case> cases{
        { "as built", [](Sections&) {}, "" },
        { "96 sections in the header, the table inside the file",
            [](Sections& s) {
                // The table ends at 0x148 + 96 * 40 = 0x1048, inside the 0x1100 bytes given below.
                // With sections cleared all 96 entries are zero, and empty entries are no ground
                // for refusal.
                s.sectionCount = 96;
                s.sections.clear();
                s.fileSize = 0x1100;
            },
            "" },
        { "0xFFFF sections", [](Sections& s) { s.sectionCount = 0xFFFF; },
            "has 65535 sections, more than the 96 the system loads" },
        { "97 sections", [](Sections& s) { s.sectionCount = 97; },
            "has 97 sections, more than the 96 the system loads" },
        { "a section table past the end of the file",
            [](Sections& s) {
                // 90 is under the limit of 96, so the count passes, but the table would end at
                // 0x148 + 90 * 40 = 0xF58, past the 0x400 bytes of file. Clearing the sections
                // keeps their data, which would also lie outside, from being a second reason.
                s.sectionCount = 90;
                s.fileSize = 0x400;
                s.sections.clear();
            },
            "has a section table that runs past the end of the file" },
        { "a virtual size of 0xFFFFFFFF", [](Sections& s) { s.sections[0].virtualSize = 0xFFFFFFFF; },
            "has a section .text that reaches 0x100001000, past the image's size of 0x3000" },
        { "a section one page past the image", [](Sections& s) { s.sizeOfImage = 0x2000; },
            "has a section .rdata that reaches 0x3000, past the image's size of 0x2000" },
        { "raw data past the end of the file", [](Sections& s) { s.sections[1].rawSize = 0x10000; },
            "has a section .rdata whose data (0x10000 bytes at 0xC00) lies past the end of the file (0xE00 bytes)" },
        { "raw data starting past the end of the file", [](Sections& s) { s.sections[1].rawOffset = 0x10000; },
            "has a section .rdata whose data (0x200 bytes at 0x10000) lies past the end of the file (0xE00 bytes)" },
        // The data is read in whole sectors: a file cut inside its last sector still loads.
        { "a file cut inside its last sector", [](Sections& s) { s.fileSize = 0xD01; }, "" },
        { "a duplicated, non-executable code section header",
            [](Sections& s) {
                // The copy goes in at index 1 and moves .rdata to index 2. Both .text entries
                // start at 0x1000, so the second one begins within the range the first already
                // takes; changing the copy's characteristics does not excuse the overlap.
                s.sections.insert(s.sections.begin() + 1, s.sections[0]);
                s.sections[1].characteristics = 0x40000040;
            },
            "has a section .text at 0x1000, inside the section before it" },
        { "a control in a section's name",
            [](Sections& s) {
                s.sections[0].name = "\x1b[2J";
                // An odd name alone is not refused, so the size is broken too, to get a message
                // that quotes the name. The end, 0x1000 + 0xFFFFFFFF = 0x100000FFF, rounds up to
                // 0x100001000, which needs more than 32 bits to hold.
                s.sections[0].virtualSize = 0xFFFFFFFF;
            },
            "has a section \\x1b[2J that reaches 0x100001000, past the image's size of 0x3000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh image, so no change carries over to the next.
        Sections image;
        c.change(image);
        EXPECT_EQ(loader_refusal(image.bytes()).value_or(""), c.refusal);
    }
    // No PE headers at all: the readers that follow tell it.
    EXPECT_EQ(loader_refusal(std::vector<std::uint8_t>(0x40)), std::nullopt);
}

TEST(CheckLoader, ARefusedGameIsNotLoadedAndItsFilesAreToBeVerified)
{
    ScratchTree tree;
    Sections image;
    image.sectionCount = 0xFFFF;
    const auto bytes = image.bytes();
    // The length is passed along because the image is full of zero bytes, at which a plain C
    // string would end.
    tree.file("Starfield.exe", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const auto report = inspect({ tree.root, std::nullopt });
    EXPECT_EQ(report.verdict.outcome, Outcome::not_loaded);
    EXPECT_EQ(verdict_line(report.verdict),
        "Brevanth will not load: the system refuses to load Starfield.exe: it has 65535 sections, more than the 96 "
        "the system loads");
    // Fatal on failure, because front() on an empty list is undefined.
    ASSERT_FALSE(report.lines.empty());
    EXPECT_EQ(report.lines.front().text,
        "Starfield.exe cannot be loaded: it has 65535 sections, more than the 96 the system loads, and the system "
        "refuses such an image: verify the game's files");
}

TEST(CheckLimits, FilesLargerThanTheyShouldBeAreNamedAndNotRead)
{
    ScratchTree tree;
    // The 2 is widened before the shift: 2 << 30 is 2,147,483,648, one more than a 32-bit int can
    // hold.
    constexpr std::uintmax_t kTwoGiB = std::uintmax_t{ 2 } << 30;
    tree.file("Starfield.exe");  // a game folder: outside one the check looks at no settings
    tree.sparse("Data/SFSE/Plugins/Brevanth.ini", kTwoGiB);
    const auto report = inspect({ tree.root, std::nullopt });
    const auto settings = std::find_if(
        report.lines.begin(), report.lines.end(), [](const Line& a_line) { return a_line.check == "settings"; });
    ASSERT_NE(settings, report.lines.end());
    EXPECT_EQ(settings->status, Status::problem);
    EXPECT_EQ(settings->text,
        "Data/SFSE/Plugins/Brevanth.ini is 2,147,483,648 bytes, more than a settings file can be (at most 67,108,864 "
        "bytes): it is not read: what Brevanth makes of it is not known; write it anew with its five switches");

    // 100 MB of "{" in libraryfolders.vdf: not read, named; the Steam installation's own library still counts.
    const auto steam = tree.root / "steam";
    tree.sparse("steam/steamapps/libraryfolders.vdf", 100'000'000);
    tree.file("steam/steamapps/common/Starfield/Starfield.exe");
    const auto found = steam_game_folders(steam);
    // A list that cannot be used does not end the search: the game under the installation's own
    // steamapps is found, and the problem is reported beside it.
    EXPECT_EQ(found.games, std::vector<fs::path>{ steam / "steamapps/common/Starfield" });
    EXPECT_EQ(found.problem,
        (steam / "steamapps/libraryfolders.vdf").string() +
            " is 100,000,000 bytes, more than a list of Steam libraries can be (at most 16,777,216 bytes): it is not "
            "read");
}

TEST(CheckLimits, ReadsStopAtTheLimitWhateverTheSizeTheSystemTells)
{
    ScratchTree tree;
    struct Case
    {
        std::string what;
        fs::path path;
        std::uintmax_t limit;
        // True when the content fits the limit, which is inclusive: 4 bytes against 4 are whole.
        // When false, the size is still reported but bytes stays empty, so a caller never gets a
        // truncated content.
        bool whole;
        std::uintmax_t size;
    };
    const std::vector<Case> cases{
        { "at the limit", tree.file("four", "1234"), 4, true, 4 },
        { "a byte over", tree.file("five", "12345"), 4, false, 5 },
        { "sparse, far over", tree.sparse("big", 1 << 30), 4, false, 1 << 30 },
        // /proc files tell a size of 0 and hold more: counted as read, one byte past the limit.
        { "a file whose size the system does not tell", "/proc/self/status", 16, false, 17 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = REL::database::read_regular_file(c.path, c.limit);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->whole, c.whole);
        EXPECT_EQ(read->size, c.size);
        EXPECT_EQ(read->bytes.size(), c.whole ? c.size : 0);
    }
    // The 17 is only where counting stopped, not the file's length, so the text says "over 16
    // bytes" instead of giving a size.
    EXPECT_EQ(REL::database::too_large_text("/proc/self/status", 17, 16, "a status"),
        "/proc/self/status is over 16 bytes, more than a status can be (at most 16 bytes): it is not read");
}

// Steam libraries listed many times, or reached through a link, hold one game.
TEST(CheckGameFolder, EachSteamLibraryCountsOnce)
{
    ScratchTree tree;
    const auto steam = tree.root / "steam";
    tree.file("card/steamapps/common/Starfield/Starfield.exe");
    // Gives the one game two different paths, so comparing path strings would count it twice.
    fs::create_directory_symlink(tree.root / "card", tree.root / "link");
    std::string vdf = "\"libraryfolders\" {";
    for (int i = 0; i < 4000; ++i) {
        vdf +=
            " \"" + std::to_string(i) + "\" { \"path\" \"" + (tree.root / (i % 2 ? "card" : "link")).string() + "\" }";
    }
    tree.file("steam/steamapps/libraryfolders.vdf", vdf + " }");
    // Even entries name link and odd ones card, so entry 0 is link. The expected path shows that
    // the first spelling listed is kept, not the resolved one.
    EXPECT_EQ(steam_game_folders(steam).games, std::vector<fs::path>{ tree.root / "link/steamapps/common/Starfield" });
    // Braces alone, or empty strings, name no library.
    EXPECT_TRUE(vdf_library_paths(std::string(1 << 20, '{')).empty());
    // The 1,048,576 quotes pair up into 524,288 empty strings.
    EXPECT_TRUE(vdf_library_paths(std::string(1 << 20, '"')).empty());
}

// The JSON writer: the controls a terminal acts on are escaped, and a byte that is no part of
// UTF-8 keeps its value (U+DC00 plus it), where nlohmann's replacement would lose it.
TEST(CheckJson, ControlsAreEscapedAndStrayBytesKept)
{
    // Stray bytes are escaped one by one: 0xFF becomes U+DC00 + 0xFF = U+DCFF, and a lead byte
    // with nothing after it, 0xC3, becomes U+DCC3. The csi literal is split because a hex escape
    // takes every hex digit that follows, so "\x9B31" would be read as one number.
    const std::pair<std::string, std::string> cases[] = {
        { "plain", R"("plain")" },
        { "caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"" },
        { "\"q\" \\ /", R"("\"q\" \\ /")" },
        { "a\nb\rc\td", R"("a\nb\rc\td")" },
        { "\x1b[2J\x07", R"("\u001b[2J\u0007")" },
        { "del\x7f", R"("del\u007f")" },
        { "csi\xC2\x9B"
          "31m",
            R"("csi\u009b31m")" },
        { "\xE2\x80\xAEtxt.exe \xE2\x81\xA6", R"("\u202etxt.exe \u2066")" },
        { "bad\xFF\xC3", R"("bad\udcff\udcc3")" },
        { "overlong\xC0\xAF", R"("overlong\udcc0\udcaf")" },
    };
    for (const auto& [text, json] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(json_text(text), json + "\n");
    }
    // Laid out as nlohmann's dump(2) lays out the same value.
    const nlohmann::ordered_json value = { { "a", 1 }, { "b", { true, nullptr, 2.5, "x" } },
        { "c", nlohmann::json::object() }, { "d", nlohmann::json::array() }, { "e", { { "f", { { "g", -3 } } } } } };
    // dump adds no final newline and json_text does. The value covers nesting, mixed types and an
    // empty object and array, whose layouts are easy to get wrong.
    EXPECT_EQ(json_text(value), value.dump(2) + "\n");
}

// Paths that reach the terminal and the JSON report: a game folder named with ESC, U+202E, a
// stray byte, and given with "..".
TEST(CheckPaths, ControlsAreEscapedAndPathsKeptWhole)
{
    ScratchTree tree;
    // No Starfield.exe in it: the folder given is shown, made plain.
    const auto game = tree.root / "Star\x1b[31mfield\xE2\x80\xAE\xFF";
    // Creates Data on disk, so that the "Data/.." given below can be resolved.
    tree.file(game / "Data" / "x");
    const auto [textStatus, text] = run({ (game / "Data" / "..").string() });
    EXPECT_EQ(textStatus, 1);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos) << text;
    EXPECT_NE(text.find("Star\\x1b[31mfield\\xe2\\x80\\xae\\xff"), std::string::npos) << text;

    const auto [jsonStatus, json] = run({ "--json", (game / "Data" / "..").string() });
    EXPECT_EQ(jsonStatus, 1);
    EXPECT_EQ(json.find('\x1b'), std::string::npos);
    // The closing quote is part of the search, so the test also requires that "Data/.." has been
    // folded away and nothing trails the folder's name.
    EXPECT_NE(
        json.find("\"gameDir\": \"" + tree.root.string() + "/Star\\u001b[31mfield\\u202e\\udcff\""), std::string::npos)
        << json;
}

// A path the system cannot reach is told as what it is, not as missing.
TEST(CheckPaths, LoopsAndLongPathsAreToldAsWhatTheyAre)
{
    ScratchTree tree;
    // A link's target need not exist when it is made, so the first link can point at b.log before
    // the next line creates it and closes the loop.
    fs::create_symlink(tree.root / "b.log", tree.root / "a.log");
    fs::create_symlink(tree.root / "a.log", tree.root / "b.log");
    const auto loop = (tree.root / "a.log").string();
    // Here single names are too long: 300 characters, where common file systems allow 255. The
    // message still counts the whole path.
    const auto longPath = (tree.root / std::string(300, 'd') / std::string(300, 'f')).string() + ".log";
    std::string deep = tree.root.string();
    // Here each name is short enough at 200 characters, and only the sum is too long: the loop
    // adds 201 at a time until the path passes Linux's limit of 4096 bytes.
    while (deep.size() < 4100) {
        deep += "/" + std::string(200, 'p');
    }
    struct Case
    {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases{
        { { "--log", loop }, loop + " cannot be reached: it is a loop of symbolic links" },
        { { loop }, loop + " cannot be reached: it is a loop of symbolic links" },
        { { "--log", longPath },
            longPath + " cannot be reached: its path is too long for the system (" +
                REL::grouped_number(longPath.size()) + " bytes)" },
        { { deep },
            deep + " cannot be reached: its path is too long for the system (" + REL::grouped_number(deep.size()) +
                " bytes)" },
        { { "--log", (tree.root / "none.log").string() }, (tree.root / "none.log").string() + " does not exist" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const auto [status, out] = run(c.args);
        EXPECT_EQ(status, 2);
        // Only the first line is compared, so further output may follow it. Without a newline,
        // find returns npos and substr takes everything.
        EXPECT_EQ(out.substr(0, out.find('\n')), "brevanth-check: " + c.out);
    }
    // An empty reason covers both a missing path and one that is there, so callers have to test
    // for existence separately.
    EXPECT_EQ(REL::database::unreachable_reason(tree.root / "none"), "");
    EXPECT_EQ(REL::database::unreachable_reason(tree.root), "");
}
