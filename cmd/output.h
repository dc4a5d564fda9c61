#pragma once

// Where the program's text goes. The console writes straight to a file
// descriptor, unbuffered; tests and fuzzers collect the bytes instead.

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

// Writes each call through at once with write(2), retrying short writes and
// interruptions. A failed write is dropped: the run goes on.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) noexcept : fd_(fd) {}
    void write(std::span<const std::uint8_t> bytes) override;
    void write(std::string_view text) override;

private:
    int fd_;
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
