/*
 * Writes standard output as UTF-8. standardOutput sets the console's code pages to UTF-8 first,
 * then builds a StandardOutput, which decides once, at construction, whether the handle is a
 * console. For a console, bytes are decoded one at a time through a decoder kept across calls,
 * gathered into chunks of UTF-16 and written with WriteConsoleW. Any other handle gets the raw
 * bytes. The string_view overload copies text into byte chunks and takes the byte path.
 */
#include <array>
#include <cstddef>

#include "code_pages.h"
#include "quenvale/wipe.h"
#include "standard_output.h"
#include "utf16.h"
#include "windows_api.h"

namespace quenvale {
namespace {

// Standard output. A console is written with WriteConsoleW, the UTF-8
// converted to UTF-16 (a sequence cut between two writes waits for its
// rest); anything else gets the bytes as they are, line feeds included,
// through WriteFile. A failed write is dropped.
class StandardOutput final : public ByteSink {
public:
    StandardOutput() noexcept : handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        DWORD mode = 0;
        // NUL is a character device with no console mode, so it takes the file path.
        console_ = GetFileType(handle_) == FILE_TYPE_CHAR && GetConsoleMode(handle_, &mode) != 0;
    }
    ~StandardOutput() override {
        Utf8Decoder::Out out{};
        // Sends whatever the decoder still holds from a sequence that the last write cut short.
        writeUnits(out.data(), decoder_.finish(out));
    }
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    void write(std::span<const std::uint8_t> bytes) override {
        if (!console_) {
            writeFile(bytes.data(), bytes.size());
            return;
        }
        // The room past chunk holds the units that one byte can add before the flush check runs.
        std::array<char16_t, chunk + 2> units{};
        std::size_t n = 0;
        for (std::uint8_t b : bytes) {
            Utf8Decoder::Out out{};
            for (std::size_t i = 0, k = decoder_.put(b, out); i < k; ++i) units[n++] = out[i];
            if (n >= chunk) {
                writeUnits(units.data(), n);
                n = 0;
            }
        }
        writeUnits(units.data(), n);
        wipe(std::as_writable_bytes(std::span(units)));
    }

    void write(std::string_view text) override {
        std::array<std::uint8_t, chunk> bytes{};
        while (!text.empty()) {
            const std::size_t n = text.size() < chunk ? text.size() : chunk;
            for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
            write(std::span(bytes).first(n));
            text.remove_prefix(n);
        }
    }

private:
    static constexpr std::size_t chunk = 512;

    void writeFile(const std::uint8_t* data, std::size_t size) noexcept {
        while (size > 0) {
            DWORD written = 0;
            // WriteFile takes a DWORD count, so each call gets at most 65536 bytes, and a partial
            // write carries on from where it stopped.
            const DWORD n = size > 65536 ? 65536 : static_cast<DWORD>(size);
            if (!WriteFile(handle_, data, n, &written, nullptr) || written == 0) return;
            data += written;
            size -= written;
        }
    }

    void writeUnits(const char16_t* data, std::size_t size) noexcept {
        std::array<wchar_t, chunk + 2> wide{};
        for (std::size_t i = 0; i < size; ++i) wide[i] = static_cast<wchar_t>(data[i]);
        const wchar_t* p = wide.data();
        while (size > 0) {
            DWORD written = 0;
            // A failure, or a write of zero units, drops the rest instead of looping.
            if (!WriteConsoleW(handle_, p, static_cast<DWORD>(size), &written, nullptr) || written == 0) break;
            p += written;
            size -= written;
        }
        wipe(std::as_writable_bytes(std::span(wide)));
    }

    HANDLE handle_;
    bool console_ = false;
    Utf8Decoder decoder_;
};

}  // namespace

std::unique_ptr<ByteSink> standardOutput() {
    useUtf8CodePages();
    return std::make_unique<StandardOutput>();
}

bool standardOutputIsTerminal() noexcept {
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace quenvale
