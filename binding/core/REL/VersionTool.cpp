/*
 * Implements a command-line tool that inspects, searches and builds address library files. run
 * picks a command from the first argument and checks how many arguments follow; info, dump and
 * lookup then share load, which opens and decodes the file or prints why it cannot. The encode
 * command instead parses its options, reads rows from a CSV file and passes them to
 * database::encode before it writes the output. Results go to a_out, messages to a_err, and each
 * command returns the exit code.
 */
#include "REL/VersionTool.h"

#include "REL/Codec.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace REL::versionlib
{
    namespace
    {
        constexpr int kDone = 0;
        // Covers more than unreadable input: an id that is not in the library and an output that
        // cannot be written return it too.
        constexpr int kBadFile = 1;
        constexpr int kBadUsage = 2;

        // Decimal, or hexadecimal after "0x"; the whole text must be the number.
        template <class T>
        std::optional<T> parse_number(std::string_view a_text)
        {
            int base = 10;
            // The prefix is removed only when something follows it: "0x1F" gives 31, while "0x"
            // alone stays decimal text and fails at the x.
            if (a_text.size() > 2 && a_text[0] == '0' && (a_text[1] == 'x' || a_text[1] == 'X')) {
                a_text.remove_prefix(2);
                base = 16;
            }
            T value{};
            const auto* end = a_text.data() + a_text.size();
            const auto [ptr, ec] = std::from_chars(a_text.data(), end, value, base);
            // from_chars stops at the first character it cannot use, so ptr must have reached the
            // end: "12abc" is refused. It skips no blanks and takes no plus sign, and a number too
            // large for T comes back as an error.
            if (a_text.empty() || ec != std::errc{} || ptr != end) {
                return std::nullopt;
            }
            return value;
        }

        // Four decimal numbers in 0..65535 between three separators.
        std::optional<Version> parse_version(std::string_view a_text, char a_separator)
        {
            Version::value_type parts[4]{};
            for (std::size_t i = 0; i < 4; ++i) {
                const bool last = i == 3;
                const auto cut = a_text.find(a_separator);
                // The first three pieces must be followed by a separator and the fourth must not.
                // "1.2.3" fails at its third piece and "1.2.3.4.5" at its fourth.
                if (last != (cut == std::string_view::npos)) {
                    return std::nullopt;
                }
                const auto piece = a_text.substr(0, cut);
                const auto* end = piece.data() + piece.size();
                const auto [ptr, ec] = std::from_chars(piece.data(), end, parts[i]);
                if (piece.empty() || ec != std::errc{} || ptr != end) {
                    return std::nullopt;
                }
                // After the last piece cut is npos, so cut + 1 would wrap to 0; the whole rest is
                // removed instead.
                a_text.remove_prefix(last ? a_text.size() : cut + 1);
            }
            return Version(parts[0], parts[1], parts[2], parts[3]);
        }

        // What a game would be running to look for this file: the version and platform its name
        // spells ("versionlib-1-2-3-4.bin", "versionlib-1-2-3-4-1.bin"), when it has that form.
        struct expected_t
        {
            Version version;
            Platform platform;
        };
        std::optional<expected_t> expected_from_name(const std::filesystem::path& a_path)
        {
            const auto name = a_path.filename().string();
            constexpr std::string_view prefix = "versionlib-";
            constexpr std::string_view suffix = ".bin";
            // The size test demands at least one character between prefix and suffix, which also
            // keeps the subtraction below from wrapping. "versionlib-.bin" is refused.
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

        std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& a_path)
        {
            // An empty result means that the file could not be opened; an empty file gives an
            // empty vector, which load leaves to database::open to judge.
            std::ifstream in(a_path, std::ios::binary);
            if (!in) {
                return std::nullopt;
            }
            return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }

        struct library_t
        {
            database::header_t header;
            std::vector<database::entry_t> rows;
        };

        // The file read as the game would read it, or its failure text on a_err. The game's
        // version is the one the file name spells, else the file's own.
        std::optional<library_t> load(std::string_view a_path, std::ostream& a_err)
        {
            const std::filesystem::path path(a_path);
            std::error_code error;
            // Tested apart from opening so that a missing file gets its own message. The overload
            // with an error code does not throw.
            if (!std::filesystem::exists(path, error)) {
                a_err << database::missing_file_text(a_path) << '\n';
                return std::nullopt;
            }
            const auto bytes = read_file(path);
            if (!bytes) {
                a_err << database::kOpenFailedText << '\n';
                return std::nullopt;
            }

            const auto expected = expected_from_name(path);
            // When the name spells no version, open receives a null pointer instead of a version
            // to compare with.
            auto opened = database::open(*bytes, expected ? &expected->version : nullptr);
            const Version running = expected ? expected->version : opened.header.version;
            // A name that spells no platform counts as Steam; this only affects the wording of a
            // failure.
            const bool steam = !expected || expected->platform == Platform::kSteam;

            auto result = opened.error;
            library_t library{ opened.header, {} };
            if (result == database::status_t::none) {
                // Sized from the header's count first, because decode writes into the span it is
                // given and cannot grow it.
                library.rows.resize(opened.header.addressCount);
                result = database::decode(opened.entries, opened.header.pointerSize, library.rows);
            }
            // Failures of open and of decode meet here, so both are worded by the same function.
            if (result != database::status_t::none) {
                a_err << database::failure_text(result, opened, a_path, running, steam) << '\n';
                return std::nullopt;
            }
            return library;
        }

        // Id in decimal, offset in hexadecimal, with a space between: id 5 at offset 416 prints "5
        // 0x1A0". read_csv needs a comma, so dump's output is not valid input for encode as it
        // stands.
        std::string row_line(const database::entry_t& a_row) { return fmt::format("{} 0x{:X}\n", a_row.id, a_row.offset); }

        int info(std::string_view a_path, std::ostream& a_out, std::ostream& a_err)
        {
            const auto library = load(a_path, a_err);
            if (!library) {
                return kBadFile;
            }
            const auto& header = library->header;
            a_out << fmt::format("format: {}\nversion: {}\nname: {}\npointer size: {}\ncount: {}\n", database::kFormat,
                                 header.version.string(), header.name, header.pointerSize, header.addressCount);
            return kDone;
        }

        int dump(std::string_view a_path, std::ostream& a_out, std::ostream& a_err)
        {
            // load has already written the reason to a_err when it returns nothing, so the
            // commands only translate that into an exit code.
            const auto library = load(a_path, a_err);
            if (!library) {
                return kBadFile;
            }
            for (const auto& row : library->rows) {
                a_out << row_line(row);
            }
            return kDone;
        }

        int lookup(std::string_view a_path, std::span<const std::string_view> a_ids, std::ostream& a_out, std::ostream& a_err)
        {
            // All ids are parsed before the file is touched, so a malformed one is a usage error
            // and nothing has been printed by then.
            std::vector<std::uint64_t> ids;
            for (const auto text : a_ids) {
                const auto id = parse_number<std::uint64_t>(text);
                if (!id) {
                    a_err << kUsage << '\n';
                    return kBadUsage;
                }
                ids.push_back(*id);
            }
            const auto library = load(a_path, a_err);
            if (!library) {
                return kBadFile;
            }
            for (const auto id : ids) {
                const auto* row = database::find(library->rows, id);
                // The first unknown id ends the command. Rows for the ids before it are already on
                // a_out, so output can accompany exit code 1.
                if (!row) {
                    a_err << database::unknown_id_text(id) << '\n';
                    return kBadFile;
                }
                a_out << row_line(*row);
            }
            return kDone;
        }

        // Rows "id,offset", one per line; blank lines are skipped.
        std::optional<std::vector<database::entry_t>> read_csv(std::string_view a_path, std::ostream& a_err)
        {
            const auto bytes = read_file(std::filesystem::path(a_path));
            if (!bytes) {
                a_err << fmt::format("cannot read {}\n", a_path);
                return std::nullopt;
            }
            const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            // The carriage return is stripped only at the back, where lines ending in CR LF leave
            // one after the split at the line feed.
            const auto trim = [](std::string_view a_field) {
                while (!a_field.empty() && (a_field.front() == ' ' || a_field.front() == '\t')) {
                    a_field.remove_prefix(1);
                }
                while (!a_field.empty() && (a_field.back() == ' ' || a_field.back() == '\t' || a_field.back() == '\r')) {
                    a_field.remove_suffix(1);
                }
                return a_field;
            };

            std::vector<database::entry_t> rows;
            std::set<std::uint64_t> seen;
            std::size_t lineNumber = 0;
            for (std::size_t start = 0; start < text.size();) {
                // The last line may lack a line feed: find then gives npos and min turns it into
                // the text's size. start becomes size + 1, which ends the loop.
                const auto end = std::min(text.find('\n', start), text.size());
                const auto line = trim(text.substr(start, end - start));
                start = end + 1;
                // Counted before blank lines are skipped, so the number in a message matches the
                // line in the file.
                ++lineNumber;
                if (line.empty()) {
                    continue;
                }
                // Only the first comma splits. In "1,2,3" the offset text is "2,3", which is no
                // number, so the line is refused.
                const auto comma = line.find(',');
                const auto id = comma == std::string_view::npos ? std::nullopt : parse_number<std::uint64_t>(trim(line.substr(0, comma)));
                const auto offset =
                    comma == std::string_view::npos ? std::nullopt : parse_number<std::uint64_t>(trim(line.substr(comma + 1)));
                if (!id || !offset) {
                    a_err << fmt::format("{}:{}: expected id,offset\n", a_path, lineNumber);
                    return std::nullopt;
                }
                // insert reports false for an id already present. Ids are compared as numbers, so
                // 16 and 0x10 count as the same one. Rows need not be in order, because
                // database::encode sorts them.
                if (!seen.insert(*id).second) {
                    a_err << fmt::format("{}:{}: identifier {} appears twice\n", a_path, lineNumber, *id);
                    return std::nullopt;
                }
                rows.push_back({ *id, *offset });
            }
            return rows;
        }

        int encode(std::span<const std::string_view> a_args, std::ostream& a_err)
        {
            // The input CSV and the output path come first, by position; the options after them
            // are pairs of a name and a value.
            if (a_args.size() < 2) {
                a_err << kUsage << '\n';
                return kBadUsage;
            }
            std::optional<Version> version;
            // Both defaults apply when the option is absent: no name and pointers of 8 bytes. The
            // version has no default and must be given.
            std::string_view name;
            std::uint32_t pointerSize = 8;
            for (std::size_t i = 2; i < a_args.size(); i += 2) {
                const auto option = a_args[i];
                const bool known = option == "--version" || option == "--name" || option == "--pointer-size";
                // A known option at the very end has no value and is refused like an unknown one.
                // An option given twice keeps its last value.
                if (!known || i + 1 >= a_args.size()) {
                    a_err << kUsage << '\n';
                    return kBadUsage;
                }
                const auto value = a_args[i + 1];
                if (option == "--version") {
                    version = parse_version(value, '.');
                    if (!version) {
                        a_err << kUsage << '\n';
                        return kBadUsage;
                    }
                } else if (option == "--name") {
                    name = value;
                } else {
                    const auto size = parse_number<std::uint32_t>(value);
                    if (!size) {
                        a_err << kUsage << '\n';
                        return kBadUsage;
                    }
                    pointerSize = *size;
                }
            }
            if (!version) {
                a_err << kUsage << '\n';
                return kBadUsage;
            }

            const auto rows = read_csv(a_args[0], a_err);
            if (!rows) {
                return kBadFile;
            }
            // The header stores the count in 4 bytes and database::encode narrows it without a
            // check, so the limit has to be enforced before the call.
            if (rows->size() > UINT32_MAX) {
                a_err << fmt::format("{}: more rows than a file can hold\n", a_args[0]);
                return kBadFile;
            }
            const auto bytes = database::encode(*rows, *version, name, pointerSize);
            // Opened only after the arguments and rows have passed their checks, because trunc
            // empties an existing file at once; a faulty CSV therefore leaves an earlier output as
            // it was.
            std::ofstream out(std::filesystem::path(a_args[1]), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // Flushing brings out errors that buffering would hide until the destructor, where
            // they would be lost. A failed open or write also leaves the stream failed, so this
            // one test covers all three.
            if (!out.flush()) {
                a_err << fmt::format("cannot write {}\n", a_args[1]);
                return kBadFile;
            }
            return kDone;
        }
    }

    int run(std::span<const std::string_view> a_args, std::ostream& a_out, std::ostream& a_err)
    {
        // The empty case is handled first, since neither a_args[0] nor subspan(1) is valid on an
        // empty span.
        const auto command = a_args.empty() ? std::string_view{} : a_args[0];
        const auto rest = a_args.empty() ? a_args : a_args.subspan(1);
        // info and dump take exactly one path; lookup needs a path and at least one id. A known
        // command with the wrong count falls through to the usage text just as an unknown one
        // does, while encode checks its own arguments.
        if ((command == "info" || command == "dump") && rest.size() == 1) {
            return command == "info" ? info(rest[0], a_out, a_err) : dump(rest[0], a_out, a_err);
        }
        if (command == "lookup" && rest.size() >= 2) {
            return lookup(rest[0], rest.subspan(1), a_out, a_err);
        }
        if (command == "encode") {
            return encode(rest, a_err);
        }
        a_err << kUsage << '\n';
        return kBadUsage;
    }
}
