#include "arguments.h"

#include <cwchar>

#include "argument_scrub.h"
#include "command_line_scrub.h"
#include "utf16.h"
#include "vector_registers.h"
#include "windows_api.h"

// After <windows.h>.
#include <corecrt_startup.h>  // _acmdln, _wcmdln
#include <shellapi.h>
#include <stdlib.h>  // __wargv

namespace quenvale {
namespace {

void appendUtf8(const wchar_t* wide, Secret& into) {
    into.clear();
    Utf16Decoder decoder;
    Utf16Decoder::Out out{};
    for (; *wide != 0; ++wide) {
        into.append(std::span(out).first(decoder.put(static_cast<char16_t>(*wide), out)));
    }
    into.append(std::span(out).first(decoder.finish(out)));
    wipe(out);
}

void wipeWide(wchar_t* text) noexcept { wipe(std::as_writable_bytes(std::span(text, std::wcslen(text)))); }

}  // namespace

// The narrow argv is in the ANSI code page, where a Chinese argument
// becomes question marks: the arguments come from the wide command line.
std::vector<Secret> takeArguments(int argc, char** argv) {
    wchar_t* line = GetCommandLineW();
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(line, &count);
    std::vector<Secret> arguments;
    if (wide != nullptr) {
        arguments.resize(count > 1 ? static_cast<std::size_t>(count - 1) : 0);
        for (int i = 1; i < count; ++i) {
            appendUtf8(wide[i], arguments[static_cast<std::size_t>(i - 1)]);
        }
        for (int i = 0; i < count; ++i) wipeWide(wide[i]);
        LocalFree(wide);
    }
    // Every copy of the command line that the process can reach, whatever
    // the count: the system's (GetCommandLineW's is the one that other
    // processes read), the C runtime's, and the runtime's argument vectors.
    scrubCommandLine(line);
    scrubCommandLine(GetCommandLineA());
    if (_wcmdln != nullptr && _wcmdln != line) scrubCommandLine(_wcmdln);
    if (_acmdln != nullptr && _acmdln != GetCommandLineA()) scrubCommandLine(_acmdln);
    if (argc > 1) scrubArguments({argv + 1, static_cast<std::size_t>(argc - 1)});
    if (__wargv != nullptr) {
        for (int i = 1; i < argc && __wargv[i] != nullptr; ++i) wipeWide(__wargv[i]);
    }
    clearVectorRegisters();
    return arguments;
}

}  // namespace quenvale
