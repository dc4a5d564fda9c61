#pragma once

// The one source of input bytes that every reader shares. Bytes are taken
// one at a time and never read ahead, so what one reader leaves unconsumed
// is the first thing the next one sees.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quenvale {

struct TerminalHandle;

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Takes the next byte. False at the end of input, and on a read error,
    // which is treated as the end.
    bool next(std::uint8_t& byte);

    // Makes the next call to next() skip one line feed if that is what comes
    // first. Used after a line that ended on a carriage return, so that a
    // CR LF line end counts once. Reads nothing by itself.
    void skipLineFeedOnce() noexcept { skipLineFeed_ = true; }

    // The terminal that the bytes come from, or null when they do not come
    // from a terminal.
    virtual const TerminalHandle* terminal() const noexcept { return nullptr; }

    // Counts the times that input typed but not yet read was thrown away (a
    // stop or a signal at a terminal). A reader that sees it change in the
    // middle of a line reads that line anew.
    virtual std::uint32_t discards() const noexcept { return 0; }

protected:
    virtual bool readByte(std::uint8_t& byte) = 0;

private:
    bool skipLineFeed_ = false;
};

// Bytes from memory, for tests and fuzzers.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
    std::size_t consumed() const noexcept { return pos_; }

protected:
    bool readByte(std::uint8_t& byte) override;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace quenvale
