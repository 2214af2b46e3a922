/*
 * Copies the text into a string before showing it, because a string_view need not end in the zero
 * MessageBoxA reads up to.
 */
#include "ErrorExit.h"

#include <windows.h>

#include <cstdlib>

void ShowMessage(std::string_view a_message)
{
    const std::string text{ a_message };
    const std::string caption = ErrorCaption();
    ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), 0);
}

void ShowErrorAndExit(std::string_view a_message)
{
    ShowMessage(a_message);
    std::exit(0);
}
