/*
 * Words the faults of an address library for the user. failure_text picks the text for a status_t,
 * while the texts for a missing file, an unknown id and a misplaced offset are called directly by
 * whoever finds those faults. incompatible_tail and damaged_text supply the endings that several
 * texts share. Each function builds its string from its arguments and constants alone.
 */
#include "REL/LibraryText.h"

#include <fmt/format.h>

namespace REL::database
{
    namespace
    {
        // The texts' last two lines; a_library is "available " or empty.
        std::string incompatible_tail(std::string_view a_library)
        {
            // a_library brings its own trailing space, so an empty one still leaves a single space
            // before "for".
            return fmt::format("Compiled IDDatabase version: {}\n"
                               "This means this script extender plugin is incompatible with the address library {}for "
                               "this version of the game, and thus does not support it.",
                kFormat, a_library);
        }

        std::string damaged_text(std::string_view a_what, std::string_view a_path)
        {
            // a_what is set in as it stands, so callers end it with a full stop themselves.
            return fmt::format("Damaged address library: {}\nFile: {}\nThe file is damaged. Please download the "
                               "address library again.",
                a_what, a_path);
        }
    }

    std::string missing_file_text(std::string_view a_path)
    {
        return fmt::format("Failed to find address library file: \n{}", a_path);
    }

    std::string unsupported_format_text(std::uint32_t a_format)
    {
        return fmt::format("Unsupported address library format: {}\n{}", a_format, incompatible_tail("available "));
    }

    std::string version_mismatch_text(const Version& a_readIn)
    {
        return fmt::format("Address library version mismatch.\nRead-in: {}", a_readIn.string());
    }

    std::string short_file_text(std::string_view a_path, const Version& a_running, bool a_steam)
    {
        // a_steam changes nothing but the platform named in the last line.
        return fmt::format(
            "Failed to locate an appropriate address library with the path: {}\n"
            "This means you are either missing the address library for this specific version of the game or running on "
            "unsupported platform.\n"
            "Please continue to the mod page for address library to download an appropriate version or platform. \n"
            "If one is not available, then it is likely that address library has not yet added support for this "
            "version of the game or this platform.\n"
            "Current version: {}\n"
            "Current platform: {}",
            a_path, a_running.string(), a_steam ? "Steam" : "Microsoft Store");
    }

    std::string unknown_id_text(std::uint64_t a_id)
    {
        return fmt::format("Failed to find the id within the address library: {}\n{}", a_id, incompatible_tail(""));
    }

    std::string damaged_address_text(
        std::uint64_t a_id, std::uint64_t a_offset, AddressKind a_kind, std::string_view a_path)
    {
        // The id is printed in decimal and the offset in hexadecimal: 4096 shows as 0x1000. The
        // inner text ends the sentence, and damaged_text adds the file and the advice.
        return damaged_text(fmt::format("the id {} gives the offset 0x{:X}, which lies outside the game's {}.", a_id,
                                a_offset, a_kind == AddressKind::function ? "code" : "sections"),
            a_path);
    }

    std::string pointer_size_text(std::uint32_t a_pointerSize, std::string_view a_path)
    {
        return damaged_text(
            fmt::format("the pointer size is {} where the game's is {}.", a_pointerSize, kGamePointerSize), a_path);
    }

    std::string failure_text(
        status_t a_error, const opened_t& a_file, std::string_view a_path, const Version& a_running, bool a_steam)
    {
        // Each status_t value has a case and there is no default, so a compiler that checks enum
        // switches can point out a value added later.
        switch (a_error) {
        case status_t::none:
            break;
        case status_t::short_file:
        case status_t::no_entries:  // as damaged as a file cut short: the same advice
            return short_file_text(a_path, a_running, a_steam);
        case status_t::unsupported_format:
            // The format sits beside the header in opened_t, since header_t has no field for it.
            return unsupported_format_text(a_file.format);
        case status_t::version_mismatch:
            // This names the version found in the file; a_running is used by the short-file text
            // alone.
            return version_mismatch_text(a_file.header.version);
        case status_t::unhandled_type:
            return std::string(kUnhandledTypeText);
        case status_t::zero_pointer_size:
            return std::string(kZeroPointerSizeText);
        case status_t::foreign_pointer_size:
            return pointer_size_text(a_file.header.pointerSize, a_path);
        }
        // Reached for none: an empty text means that there is no failure, which judged_t relies
        // on.
        return {};
    }
}
