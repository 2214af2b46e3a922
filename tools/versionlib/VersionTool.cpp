/*
 * Implements a command-line tool that inspects and writes address-library files. run() hands the
 * arguments to dispatch(), which finds the command and answers help requests before it calls info,
 * dump, lookup or encode. The three reading commands share load(), which judges a file against the
 * version its name spells. encode checks its options first, then reads the CSV, and opens the
 * output last. Exit statuses travel back as return values, while error text gathers in a buffer
 * that run() escapes and prints when the command has ended.
 */
#include "VersionTool.h"

#include "REL/Codec.h"
#include "REL/Encoder.h"
#include "REL/LibraryName.h"
#include "REL/LibraryText.h"
#include "REL/LibraryFile.h"
#include "REL/ShownText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace REL::versionlib
{
    namespace
    {
        // These are the process's exit statuses as the help text promises them. kBadFile also
        // stands for an absent identifier and for an exception caught in run().
        constexpr int kDone = 0;
        constexpr int kBadFile = 1;
        constexpr int kBadUsage = 2;

        // The header keeps 19 bytes of the name and a terminating zero.
        constexpr std::size_t kMaxName = sizeof(database::header_t::name) - 1;
        constexpr std::array<std::uint32_t, 5> kPointerSizes{ 0, 1, 2, 4, 8 };

        // usage follows a usage error and opens the command's help; the longer help text is
        // printed on request alone.
        struct command_t
        {
            std::string_view name;
            std::string_view usage;
            std::string_view help;
        };

        // A new entry also needs its own branch in dispatch(), whose last line runs dump for any
        // name it has not tested.
        constexpr command_t kCommands[] = {
            { "info", "usage: versionlib info FILE",
                "Prints the file's format, game version, name, pointer size, count of entries and count of\n"
                "duplicate identifiers (rows whose identifier an earlier row already has).\n" },
            { "dump", "usage: versionlib dump FILE",
                "Prints every row as \"<id> 0x<OFFSET>\", sorted by identifier.\n" },
            { "lookup", "usage: versionlib lookup FILE ID...",
                "Prints \"<id> 0x<OFFSET>\" for each identifier (decimal, or hexadecimal after 0x), \"<id> not "
                "found\"\n"
                "for an absent one; exit status 1 when any is absent.\n" },
            { "encode",
                "usage: versionlib encode IN.csv OUT.bin --version A.B.C.D [--name TEXT] [--pointer-size N] "
                "[--any-pointer-size]",
                "Writes a format-2 file from rows \"id,offset\" (decimal or 0x-hex, any order, one identifier once;\n"
                "a first line \"id,offset\" is a header and skipped). --name: at most 19 bytes (what the reader\n"
                "keeps; default none). --pointer-size: 0, 1, 2, 4 or 8 (default 8); any other number only with\n"
                "--any-pointer-size. OUT.bin must not be IN.csv (through a link or in other letters either);\n"
                "an OUT.bin named as the game names its file (versionlib-A-B-C-D.bin) must name --version.\n" },
        };

        // Shown when --help or -h stands in place of a command. It spells out the commands' usage
        // a second time, so a changed option must be edited here and in kCommands.
        constexpr std::string_view kHelp =
            "versionlib: reads and writes address-library files with the plugin's own decoder.\n\n"
            "  versionlib info FILE            format, version, name, pointer size, count, duplicates\n"
            "  versionlib dump FILE            every row: \"<id> 0x<OFFSET>\", sorted by identifier\n"
            "  versionlib lookup FILE ID...    the same line for each identifier, \"<id> not found\" if absent\n"
            "  versionlib encode IN.csv OUT.bin --version A.B.C.D [--name TEXT] [--pointer-size N] "
            "[--any-pointer-size]\n\n"
            "A file named as the game names it (versionlib-1-14-70-0.bin, -1.bin on the Microsoft Store, in\n"
            "any letter case) is checked against that version and platform and the game's pointer size of 8;\n"
            "a damaged file prints the text the plugin would show for it. \"versionlib COMMAND --help\" tells\n"
            "more. Exit status: 0 done, 1 a bad or unreadable file or an absent identifier, 2 bad usage.\n";

        // The match is exact, letter case included. The pointer leads into the static table, so it
        // stays valid; null means an unknown command.
        const command_t* find_command(std::string_view a_name)
        {
            for (const auto& command : kCommands) {
                if (command.name == a_name) {
                    return &command;
                }
            }
            return nullptr;
        }

        // a_command is null while no command is known, and the general usage line then takes the
        // place of the command's own. Callers return the result directly as their exit status.
        int bad_usage(std::ostream& a_err, const command_t* a_command, std::string_view a_why)
        {
            a_err << "versionlib" << (a_command ? " " : "") << (a_command ? a_command->name : "") << ": " << a_why
                  << '\n'
                  << (a_command ? a_command->usage : kUsage) << '\n';
            return kBadUsage;
        }

        // Kept apart because the messages differ: a number too large is told its range, other text
        // is told the accepted forms.
        enum class number_error
        {
            none,
            not_a_number,
            out_of_range
        };

        // Decimal, or hexadecimal after "0x"; the whole text must be the number.
        template <class T>
        number_error parse_number(std::string_view a_text, T& a_value)
        {
            int base = 10;
            // More than two characters are required, so a bare "0x" is read as decimal, stops at
            // the "x" and is refused.
            if (a_text.size() > 2 && a_text[0] == '0' && (a_text[1] == 'x' || a_text[1] == 'X')) {
                a_text.remove_prefix(2);
                base = 16;
            }
            const auto* end = a_text.data() + a_text.size();
            // from_chars skips no blanks and takes no plus sign, nor a minus for an unsigned type.
            // Past the range it still consumes all digits, so a too large number with a letter
            // behind it is not_a_number, not out_of_range.
            const auto [ptr, ec] = std::from_chars(a_text.data(), end, a_value, base);
            if (a_text.empty() || ptr != end || (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
                return number_error::not_a_number;
            }
            return ec == std::errc::result_out_of_range ? number_error::out_of_range : number_error::none;
        }

        // Escaped, and cut when long.
        std::string shown_field(std::string_view a_field) { return shown_text(a_field, 32); }

        // T must be the type the number was parsed into, since it supplies the upper limit in the
        // message: 4294967295 for 32 bits.
        template <class T>
        std::string number_problem(std::string_view a_text, number_error a_error)
        {
            return a_error == number_error::out_of_range
                ? fmt::format("{} is out of range (0 to {})", shown_field(a_text), std::numeric_limits<T>::max())
                : fmt::format("{} is not a number (decimal, or hexadecimal after 0x)", shown_field(a_text));
        }

        // Four decimal numbers in 0..65535 between three separators.
        std::optional<Version> parse_version(std::string_view a_text, char a_separator)
        {
            Version::value_type parts[4]{};
            for (std::size_t i = 0; i < 4; ++i) {
                const bool last = i == 3;
                const auto cut = a_text.find(a_separator);
                // The first three parts need a separator behind them and the last must have none:
                // "1.2.3" fails at the third part, "1.2.3.4.5" at the fourth.
                if (last != (cut == std::string_view::npos)) {
                    return std::nullopt;
                }
                const auto piece = a_text.substr(0, cut);
                const auto* end = piece.data() + piece.size();
                // A part that overflows value_type comes back as an error, so 65536 is refused and
                // not wrapped to 0. Leading zeros pass: "01" is 1.
                const auto [ptr, ec] = std::from_chars(piece.data(), end, parts[i]);
                if (piece.empty() || ec != std::errc{} || ptr != end) {
                    return std::nullopt;
                }
                a_text.remove_prefix(last ? a_text.size() : cut + 1);
            }
            return Version(parts[0], parts[1], parts[2], parts[3]);
        }

        // What a game would be running to look for this file, as its name spells it
        // ("versionlib-1-2-3-4.bin", "versionlib-1-2-3-4-1.bin").
        struct expected_t
        {
            Version version;
            Platform platform;
        };
        // Works on its own copy and touches A to Z alone, so the result depends on no locale and
        // bytes from 0x80 up stay as they are.
        std::string ascii_lower(std::string a_text)
        {
            for (auto& c : a_text) {
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
            return a_text;
        }

        // The game ignores letter case: VERSIONLIB-1-2-3-4.BIN is its name too.
        std::optional<expected_t> expected_from_name(const std::filesystem::path& a_path)
        {
            const auto name = ascii_lower(a_path.filename().string());
            constexpr std::string_view prefix = "versionlib-";
            constexpr std::string_view suffix = ".bin";
            // The size test demands something between prefix and suffix; "versionlib-.bin" spells
            // no version.
            if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) {
                return std::nullopt;
            }
            const std::string_view middle(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
            for (const auto platform : { Platform::kSteam, Platform::kMicrosoftStore }) {
                auto text = middle;
                if (platform == Platform::kMicrosoftStore) {
                    if (!text.ends_with("-1")) {
                        continue;
                    }
                    text.remove_suffix(2);
                }
                if (const auto version = parse_version(text, '-')) {
                    return expected_t{ *version, platform };
                }
            }
            return std::nullopt;
        }

        // What load() hands to the reading commands. info() relies on rows with equal identifiers
        // standing next to each other.
        struct library_t
        {
            database::header_t header;
            std::vector<database::entry_t> rows;
            std::uintmax_t padding{ 0 };  // bytes after the last entry, which the game never reads
        };

        // As the game would read it. The game's version is the one the name spells, else the file's own.
        std::optional<library_t> load(std::string_view a_path, std::ostream& a_err)
        {
            const std::filesystem::path path(a_path);
            if (!database::windows_sees(path)) {
                // A known reason goes into the message; without one the file is reported as
                // missing.
                if (const auto why = database::unreachable_reason(path); !why.empty()) {
                    a_err << fmt::format("{}: {}: {}\n", database::kOpenFailedText, a_path, why);
                } else {
                    a_err << database::missing_file_text(a_path) << '\n';
                }
                return std::nullopt;
            }
            const auto file = database::read_library_file(path);
            if (!file) {
                a_err << fmt::format(
                    "{}: {}: {}\n", database::kOpenFailedText, a_path, database::unreadable_reason(path));
                return std::nullopt;
            }
            // An empty file gets its own message before judge() is asked about bytes that are not
            // there.
            if (file->fileSize == 0) {
                a_err << fmt::format("{} is empty (0 bytes): it holds no address library\n", a_path);
                return std::nullopt;
            }

            const auto expected = expected_from_name(path);
            // A null version means the name spells none. The last argument is false for a Store
            // name alone; a name that tells nothing is treated like a Steam one.
            auto judged = database::judge(file->bytes, expected ? &expected->version : nullptr, a_path,
                !expected || expected->platform == Platform::kSteam);
            if (!judged.failure.empty()) {
                a_err << judged.failure << '\n';
                // Reading expected here relies on judge() reporting version_mismatch only when it
                // was handed a version to compare.
                if (judged.status == database::status_t::version_mismatch) {
                    a_err << fmt::format(
                        "The file name {} implies {}.\n", path.filename().string(), expected->version.string());
                }
                return std::nullopt;
            }
            // What lies behind the last used byte is padding: a file of 1000 bytes of which 990
            // were used has 10. The rows are moved, so judged must not be read for them
            // afterwards.
            return library_t{ judged.opened.header, std::move(judged.rows), file->fileSize - judged.used };
        }

        // Goes to the error stream, so the output of dump and lookup holds nothing but result
        // lines and can be piped on.
        void padding_note(const library_t& a_library, std::ostream& a_err)
        {
            if (a_library.padding > 0) {
                a_err << fmt::format("note: {} bytes after the last entry are padding: the game reads none of them\n",
                    a_library.padding);
            }
        }

        // Shared by dump and lookup so that both print one form: identifier 5 at offset 255 gives
        // "5 0xFF". An identifier asked for in hexadecimal is still printed in decimal.
        std::string row_line(const database::entry_t& a_row)
        {
            return fmt::format("{} 0x{:X}\n", a_row.id, a_row.offset);
        }

        int info(std::string_view a_path, std::ostream& a_out, std::ostream& a_err)
        {
            const auto library = load(a_path, a_err);
            if (!library) {
                return kBadFile;
            }
            // Comparing neighbours is enough as equal identifiers are adjacent. Each row after the
            // first of a group counts, so 7, 7, 7 makes two; starting at 1 also covers an empty
            // list.
            std::size_t duplicates = 0;
            for (std::size_t i = 1; i < library->rows.size(); ++i) {
                duplicates += library->rows[i].id == library->rows[i - 1].id ? 1 : 0;
            }
            padding_note(*library, a_err);
            const auto& header = library->header;
            // The name comes from the file and a_out does not pass through the escaping in run(),
            // so it is escaped here.
            a_out << fmt::format("format: {}\nversion: {}\nname: {}\npointer size: {}\ncount: {}\nduplicates: {}\n",
                database::kFormat, header.version.string(), shown_text(header.name), header.pointerSize,
                header.addressCount, duplicates);
            return kDone;
        }

        int dump(std::string_view a_path, std::ostream& a_out, std::ostream& a_err)
        {
            const auto library = load(a_path, a_err);
            if (!library) {
                return kBadFile;
            }
            padding_note(*library, a_err);
            for (const auto& row : library->rows) {
                a_out << row_line(row);
            }
            return kDone;
        }

        int lookup(const command_t& a_command, std::string_view a_path, std::span<const std::string_view> a_ids,
            std::ostream& a_out, std::ostream& a_err)
        {
            // All identifiers are parsed before the file is opened: a malformed one ends in a
            // usage error with no partial result printed.
            std::vector<std::uint64_t> ids;
            for (const auto text : a_ids) {
                std::uint64_t id = 0;
                if (const auto error = parse_number(text, id); error != number_error::none) {
                    return bad_usage(a_err, &a_command, "ID " + number_problem<std::uint64_t>(text, error));
                }
                ids.push_back(id);
            }
            const auto library = load(a_path, a_err);
            if (!library) {
                return kBadFile;
            }
            // An absent identifier does not stop the loop. The others are still looked up, in the
            // order given, and the status turns to 1 for the whole call.
            int result = kDone;
            for (const auto id : ids) {
                if (const auto* row = database::find(library->rows, id)) {
                    a_out << row_line(*row);
                } else {
                    a_out << fmt::format("{} not found\n", id);
                    result = kBadFile;
                }
            }
            return result;
        }

        // Blank lines and a leading UTF-8 mark are skipped; a first line "id,offset" (any case) is a header.
        std::optional<std::vector<database::entry_t>> read_csv(std::string_view a_path, std::ostream& a_err)
        {
            const std::filesystem::path path(a_path);
            // Far more rows than any game has identifiers (about 25 bytes a row).
            constexpr std::uintmax_t kLargestCsv = std::uintmax_t{ 1 } << 30;
            const auto file = database::read_regular_file(path, kLargestCsv);
            if (!file) {
                a_err << fmt::format("cannot read {}: {}\n", a_path, database::unreadable_reason(path));
                return std::nullopt;
            }
            // A file over the limit is refused outright; encoding the part that was read would
            // silently drop rows. At 25 bytes a row, 1 GiB is about 43 million rows.
            if (!file->whole) {
                a_err << database::too_large_text(a_path, file->size, kLargestCsv, "a CSV of identifiers") << '\n';
                return std::nullopt;
            }
            std::string_view text(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size());
            if (text.starts_with("\xEF\xBB\xBF")) {
                text.remove_prefix(3);
            }
            // CR is dropped at the back alone, which removes it from CR LF ends. One elsewhere
            // survives for the check on bare CR below.
            const auto trim = [](std::string_view a_field) {
                while (!a_field.empty() && (a_field.front() == ' ' || a_field.front() == '\t')) {
                    a_field.remove_prefix(1);
                }
                while (
                    !a_field.empty() && (a_field.back() == ' ' || a_field.back() == '\t' || a_field.back() == '\r')) {
                    a_field.remove_suffix(1);
                }
                return a_field;
            };
            const auto lower_equal = [](std::string_view a_text, std::string_view a_lower) {
                return ascii_lower(std::string(a_text)) == a_lower;
            };

            std::vector<database::entry_t> rows;
            // Rows may come in any order, so repeats are found through a set and not by comparing
            // neighbours.
            std::set<std::uint64_t> seen;
            std::size_t lineNumber = 0;
            bool first = true;
            for (std::size_t start = 0; start < text.size();) {
                // Without a further LF, find gives npos and min turns it into the text's size;
                // start then lands one past the size and the loop ends.
                const auto end = std::min(text.find('\n', start), text.size());
                const auto line = trim(text.substr(start, end - start));
                start = end + 1;
                // Counted before blank lines are skipped, so the number in a message matches what
                // an editor shows.
                ++lineNumber;
                if (line.empty()) {
                    continue;
                }
                // Returns nullopt, which becomes the function's own empty result, so a bad line is
                // reported and left in one statement.
                const auto fail = [&](const std::string& a_why) {
                    a_err << fmt::format("{}:{}: {}\n", a_path, lineNumber, a_why);
                    return std::nullopt;
                };
                // With CR alone as line end the whole file would look like one line; this gives
                // the cause instead of a puzzling number error.
                if (line.find('\r') != std::string_view::npos) {
                    return fail("the lines end in CR alone: save the file with LF or CR LF line ends");
                }
                const auto comma = line.find(',');
                // Without a comma the whole line lands in idText, and the error waits until the
                // header test is done. The first comma alone divides, so "1,2,3" leaves "2,3" as
                // the offset, which parse_number refuses.
                const auto idText = trim(line.substr(0, comma));
                const auto offsetText =
                    comma == std::string_view::npos ? std::string_view{} : trim(line.substr(comma + 1));
                // exchange runs first in the condition, so the first line that is not blank uses
                // up the chance to be a header. A later "id,offset" is read as data and fails as
                // no number.
                if (std::exchange(first, false) && lower_equal(idText, "id") && lower_equal(offsetText, "offset")) {
                    continue;
                }
                if (comma == std::string_view::npos) {
                    return fail(fmt::format("expected id,offset: {} has no comma", shown_field(line)));
                }
                std::uint64_t id = 0;
                std::uint64_t offset = 0;
                // Pointers to the targets let one loop check both fields with the same messages.
                const std::pair<std::string_view, std::uint64_t*> fields[] = { { idText, &id },
                    { offsetText, &offset } };
                for (const auto& [field, value] : fields) {
                    // Tested ahead of parse_number, which would merely call a negative value no
                    // number.
                    if (field.starts_with('-')) {
                        return fail(
                            fmt::format("{} is negative: identifiers and offsets are 0 or more", shown_field(field)));
                    }
                    if (const auto error = parse_number(field, *value); error != number_error::none) {
                        return fail(number_problem<std::uint64_t>(field, error));
                    }
                }
                // Compared by value, not spelling: "16" and "0x10" are the same identifier.
                if (!seen.insert(id).second) {
                    return fail(fmt::format("identifier {} appears twice", id));
                }
                rows.push_back({ id, offset });
            }
            if (rows.empty()) {
                a_err << fmt::format("{}: no rows: an address library needs at least one id,offset row\n", a_path);
                return std::nullopt;
            }
            return rows;
        }

        // Through links, or in another letter case (as Windows, and a folder shared with it, name files).
        bool same_file(std::string_view a_left, std::string_view a_right)
        {
            const std::filesystem::path left(a_left);
            const std::filesystem::path right(a_right);
            std::error_code error;
            // This answers false as well when the files cannot be compared, for instance because
            // OUT.bin does not exist yet; the names then decide.
            if (std::filesystem::equivalent(left, right, error)) {
                return true;
            }
            const auto normal = [](const std::filesystem::path& a_path) {
                std::error_code ignored;
                // "./Data/A.csv" and "data/a.csv" come out equal. Two separate files that differ
                // in letter case alone are refused too, at the cost of choosing another name, not
                // of losing the input.
                return ascii_lower(std::filesystem::absolute(a_path, ignored).lexically_normal().string());
            };
            return normal(left) == normal(right);
        }

        // Options and files may come in any order, and a repeated option's last value counts.
        // Nothing is read or written until the whole command line has passed.
        int encode(const command_t& a_command, std::span<const std::string_view> a_args, std::ostream& a_err)
        {
            std::vector<std::string_view> files;
            // Optional, so that a missing --version is told apart from a given 0.0.0.0.
            std::optional<Version> version;
            std::string_view name;
            std::uint32_t pointerSize = 8;
            bool anyPointerSize = false;
            for (std::size_t i = 0; i < a_args.size(); ++i) {
                const auto arg = a_args[i];
                // Whatever does not start with two dashes is a file name, "-x" included.
                if (!arg.starts_with("--")) {
                    files.push_back(arg);
                    continue;
                }
                if (arg == "--any-pointer-size") {
                    anyPointerSize = true;
                    continue;
                }
                // Comes before the test for a value, so an unknown option at the end is named as
                // unknown and not as lacking one.
                if (arg != "--version" && arg != "--name" && arg != "--pointer-size") {
                    return bad_usage(a_err, &a_command, fmt::format("unknown option {}", arg));
                }
                if (i + 1 >= a_args.size()) {
                    return bad_usage(a_err, &a_command, fmt::format("{} needs a value", arg));
                }
                // The next argument is taken as the value whatever it looks like, and ++i keeps
                // the loop from reading it again.
                const auto value = a_args[++i];
                if (arg == "--version") {
                    version = parse_version(value, '.');
                    if (!version) {
                        return bad_usage(a_err, &a_command,
                            fmt::format("--version {}: expected four numbers A.B.C.D, each 0 to 65535", value));
                    }
                } else if (arg == "--name") {
                    // Counts bytes, not characters: 19 pass and 20 are refused, so a name is never
                    // shortened unnoticed.
                    if (value.size() > kMaxName) {
                        return bad_usage(a_err, &a_command,
                            fmt::format(
                                "--name is {} bytes long; the reader keeps at most {}", value.size(), kMaxName));
                    }
                    name = value;
                } else if (const auto error = parse_number(value, pointerSize); error != number_error::none) {
                    return bad_usage(
                        a_err, &a_command, "--pointer-size " + number_problem<std::uint32_t>(value, error));
                }
            }
            if (files.size() != 2) {
                return bad_usage(a_err, &a_command,
                    files.size() < 2 ? "IN.csv and OUT.bin are both needed"
                                     : fmt::format("unexpected argument {}", files[2]));
            }
            if (!version) {
                return bad_usage(a_err, &a_command, "--version is required");
            }
            // Must precede the output stream below, whose trunc would empty the input.
            if (same_file(files[0], files[1])) {
                return bad_usage(a_err, &a_command,
                    fmt::format("{} and {} are one file: writing OUT.bin would destroy IN.csv; give another OUT.bin",
                        files[0], files[1]));
            }
            // A name that spells no version may hold any. For a Store name the version alone is
            // compared, as the command line has no platform to set against it.
            if (const auto named = expected_from_name(std::filesystem::path(files[1]));
                named && named->version != *version) {
                return bad_usage(a_err, &a_command,
                    fmt::format("{} is named for game version {}, not --version {}",
                        std::filesystem::path(files[1]).filename().string(), named->version.string(),
                        version->string()));
            }
            // Waits for the end of the loop because --any-pointer-size may stand after
            // --pointer-size.
            if (!anyPointerSize &&
                std::find(kPointerSizes.begin(), kPointerSizes.end(), pointerSize) == kPointerSizes.end()) {
                return bad_usage(a_err, &a_command,
                    fmt::format("--pointer-size {}: must be 0, 1, 2, 4 or 8 (give --any-pointer-size for another)",
                        pointerSize));
            }

            // The CSV is read and checked in full before OUT.bin is opened, so a bad row leaves an
            // existing output as it was.
            const auto rows = read_csv(files[0], a_err);
            if (!rows) {
                return kBadFile;
            }
            if (rows->size() > UINT32_MAX) {
                a_err << fmt::format("{}: more rows than a file can hold\n", files[0]);
                return kBadFile;
            }
            const auto bytes = database::encode(*rows, *version, name, pointerSize);
            std::ofstream out(std::filesystem::path(files[1]), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // One test covers opening, writing and flushing, as a stream that failed earlier stays
            // failed. After a failure here OUT.bin may be left empty or incomplete.
            if (!out.flush()) {
                const auto why = database::unreachable_reason(std::filesystem::path(files[1]));
                a_err << fmt::format("cannot write {}{}{}\n", files[1], why.empty() ? "" : ": ", why);
                return kBadFile;
            }
            return kDone;
        }

        bool asks_help(std::span<const std::string_view> a_args)
        {
            return std::find_if(a_args.begin(), a_args.end(),
                       [](std::string_view a) { return a == "--help" || a == "-h"; }) != a_args.end();
        }

        int dispatch(std::span<const std::string_view> a_args, std::ostream& a_out, std::ostream& a_err)
        {
            if (a_args.empty()) {
                return bad_usage(a_err, nullptr, "no command given");
            }
            const auto* command = find_command(a_args[0]);
            if (!command) {
                // Looks at the first word alone: "--help" prints the general help, while "foo
                // --help" is still an unknown command.
                if (asks_help(a_args.first(1))) {
                    a_out << kHelp;
                    return kDone;
                }
                return bad_usage(a_err, nullptr, fmt::format("unknown command {}", a_args[0]));
            }
            const auto rest = a_args.subspan(1);
            // Precedes the argument checks, so help works with files or options missing. It looks
            // at all the arguments, so even "--name --help" prints the help.
            if (asks_help(rest)) {
                a_out << command->usage << "\n\n" << command->help;
                return kDone;
            }
            if (command->name == "encode") {
                // encode gets all arguments and counts its files itself, since options may stand
                // between them.
                return encode(*command, rest, a_err);
            }
            if (rest.empty()) {
                return bad_usage(a_err, command, "FILE is missing");
            }
            if (command->name == "lookup") {
                return rest.size() < 2 ? bad_usage(a_err, command, "no ID given")
                                       : lookup(*command, rest[0], rest.subspan(1), a_out, a_err);
            }
            if (rest.size() > 1) {
                return bad_usage(a_err, command, fmt::format("unexpected argument {}", rest[1]));
            }
            // Every other name in kCommands has been handled by now, so what is not info is dump.
            return command->name == "info" ? info(rest[0], a_out, a_err) : dump(rest[0], a_out, a_err);
        }
    }

    int run(std::span<const std::string_view> a_args, std::ostream& a_out, std::ostream& a_err) noexcept
    {
        // Messages name paths and quote the file: controls are escaped on the way to the terminal.
        std::ostringstream err;
        // Must let nothing escape, as run() is noexcept and calls it outside the try block as
        // well.
        const auto shown = [&] {
            try {
                const auto text = err.str();
                for (std::size_t start = 0; start < text.size();) {
                    const auto end = std::min(text.find('\n', start), text.size());
                    // Escaping goes line by line because a line feed is a control character too
                    // and would be escaped with the rest. npos as the limit keeps long messages
                    // uncut.
                    a_err << shown_text(std::string_view(text).substr(start, end - start), std::string::npos)
                          << (end < text.size() ? "\n" : "");
                    start = end + 1;
                }
            } catch (...) {}
        };
        try {
            // a_out is passed straight through, so results appear as they are made, while messages
            // wait in err until the command returns.
            const int code = dispatch(a_args, a_out, err);
            shown();
            return code;
        } catch (const std::bad_alloc&) {
            // Adding the message can fail in its turn when memory is short; the inner try gives up
            // the text but keeps the exit status.
            try {
                err << "versionlib: not enough memory for the file's entries or rows\n";
            } catch (...) {}
        } catch (const std::exception& e) {
            try {
                err << "versionlib: " << e.what() << '\n';
            } catch (...) {}
        } catch (...) {}
        // Reached only after an exception: messages gathered before it are printed along with the
        // one added above.
        shown();
        return kBadFile;
    }
}
