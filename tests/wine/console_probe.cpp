// Runs a program in this console and shows the console's input mode and
// code pages before and after it, so that a test can see that the program
// gave them back:
//   console_probe [/mode HEX] PROGRAM [ARGS...]
// sets the input mode to HEX if asked, prints "before mode=%x in=%u out=%u",
// runs PROGRAM, then the same line with "after".

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void show(const char* when) {
    DWORD mode = 0;
    GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%s mode=%lx in=%u out=%u\n", when,
                                static_cast<unsigned long>(mode), GetConsoleCP(), GetConsoleOutputCP());
    DWORD written = 0;
    WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
}

// The console sends Ctrl-C to every process in it; the program under test
// decides what it does, not the probe.
BOOL WINAPI ignoreInterrupt(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

int main() {
    SetConsoleCtrlHandler(ignoreInterrupt, TRUE);
    // The command line after this program's own name, passed on unchanged.
    std::wstring command = GetCommandLineW();
    const bool quoted = !command.empty() && command[0] == L'"';
    const std::size_t end = quoted ? command.find(L'"', 1) : command.find(L' ');
    command = end == std::wstring::npos ? L"" : command.substr(end + 1);
    while (!command.empty() && command[0] == L' ') command.erase(0, 1);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (command.rfind(L"/mode ", 0) == 0) {
        std::size_t used = 0;
        const unsigned long mode = std::stoul(command.substr(6), &used, 16);
        SetConsoleMode(input, static_cast<DWORD>(mode));
        command.erase(0, 6 + used + 1);
    }

    show("before");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    show("after");
    return static_cast<int>(status);
}
