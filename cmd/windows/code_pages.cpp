#include "code_pages.h"

#include <atomic>
#include <cstdlib>

#include "windows_api.h"

namespace quenvale {
namespace {

std::atomic<UINT> savedInput{0};
std::atomic<UINT> savedOutput{0};

void restoreAtExit() { restoreCodePages(); }

}  // namespace

void useUtf8CodePages() noexcept {
    const UINT input = GetConsoleCP();
    const UINT output = GetConsoleOutputCP();
    if (input == 0 || output == 0) {
        return;  // no console
    }
    savedInput = input;
    savedOutput = output;
    SetConsoleCP(CP_UTF8);
    SetConsoleOutputCP(CP_UTF8);
    std::atexit(restoreAtExit);
}

void restoreCodePages() noexcept {
    if (const UINT input = savedInput.exchange(0); input != 0) SetConsoleCP(input);
    if (const UINT output = savedOutput.exchange(0); output != 0) SetConsoleOutputCP(output);
}

}  // namespace quenvale
