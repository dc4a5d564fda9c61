// Starts a program and reads its command line from outside, as another
// process (Task Manager, Process Explorer, wmic) reads it, while the program
// waits for its first answer:
//   command_line_probe PROGRAM [ARGS...]
// Its standard input is a pipe that stays open until its output has shown
// "password):" (the master password's prompt); then the probe prints the
// command line, read from the program's process parameters, as UTF-8 on a
// line of its own, closes the pipe, and exits with the program's status.

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

#include <string>

namespace {

void writeOut(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string utf8(const std::wstring& wide) {
    std::string text(wide.size() * 4, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                                      static_cast<int>(text.size()), nullptr, nullptr);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

// The command line in the process parameters that its PEB points to.
std::wstring commandLineOf(HANDLE process) {
    PROCESS_BASIC_INFORMATION basic{};
    ULONG size = 0;
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &size) != 0) {
        return L"(no basic information)";
    }
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr)) {
        return L"(unreadable)";
    }
    std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!ReadProcessMemory(process, parameters.CommandLine.Buffer, line.data(), parameters.CommandLine.Length,
                           nullptr)) {
        return L"(unreadable)";
    }
    return line;
}

}  // namespace

int main() {
    // The command line after this program's own name, passed on unchanged.
    std::wstring command = GetCommandLineW();
    const bool quoted = !command.empty() && command[0] == L'"';
    const std::size_t end = quoted ? command.find(L'"', 1) : command.find(L' ');
    command = end == std::wstring::npos ? L"" : command.substr(end + 1);
    command.erase(0, command.find_first_not_of(L' '));

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0)) return 2;
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
        return 3;
    }
    CloseHandle(inRead);
    CloseHandle(outWrite);

    std::string shown;
    char buffer[512];
    DWORD got = 0;
    while (shown.find("password):") == std::string::npos &&
           ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        shown.append(buffer, got);
    }
    writeOut(utf8(commandLineOf(child.hProcess)) + "\n");

    CloseHandle(inWrite);
    while (ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    return static_cast<int>(status);
}
