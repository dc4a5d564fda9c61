#pragma once

// UTF-16 to UTF-8 and back, one code unit or byte at a time, for the
// Windows console, which reads and writes UTF-16. A sequence split between
// two calls is held until the rest arrives; what is not valid becomes
// U+FFFD, one for each maximal ill-formed part (as Unicode recommends).
// Both hold parts of secrets, and wipe them.

#include <array>
#include <cstddef>
#include <cstdint>

#include "utf8_sequence.h"

namespace quenvale {

class Utf16Decoder {
public:
    // Room for the most that one call can complete: U+FFFD for a held high
    // surrogate, then a three-byte character.
    using Out = std::array<std::uint8_t, 6>;

    ~Utf16Decoder();

    // Takes one UTF-16 unit; returns how many UTF-8 bytes it completed.
    std::size_t put(char16_t unit, Out& out) noexcept;
    // At the end of the text: U+FFFD for a high surrogate still held.
    std::size_t finish(Out& out) noexcept;

private:
    char16_t high_ = 0;
};

class Utf8Decoder {
public:
    // Room for the most that one byte can complete: a surrogate pair, or
    // U+FFFD for the sequence it cuts short and then the byte itself (ASCII,
    // or another U+FFFD).
    using Out = std::array<char16_t, 2>;

    // Takes one UTF-8 byte; returns how many UTF-16 units it completed.
    std::size_t put(std::uint8_t byte, Out& out) noexcept;
    // At the end of the text: U+FFFD for a sequence still incomplete.
    std::size_t finish(Out& out) noexcept;
    bool holding() const noexcept { return sequence_.held() > 0; }

private:
    Utf8Sequence sequence_;
};

}  // namespace quenvale
