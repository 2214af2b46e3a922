// versionlib: the address-library command for mod authors.

#include "VersionTool.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int a_argc, char** a_argv)
{
    const std::vector<std::string_view> args(a_argv + 1, a_argv + a_argc);
    return REL::versionlib::run(args, std::cout, std::cerr);
}
