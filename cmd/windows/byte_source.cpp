#include <array>
#include <cstddef>

#include "code_pages.h"
#include "piped_text.h"
#include "quenvale/secret.h"
#include "standard_input.h"
#include "terminal.h"
#include "terminal_handle.h"
#include "utf16.h"
#include "windows_api.h"

namespace quenvale {
namespace {

// Anything but a console (a pipe, a file, NUL), read with ReadFile one
// byte per call.
class FileInput final : public ByteSource {
public:
    explicit FileInput(HANDLE handle) noexcept : handle_(handle) {}

protected:
    Input readByte(std::uint8_t& byte) override {
        DWORD n = 0;
        // A closed pipe, or standard input closed altogether, fails: the end
        // of input.
        return ReadFile(handle_, &byte, 1, &n, nullptr) != 0 && n == 1 ? Input::Byte : Input::End;
    }

private:
    HANDLE handle_;
};

// A console. Each ReadConsoleW gives what was typed (in raw mode a burst of
// keys at once) as UTF-16; it is converted to UTF-8 and queued, so that the
// readers still take one byte per call.
class ConsoleInput final : public ByteSource {
public:
    explicit ConsoleInput(HANDLE handle) noexcept : handle_{handle}, session_(handle_) {}
    ~ConsoleInput() override { wipe(queue_); }
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    TerminalSession* terminal() noexcept override { return &session_; }

protected:
    Input readByte(std::uint8_t& byte) override {
        if (head_ == tail_ && !fill()) {
            return Input::End;
        }
        byte = queue_[head_];
        queue_[head_++] = 0;
        return Input::Byte;
    }

private:
    HANDLE input() const noexcept { return static_cast<HANDLE>(handle_.console); }

    void push(std::span<const std::uint8_t> bytes) noexcept {
        for (std::uint8_t b : bytes) queue_[tail_++] = b;
    }

    // One console read into the empty queue. False at the end of input: a
    // failed read, or a line that begins with Ctrl-Z, which is how a
    // console's line editing says end of input.
    bool fill() noexcept {
        head_ = tail_ = 0;
        std::array<wchar_t, readUnits> units{};
        // A read interrupted without a key (a control event) gives no
        // units; a console that is gone fails.
        for (int tries = 0; tries < 16 && tail_ == 0; ++tries) {
            DWORD n = 0;
            if (!ReadConsoleW(input(), units.data(), readUnits, &n, nullptr)) {
                break;
            }
            DWORD mode = 0;
            if (n > 0 && units[0] == 26 && GetConsoleMode(input(), &mode) != 0 &&
                (mode & ENABLE_LINE_INPUT) != 0) {
                break;
            }
            Utf16Decoder::Out out{};
            for (DWORD i = 0; i < n; ++i) {
                push(std::span(out).first(decoder_.put(static_cast<char16_t>(units[i]), out)));
            }
            wipe(out);
        }
        wipe(std::as_writable_bytes(std::span(units)));
        return tail_ > 0;
    }

    static constexpr DWORD readUnits = 256;
    TerminalHandle handle_;
    TerminalSession session_;
    // A high surrogate at the end of one read is completed by the next.
    Utf16Decoder decoder_;
    // Each unit gives 3 UTF-8 bytes at most, a held surrogate 3 more.
    std::array<std::uint8_t, readUnits * 3 + 3> queue_{};
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> standardInput() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // NUL is a character device too, but it has no console mode.
    if (GetFileType(input) == FILE_TYPE_CHAR && GetConsoleMode(input, &mode) != 0) {
        return std::make_unique<ConsoleInput>(input);
    }
    return std::make_unique<PipedText>(std::make_unique<FileInput>(input), pipedCodePage());
}

}  // namespace quenvale
