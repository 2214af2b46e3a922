/*
 * Runs a polling thread that handles message boxes while the thread that opened them is blocked
 * inside MessageBoxW. Each pass collects the visible dialogs, then records and answers them one at
 * a time. The thread starts in the constructor and is joined in the destructor, so the observer
 * and the world must outlive the watcher.
 */
#include "BoxWatcher.h"

#include "Observer.h"
#include "Win32Text.h"
#include "World.h"

#include <windows.h>

#include <string>
#include <vector>

namespace sim
{
    namespace
    {
        // The static control that holds a message box's text.
        constexpr int kBoxTextID = 0xFFFF;

        std::wstring WindowText(HWND a_window)
        {
            // The extra element is for the terminating null: a 5-character caption gets 6, and
            // GetWindowTextW returns 5, to which the text is then cut.
            std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(a_window)) + 1, L'\0');
            text.resize(
                static_cast<std::size_t>(::GetWindowTextW(a_window, text.data(), static_cast<int>(text.size()))));
            return text;
        }

        BOOL CALLBACK CollectBox(HWND a_window, LPARAM a_boxes)
        {
            DWORD process = 0;
            ::GetWindowThreadProcessId(a_window, &process);
            wchar_t className[16]{};
            ::GetClassNameW(a_window, className, 16);
            // A longer class name arrives cut to 15 characters, so it can't match the 6-character
            // dialog class.
            if (process == ::GetCurrentProcessId() && std::wstring_view(className) == L"#32770" &&
                ::IsWindowVisible(a_window)) {
                reinterpret_cast<std::vector<HWND>*>(a_boxes)->push_back(a_window);
            }
            return TRUE;
        }
    }

    BoxWatcher::BoxWatcher(Observer& a_observer, const World& a_world, bool a_yes) :
        _observer(a_observer), _world(a_world), _yes(a_yes), _thread([this] { Run(); })
    {}

    BoxWatcher::~BoxWatcher()
    {
        _stop = true;
        _thread.join();
    }

    void BoxWatcher::Run()
    {
        while (!_stop) {
            std::vector<HWND> boxes;
            ::EnumWindows(&CollectBox, reinterpret_cast<LPARAM>(&boxes));
            for (HWND box : boxes) {
                HWND textControl = ::GetDlgItem(box, kBoxTextID);
                _observer.Write("box",
                    {
                        { "caption", Narrow(WindowText(box)) },
                        { "text", textControl != nullptr ? Narrow(WindowText(textControl)) : std::string{} },
                        { "outstanding", _world.Outstanding() },
                        { "faults", _world.Faults() },
                        { "pending", _world.CallLog() },
                    });
                const bool yesNo = ::GetDlgItem(box, IDYES) != nullptr;
                ::PostMessageW(box, WM_COMMAND, yesNo ? (_yes ? IDYES : IDNO) : IDOK, 0);
                // Waits about 2 seconds at most (400 times 5 ms) for the box to close, as the next
                // pass would otherwise record it again.
                for (int i = 0; i < 400 && ::IsWindow(box); ++i) {
                    ::Sleep(5);
                }
            }
            ::Sleep(5);
        }
    }
}
