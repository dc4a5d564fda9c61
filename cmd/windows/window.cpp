#include "window.h"

#include <array>
#include <string_view>

#include "terminal.h"
#include "terminal_handle.h"
#include "windows_api.h"

namespace quenvale {
namespace {

constexpr std::string_view closeNotice = "按回车键关闭窗口(press Enter to close the window)";

// Whether the console was created for this process: it is the only one
// attached. A console shared with cmd or PowerShell stays open after the run.
bool consoleIsOwn() noexcept {
    std::array<DWORD, 2> processes{};
    return GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1;
}

// Reads up to Enter; false when the console fails first.
bool waitForEnter(HANDLE input) noexcept {
    std::array<wchar_t, 64> units{};
    bool entered = false;
    for (int reads = 0; reads < 64 && !entered; ++reads) {
        DWORD n = 0;
        if (!ReadConsoleW(input, units.data(), static_cast<DWORD>(units.size()), &n, nullptr)) break;
        for (DWORD i = 0; i < n; ++i) entered = entered || units[i] == L'\r' || units[i] == L'\n';
    }
    wipe(std::as_writable_bytes(std::span(units)));
    return entered;
}

// Whether row `row` of the screen starts with `password` followed by blanks
// only: then it is the password's line, and nothing else is lost with it.
bool rowShows(HANDLE screen, SHORT row, SHORT width, const Secret& password) noexcept {
    std::array<wchar_t, 512> shown{};
    const DWORD length = width > 0 && static_cast<std::size_t>(width) < shown.size() ? static_cast<DWORD>(width)
                                                                                    : static_cast<DWORD>(shown.size());
    DWORD read = 0;
    bool same = ReadConsoleOutputCharacterW(screen, shown.data(), length, COORD{0, row}, &read) != 0 &&
                read >= password.size();
    for (std::size_t i = 0; same && i < read; ++i) {
        same = i < password.size() ? shown[i] == static_cast<wchar_t>(password.bytes()[i]) : shown[i] == L' ';
    }
    wipe(std::as_writable_bytes(std::span(shown)));
    return same;
}

}  // namespace

void holdOwnWindow(ByteSource& in, ByteSink& out, const Secret& password) noexcept {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
    TerminalSession* terminal = in.terminal();
    DWORD mode = 0;
    if (terminal == nullptr || !consoleIsOwn() || !GetConsoleMode(input, &mode) || !GetConsoleMode(screen, &mode)) {
        return;
    }
    // The password is on the line above the cursor, wherever the screen
    // scrolled to while it was written.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const bool located = GetConsoleScreenBufferInfo(screen, &info) != 0 && info.dwCursorPosition.Y > 0;
    const SHORT row = static_cast<SHORT>(info.dwCursorPosition.Y - 1);

    bool entered = false;
    if (terminal->take(out) == Lending::Lent) {
        if (terminal->beginRead(TerminalMode::NoEcho, closeNotice) == Lending::Lent) {
            entered = waitForEnter(input);
            terminal->endRead(true);
        }
        terminal->end();
    }
    if (entered && located && rowShows(screen, row, info.dwSize.X, password)) {
        DWORD written = 0;
        FillConsoleOutputCharacterW(screen, L' ', static_cast<DWORD>(info.dwSize.X), COORD{0, row}, &written);
    }
}

}  // namespace quenvale
