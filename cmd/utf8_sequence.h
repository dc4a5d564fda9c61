#pragma once

// UTF-8 decoded one byte at a time, as the byte source hands it over, with
// nothing read ahead. The one place that says which sequences are UTF-8:
// the shortest form of a code point up to U+10FFFF that is not a surrogate
// (the well-formed sequences of the Unicode standard). What is not is cut
// into its maximal ill-formed parts, and each caller says what replaces
// them. The bytes and the code point may be a secret's: they are wiped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quenvale {

class Utf8Sequence {
public:
    enum class Step {
        Partial,   // the byte continues a sequence that is not complete yet
        Complete,  // the byte completes one: bytes() and codePoint() hold it
        Invalid,   // the byte begins no sequence (a stray continuation byte,
                   // C0, C1, F5 to FF) and none was held: bytes() is the byte
        Broken,    // the byte cannot continue the sequence held: bytes() is
                   // that ill-formed part, and the byte was not taken; put
                   // it again, where it starts afresh
    };

    Utf8Sequence() = default;
    ~Utf8Sequence();
    Utf8Sequence(const Utf8Sequence&) = delete;
    Utf8Sequence& operator=(const Utf8Sequence&) = delete;

    // Takes the next byte of the text.
    Step put(std::uint8_t byte) noexcept;

    // The bytes of the last step: the sequence completed, the byte that is
    // invalid, the part broken, or the part held so far after Partial.
    std::span<const std::uint8_t> bytes() const noexcept { return std::span(bytes_).first(size_); }
    // The code point after Complete.
    char32_t codePoint() const noexcept { return codePoint_; }
    // How many bytes of a sequence not complete yet are held: at the end of
    // the text, that many are an ill-formed part cut short.
    std::size_t held() const noexcept { return needed_ > 0 ? size_ : 0; }
    // Forgets what is held, and wipes it.
    void reset() noexcept;

private:
    std::array<std::uint8_t, 4> bytes_{};
    std::size_t size_ = 0;
    std::size_t needed_ = 0;                 // continuation bytes still to come
    std::uint8_t low_ = 0x80, high_ = 0xbf;  // range of the next one
    char32_t codePoint_ = 0;
};

}  // namespace quenvale
