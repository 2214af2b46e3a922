// brevanth-check's Windows shell: wide arguments (a path outside the ANSI code page stays whole),
// a UTF-8 console, the plugin's own log folder, and what only Windows tells of files and folders.

#include "Command.h"
#include "ConsoleClose.h"

#include "SFSE/Logger.h"
#include "SFSE/Unicode.h"

#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

namespace
{
    // How long after its last write the file's record last changed; none when the file cannot be
    // opened or asked. A difference of 30,000,000 units becomes 3,000,000,000 ns, three seconds.
    std::optional<std::chrono::nanoseconds> changed_after_write(const std::filesystem::path& a_path)
    {
        // Asks for attributes only and shares everything, so that a program still holding the file
        // open is not in the way.
        const HANDLE file = ::CreateFileW(a_path.c_str(), FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return std::nullopt;
        }
        FILE_BASIC_INFO info{};
        const bool read = ::GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof(info)) != 0;
        ::CloseHandle(file);
        // Both in units of 100 ns.
        return read
            ? std::optional(std::chrono::nanoseconds((info.ChangeTime.QuadPart - info.LastWriteTime.QuadPart) * 100))
            : std::nullopt;
    }

    // "Controlled folder access": on (1) it keeps unknown programs from writing there, the game's
    // log included; audit mode (2) only records.
    bool documents_protected()
    {
        // The setting may come from the machine's own configuration or from a policy; a 1 in
        // either is enough.
        constexpr const wchar_t* keys[] = {
            L"SOFTWARE\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access",
            L"SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder "
            L"Access",
        };
        for (const auto* key : keys) {
            DWORD value = 0;
            // Set anew for each key, because the call overwrites it with the size it found.
            DWORD size = sizeof(value);
            // A missing key or a value of another type fails here and counts as off.
            if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, L"EnableControlledFolderAccess", RRF_RT_REG_DWORD, nullptr,
                    &value, &size) == ERROR_SUCCESS &&
                value == 1) {
                return true;
            }
        }
        return false;
    }

    // By the folder's permissions: its read-only attribute keeps nothing out. Unknown counts as may.
    bool may_add_files(const std::filesystem::path& a_folder)
    {
        // AccessCheck needs the owner and group in the descriptor besides the access list.
        constexpr SECURITY_INFORMATION parts =
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
        // The first call has no buffer and serves only to learn the size; it stays 0 when the
        // folder cannot be asked.
        DWORD size = 0;
        ::GetFileSecurityW(a_folder.c_str(), parts, nullptr, 0, &size);
        std::vector<BYTE> descriptor(size);
        HANDLE process = nullptr;
        if (size == 0 || !::GetFileSecurityW(a_folder.c_str(), parts, descriptor.data(), size, &size) ||
            !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process)) {
            return true;
        }
        HANDLE token = nullptr;
        // AccessCheck takes an impersonation token, and a process has a primary one, so a
        // duplicate is made.
        const bool duplicated = ::DuplicateToken(process, SecurityImpersonation, &token) != 0;
        ::CloseHandle(process);
        if (!duplicated) {
            return true;
        }
        GENERIC_MAPPING mapping{ FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS };
        PRIVILEGE_SET privileges{};
        DWORD privilegesSize = sizeof(privileges);
        DWORD granted = 0;
        BOOL allowed = FALSE;
        // FILE_ADD_FILE is a specific right, as the desired access must be: generic rights would
        // have to be mapped first.
        const bool checked = ::AccessCheck(descriptor.data(), token, FILE_ADD_FILE, &mapping, &privileges,
                                 &privilegesSize, &granted, &allowed) != 0;
        ::CloseHandle(token);
        // The return value tells whether the check ran, allowed what it found; a check that failed
        // counts as may.
        return !checked || allowed;
    }

    check::LogsFolder logs_folder(const std::filesystem::path& a_folder)
    {
        // Permissions are asked first, so a folder that refuses new files is reported as read_only
        // even when protection is on as well.
        if (!may_add_files(a_folder)) {
            return check::LogsFolder::read_only;
        }
        return documents_protected() ? check::LogsFolder::documents_protected : check::LogsFolder::writable;
    }

    // A character fits with a byte of its own: no best fit, no default character.
    check::CodePage ansi_code_page()
    {
        const UINT ansi = ::GetACP();
        // ansi is captured by value, since the function object outlives this call.
        return { ansi, [ansi](char32_t a_char) {
                    // UTF-8 has bytes for every character, and the conversion below would fail for
                    // it: that code page accepts neither the flag nor the usedDefault pointer.
                    if (ansi == CP_UTF8) {
                        return true;
                    }
                    wchar_t wide[2];
                    int length = 1;
                    // Beyond 0xFFFF a character takes two UTF-16 units: U+1F600 leaves 0xF600,
                    // which gives 0xD83D and 0xDE00.
                    if (a_char > 0xFFFF) {
                        const auto rest = a_char - 0x10000;
                        wide[0] = static_cast<wchar_t>(0xD800 + (rest >> 10));
                        wide[1] = static_cast<wchar_t>(0xDC00 + (rest & 0x3FF));
                        length = 2;
                    } else {
                        wide[0] = static_cast<wchar_t>(a_char);
                    }
                    char bytes[8];
                    BOOL usedDefault = FALSE;
                    // Without the flag a look-alike could be substituted and the character would
                    // seem to fit.
                    const int written = ::WideCharToMultiByte(
                        CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, bytes, sizeof(bytes), nullptr, &usedDefault);
                    return written > 0 && !usedDefault;
                } };
    }
}

int wmain(int a_argc, wchar_t** a_argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < a_argc; ++i) {
        // An argument that cannot be converted becomes an empty one, so those after it keep their
        // places.
        args.push_back(SFSE::detail::utf16_to_utf8(a_argv[i]).value_or(std::string{}));
    }
    // The console may be shared with the shell that started the program, so its code page is kept
    // and put back at the end.
    const UINT codePage = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(CP_UTF8);
    const int status = check::run_command(
        args, { SFSE::log::log_directory(), std::nullopt, ansi_code_page(), { &changed_after_write, &logs_folder } });

    DWORD processes[2];
    // Two slots are enough: the call returns the full count even when the array is too small, and
    // 1 means that no other process shares this console.
    const DWORD count = ::GetConsoleProcessList(processes, 2);
    DWORD mode = 0;
    // The call succeeds only on a console handle, so piped or redirected input gives false.
    const bool inputIsConsole = ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    // Waits before the code page is restored, so the prompt still goes out as UTF-8.
    if (check::wait_before_closing(count, inputIsConsole)) {
        std::cout << "\n" << check::kPressEnter << std::flush;
        std::string line;
        std::getline(std::cin, line);
    }
    // 0 means the earlier query failed and there is nothing to put back.
    if (codePage != 0) {
        ::SetConsoleOutputCP(codePage);
    }
    return status;
}
