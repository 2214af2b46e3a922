#pragma once
// The texts of every way an address-library file can be wrong, as the loader's boxes and
// versionlib and brevanth-check show them.

#include "REL/AddressCheck.h"
#include "REL/Codec.h"
#include "REL/Version.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace REL::database
{
    // The fatal texts.
    inline constexpr std::string_view kOpenFailedText = "failed to open address library file";
    inline constexpr std::string_view kMapNameText = "Failed to generate memory map name.";
    inline constexpr std::string_view kCreateMappingText = "failed to create shared mapping";
    inline constexpr std::string_view kUnhandledTypeText = "unhandled type";
    inline constexpr std::string_view kZeroPointerSizeText =
        "Address library has a pointer size of 0 but holds a scaled entry; the file is damaged.";

    [[nodiscard]] std::string missing_file_text(std::string_view a_path);
    [[nodiscard]] std::string unsupported_format_text(std::uint32_t a_format);
    [[nodiscard]] std::string version_mismatch_text(const Version& a_readIn);
    [[nodiscard]] std::string short_file_text(std::string_view a_path, const Version& a_running, bool a_steam);
    [[nodiscard]] std::string unknown_id_text(std::uint64_t a_id);
    // An identifier whose offset lies outside where its kind belongs (see REL::address_fits).
    [[nodiscard]] std::string damaged_address_text(
        std::uint64_t a_id, std::uint64_t a_offset, AddressKind a_kind, std::string_view a_path);
    // A header whose pointer size is not kGamePointerSize.
    [[nodiscard]] std::string pointer_size_text(std::uint32_t a_pointerSize, std::string_view a_path);

    // The text shown for a_error met while reading a_file (open's result) at a_path, with the
    // running version and platform.
    [[nodiscard]] std::string failure_text(
        status_t a_error, const opened_t& a_file, std::string_view a_path, const Version& a_running, bool a_steam);
}
