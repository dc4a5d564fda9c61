#pragma once

// The one source of input bytes that every reader shares. Bytes are taken
// one at a time and never read ahead, so what one reader leaves unconsumed
// is the first thing the next one sees.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quenvale {

class TerminalSession;

// What one read gave.
enum class Input {
    Byte,
    // The end of input (a read error too, which is treated as the end).
    End,
    // At a terminal: what was typed and not yet read was thrown away (a
    // stop), and the read's prompt shown anew; the line in progress is gone.
    Discarded,
    // At a terminal: it hung up, or can no longer be read; nothing typed
    // there is an answer.
    Lost,
};

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Takes the next byte into `byte` (Input::Byte), or says why there is
    // none.
    Input next(std::uint8_t& byte);

    // Makes the next call to next() skip one line feed if that is what comes
    // first. Used after a line that ended on a carriage return, so that a
    // CR LF line end counts once. Reads nothing by itself.
    void skipLineFeedOnce() noexcept { skipLineFeed_ = true; }

    // The session of the terminal that the bytes come from, or null when
    // they do not come from a terminal.
    virtual TerminalSession* terminal() noexcept { return nullptr; }

protected:
    virtual Input readByte(std::uint8_t& byte) = 0;

private:
    bool skipLineFeed_ = false;
};

// Bytes from memory, for tests and fuzzers.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
    std::size_t consumed() const noexcept { return pos_; }

protected:
    Input readByte(std::uint8_t& byte) override;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace quenvale
