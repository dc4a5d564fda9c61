// Reads or sets the Windows clipboard from a process of its own, so that a
// test sees what another program left there:
//   clipboard_probe read         prints "text=" and the Unicode text as
//                                UTF-8 (or "no text"), then one line per
//                                named format: "NAME size=N first=DWORD"
//   clipboard_probe write TEXT   puts ASCII TEXT there

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Writes the bytes to the standard output handle directly, with no stdio buffer in between, so
// nothing waits for a flush at exit.
void print(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Another process may be holding the clipboard: this tries 100 times, 20 ms apart, so it gives up
// after about two seconds, and the callers then return 2.
bool open() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (OpenClipboard(nullptr)) return true;
        Sleep(20);
    }
    return false;
}

int read() {
    if (!open()) return 2;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        const auto* wide = static_cast<const wchar_t*>(GlobalLock(data));
        // Called with no buffer, this returns the size needed, counting the terminating null
        // because the length is -1; it returns 0 on failure, so the string below keeps at least
        // one byte.
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
        GlobalUnlock(data);
        // The converted count includes the null, so this cuts the string there and no trailing
        // null byte gets printed.
        utf8.resize(std::strlen(utf8.c_str()));
        print("text=" + utf8 + "\n");
    } else {
        print("no text\n");
    }
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        char name[256] = {};
        // Predefined formats such as CF_UNICODETEXT have no registered name, so only registered
        // formats get a line.
        if (GetClipboardFormatNameA(format, name, sizeof name) <= 0) continue;
        std::string line = std::string(name);
        if (HANDLE data = GetClipboardData(format)) {
            const SIZE_T size = GlobalSize(data);
            // 0xffffffff stays when the data is shorter than four bytes and its first DWORD is not
            // read.
            DWORD first = 0xffffffff;
            if (size >= sizeof first) std::memcpy(&first, GlobalLock(data), sizeof first), GlobalUnlock(data);
            char numbers[64];
            std::snprintf(numbers, sizeof numbers, " size=%u first=%lu", static_cast<unsigned>(size),
                          static_cast<unsigned long>(first));
            line += numbers;
        }
        print(line + "\n");
    }
    CloseClipboard();
    return 0;
}

int write(const char* text) {
    if (!open()) return 2;
    EmptyClipboard();
    // The count includes the terminating null so it is copied too; each byte is widened as it is,
    // so only ASCII keeps its characters.
    const std::size_t n = std::strlen(text) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n * sizeof(wchar_t));
    auto* wide = static_cast<wchar_t*>(GlobalLock(block));
    for (std::size_t i = 0; i < n; ++i) wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    GlobalUnlock(block);
    // Once this call succeeds, the clipboard owns the block, so it is not freed here.
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    return 0;
}

}  // namespace

// Exit status: 1 for unrecognized arguments, 2 when the clipboard cannot be opened, 0 otherwise.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "read") == 0) return read();
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) return write(argv[2]);
    return 1;
}
