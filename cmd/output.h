#pragma once

// Where the program's text goes. The console writes it through at once,
// unbuffered (standard_output.h); tests and fuzzers collect the bytes instead.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quenvale {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    virtual void write(std::string_view text) = 0;
};

// Keeps everything written, for tests and fuzzers.
class StringSink final : public ByteSink {
public:
    void write(std::span<const std::uint8_t> bytes) override;
    void write(std::string_view text) override;
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

}  // namespace quenvale
