# Shared settings for both configurations.

# spdlog and nlohmann-json are used header-only, fmt's compiled part is built once
# (thirdparty/fmt.cpp) instead of in every file that formats. Only their own folders are put on
# the include path (through links in the build tree), never /usr/include itself, so the cross
# build cannot pick up the host's system headers.
set(BREVANTH_XINCLUDE ${CMAKE_BINARY_DIR}/xinclude)
file(MAKE_DIRECTORY ${BREVANTH_XINCLUDE})
foreach(dir spdlog fmt nlohmann)
  if(NOT EXISTS ${BREVANTH_XINCLUDE}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${BREVANTH_XINCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(thirdparty INTERFACE)
target_include_directories(thirdparty SYSTEM INTERFACE ${BREVANTH_XINCLUDE})
# A fixed thousands separator keeps std::locale (and with it libstdc++'s facets) out of fmt.
target_compile_definitions(thirdparty INTERFACE SPDLOG_FMT_EXTERNAL FMT_STATIC_THOUSANDS_SEPARATOR=',')
add_library(fmt_compiled STATIC ${CMAKE_SOURCE_DIR}/thirdparty/fmt.cpp)
target_include_directories(fmt_compiled SYSTEM PRIVATE ${BREVANTH_XINCLUDE})
target_compile_definitions(fmt_compiled PRIVATE FMT_STATIC_THOUSANDS_SEPARATOR=',')
target_link_libraries(thirdparty INTERFACE fmt_compiled)

add_library(warnings INTERFACE)
target_compile_options(warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# Every warning of every compiler call in both trees is an error (this is the one place that says
# so; the fuzzers' own clang commands take BREVANTH_WERROR_FLAGS too): a build that prints a warning
# fails. -DBREVANTH_WERROR=OFF turns it off while working.
option(BREVANTH_WERROR "warnings are errors" ON)
set(BREVANTH_WERROR_FLAGS)
if(BREVANTH_WERROR)
  set(BREVANTH_WERROR_FLAGS -Werror)
endif()
add_compile_options(${BREVANTH_WERROR_FLAGS})

# The binaries name their sources relative to the trees (source locations in log lines and fatal
# boxes, debug information), so where they were built does not change their bytes. Ninja compiles
# in the build folder, which lies inside the source folder: its map comes last, which GCC tries first.
# So __FILE__ is no path to open: a test finds its data through BREVANTH_SOURCE_DIR.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)

if(NOT BREVANTH_WINDOWS)
  # The sanitizers of the native tests and of the portable code they test, in this one place.
  # -DBREVANTH_SANITIZE=thread gives a ThreadSanitizer build. A finding fails the test at once.
  set(BREVANTH_SANITIZE "address,undefined" CACHE STRING "sanitizers (-fsanitize=) of the native tests and the code under test")
  add_library(sanitizers INTERFACE)
  target_compile_options(sanitizers INTERFACE -fsanitize=${BREVANTH_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(sanitizers INTERFACE -fsanitize=${BREVANTH_SANITIZE})
endif()

if(BREVANTH_WINDOWS)
  # Everything a Windows binary needs beside the system DLLs is linked in.
  add_library(win_static_runtime INTERFACE)
  target_link_options(win_static_runtime INTERFACE -static -static-libgcc -static-libstdc++)
  target_compile_definitions(win_static_runtime INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00
                                                         SPDLOG_WCHAR_FILENAMES)
endif()

# brevanth_sources(<var> <dir>): the .cpp files below <dir>, picked up as they are added.
function(brevanth_sources var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.S)
  set(${var} ${found} PARENT_SCOPE)
endfunction()
