#include "arguments.h"

#include <cstring>
#include <cwchar>

#include "hardening.h"
#include "utf16.h"
#include "windows_api.h"

// After <windows.h>.
#include <shellapi.h>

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

void wipeWide(wchar_t* text) noexcept { SecureZeroMemory(text, std::wcslen(text) * sizeof *text); }

}  // namespace

// The narrow argv is in the ANSI code page, where a Chinese argument
// becomes question marks: the arguments come from the wide command line.
bool takeTwoArguments(int argc, char** argv, Secret& first, Secret& second) {
    wchar_t* line = GetCommandLineW();
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(line, &count);
    if (wide == nullptr) {
        return false;
    }
    const bool two = count == 3;
    if (two) {
        appendUtf8(wide[1], first);
        appendUtf8(wide[2], second);
    }
    for (int i = 0; i < count; ++i) wipeWide(wide[i]);
    LocalFree(wide);
    if (two) {
        // Every copy of the command line that the process holds.
        wipeWide(line);
        char* narrow = GetCommandLineA();
        SecureZeroMemory(narrow, std::strlen(narrow));
        if (argc == 3) scrubArguments({argv + 1, 2});
    }
    return two;
}

}  // namespace quenvale
