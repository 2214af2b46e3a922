#pragma once
// The versionlib command: reads, dumps, looks up and writes address-library files for mod authors.

#include <iosfwd>
#include <span>
#include <string_view>

namespace REL::versionlib
{
    inline constexpr std::string_view kUsage =
        "usage: versionlib info FILE | dump FILE | lookup FILE ID... | "
        "encode IN.csv OUT.bin --version A.B.C.D [--name TEXT] [--pointer-size N] [--any-pointer-size]";

    // a_args follow the program name. Exit codes: 0 done, 1 a bad or unreadable file or an absent
    // identifier, 2 bad usage (the argument and why, then the usage line). Nothing escapes as an
    // exception.
    [[nodiscard]] int run(std::span<const std::string_view> a_args, std::ostream& a_out, std::ostream& a_err) noexcept;
}
