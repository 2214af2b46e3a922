// A scratch folder for the tests of tools that read a tree of files, removed at the end of the test.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

struct ScratchTree
{
    std::filesystem::path root = std::filesystem::temp_directory_path() /
        ("brevanth-check-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));

    ScratchTree() { std::filesystem::create_directories(root); }
    ~ScratchTree()
    {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    // a_relative (or an absolute path below root) holding a_text, its folders made.
    std::filesystem::path file(const std::filesystem::path& a_relative, std::string_view a_text = "x") const
    {
        const auto path = root / a_relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << a_text;
        return path;
    }

    // A file of a_size bytes that holds none: it costs no disk.
    std::filesystem::path sparse(const std::filesystem::path& a_relative, std::uintmax_t a_size) const
    {
        const auto path = file(a_relative, "");
        std::filesystem::resize_file(path, a_size);
        return path;
    }
};
