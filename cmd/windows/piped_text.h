#pragma once

// Standard input from a pipe or a file on Windows is text that another
// program wrote: `echo` in cmd writes the console's code page, PowerShell
// and Notepad write UTF-16 or UTF-8 with a byte order mark. The readers take
// UTF-8, as from the console, so that the same text gives the same password
// however it arrives.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "byte_source.h"
#include "utf16.h"

namespace quenvale {

/*
 * The bytes of `raw` as UTF-8 text, one byte per call.
 *
 * A leading UTF-8 byte order mark (EF BB BF) is dropped. A leading UTF-16LE
 * one (FF FE) makes the whole stream UTF-16LE, decoded one unit at a time
 * (an odd last byte and unpaired surrogates give U+FFFD). Otherwise the
 * stream is taken a line at a time, through its line feed: a line that is
 * valid UTF-8 passes unchanged, any other is decoded from `codePage` (the
 * bytes pass unchanged when that is UTF-8 itself or unknown).
 *
 * Reads from `raw` no further than the line feed of the line that the next
 * byte belongs to, and never past it; an overlong line is judged in parts
 * of `linePart` bytes.
 */
class PipedText final : public ByteSource {
public:
    static constexpr std::size_t linePart = 4096;

    PipedText(std::unique_ptr<ByteSource> raw, unsigned codePage) noexcept;
    ~PipedText() override;
    PipedText(const PipedText&) = delete;
    PipedText& operator=(const PipedText&) = delete;

protected:
    Input readByte(std::uint8_t& byte) override;

private:
    enum class Form { Unknown, Lines, Utf16 };

    bool fill();
    bool fillUtf16();
    bool fillLine();
    void queue(std::span<const std::uint8_t> bytes) noexcept;

    std::unique_ptr<ByteSource> raw_;
    unsigned codePage_;
    Form form_ = Form::Unknown;
    bool ended_ = false;
    Utf16Decoder decoder_;
    // The line, or the part of it, that is being read.
    std::array<std::uint8_t, linePart> line_{};
    std::size_t held_ = 0;  // bytes of line_ carried into the next part
    // Its UTF-8: each byte of a code page gives one unit at most, three
    // bytes at most; a held surrogate three more.
    std::array<std::uint8_t, linePart * 3 + 6> queue_{};
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

}  // namespace quenvale
