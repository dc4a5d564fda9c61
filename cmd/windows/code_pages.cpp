/*
 * Switches the console to UTF-8 for the run, restores it, and picks the code page for piped text.
 * useUtf8CodePages saves both pages and registers restoreAtExit. startInput keeps the first input
 * page it sees, so pipedCodePage still has that page after the restore has cleared savedInput.
 */
#include "code_pages.h"

#include <array>
#include <atomic>
#include <cstdlib>

#include "windows_api.h"

namespace quenvale {
namespace {

std::atomic<UINT> savedInput{0};
std::atomic<UINT> savedOutput{0};
// Kept after the restore, unlike savedInput.
std::atomic<UINT> startInput{0};

void restoreAtExit() { restoreCodePages(); }

}  // namespace

void useUtf8CodePages() noexcept {
    const UINT input = GetConsoleCP();
    const UINT output = GetConsoleOutputCP();
    if (input == 0 || output == 0) {
        return;  // no console
    }
    savedInput = input;
    if (startInput == 0) startInput = input;
    savedOutput = output;
    SetConsoleCP(CP_UTF8);
    SetConsoleOutputCP(CP_UTF8);
    std::atexit(restoreAtExit);
}

void restoreCodePages() noexcept {
    // Exchanging with 0 makes the restore happen once: a later call, from atexit after the control
    // handler, finds 0 and sets nothing.
    if (const UINT input = savedInput.exchange(0); input != 0) SetConsoleCP(input);
    if (const UINT output = savedOutput.exchange(0); output != 0) SetConsoleOutputCP(output);
}

unsigned pipedCodePage() noexcept {
    if (const UINT start = startInput; start != 0) return start;
    if (const UINT now = GetConsoleCP(); now != 0) return now;
    std::array<wchar_t, 8> digits{};  // a NUL after the number
    GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, digits.data(), static_cast<int>(digits.size()));
    unsigned page = 0;
    // Stops at the first non-digit, the terminating NUL included; with no digits the result is 0
    // and GetACP is used.
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9') break;
        page = page * 10 + static_cast<unsigned>(c - L'0');
    }
    return page != 0 ? page : GetACP();
}

}  // namespace quenvale
