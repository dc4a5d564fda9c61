/*
 * Converts between UTF-16 code units and UTF-8 bytes one unit or byte per call. Utf16Decoder keeps
 * at most one pending high surrogate, and Utf8Decoder leaves validation to Utf8Sequence. Both
 * write into a fixed array from the caller and return how many units they wrote. The caller calls
 * finish() at the end of the text to flush a held part.
 */
#include "utf16.h"

#include "quenvale/wipe.h"

namespace quenvale {
namespace {

constexpr char32_t replacement = 0xfffd;

bool isHigh(char32_t u) noexcept { return u >= 0xd800 && u <= 0xdbff; }
bool isLow(char32_t u) noexcept { return u >= 0xdc00 && u <= 0xdfff; }

// Callers pass only values up to U+10FFFF. U+FFFD takes the three-byte branch and comes out as EF
// BF BD.
std::size_t encodeUtf8(char32_t cp, std::uint8_t* out) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<std::uint8_t>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xc0 | cp >> 6);
        out[1] = static_cast<std::uint8_t>(0x80 | (cp & 0x3f));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xe0 | cp >> 12);
        out[1] = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3f));
        out[2] = static_cast<std::uint8_t>(0x80 | (cp & 0x3f));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xf0 | cp >> 18);
    out[1] = static_cast<std::uint8_t>(0x80 | (cp >> 12 & 0x3f));
    out[2] = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3f));
    out[3] = static_cast<std::uint8_t>(0x80 | (cp & 0x3f));
    return 4;
}

std::size_t encodeUtf16(char32_t cp, char16_t* out) noexcept {
    if (cp < 0x10000) {
        out[0] = static_cast<char16_t>(cp);
        return 1;
    }
    // For U+1F600, 0xF600 is left here, which gives the pair D83D DE00.
    cp -= 0x10000;
    out[0] = static_cast<char16_t>(0xd800 | cp >> 10);
    out[1] = static_cast<char16_t>(0xdc00 | (cp & 0x3ff));
    return 2;
}

template <typename T>
void wipeValue(T& value) noexcept {
    wipe(std::as_writable_bytes(std::span(&value, 1)));
}

}  // namespace

Utf16Decoder::~Utf16Decoder() { wipeValue(high_); }

std::size_t Utf16Decoder::put(char16_t unit, Out& out) noexcept {
    std::size_t n = 0;
    // A held high surrogate either pairs with this unit or becomes U+FFFD. It is cleared first in
    // both cases, so no copy of it lingers.
    if (high_ != 0) {
        const char32_t high = high_;
        high_ = 0;
        // D83D then DE00 gives (0x3D << 10 | 0x200) + 0x10000 = U+1F600, written as F0 9F 98 80.
        if (isLow(unit)) {
            return encodeUtf8(0x10000 + ((high - 0xd800) << 10 | (char32_t{unit} - 0xdc00)), out.data());
        }
        n = encodeUtf8(replacement, out.data());
    }
    // A high surrogate that follows a broken one is held in turn, so this call returns only the
    // three replacement bytes.
    if (isHigh(unit)) {
        high_ = unit;
        return n;
    }
    // A lone low surrogate is replaced. At most 3 + 3 bytes reach out in one call.
    return n + encodeUtf8(isLow(unit) ? replacement : char32_t{unit}, out.data() + n);
}

std::size_t Utf16Decoder::finish(Out& out) noexcept {
    if (high_ == 0) return 0;
    high_ = 0;
    return encodeUtf8(replacement, out.data());
}

std::size_t Utf8Decoder::put(std::uint8_t byte, Out& out) noexcept {
    std::size_t n = 0;
    Utf8Sequence::Step step = sequence_.put(byte);
    if (step == Utf8Sequence::Step::Broken) {
        // What came so far is one replacement, and the byte starts afresh.
        n = encodeUtf16(replacement, out.data());
        step = sequence_.put(byte);
    }
    // Partial keeps the held bytes in sequence_ for the next call. Only Complete and Invalid reach
    // the reset below.
    switch (step) {
        case Utf8Sequence::Step::Complete:
            n += encodeUtf16(sequence_.codePoint(), out.data() + n);
            break;
        case Utf8Sequence::Step::Invalid:
            n += encodeUtf16(replacement, out.data() + n);
            break;
        case Utf8Sequence::Step::Partial:
        case Utf8Sequence::Step::Broken:  // a byte put afresh breaks nothing
            return n;
    }
    // The character is the caller's now: no copy stays here.
    sequence_.reset();
    return n;
}

std::size_t Utf8Decoder::finish(Out& out) noexcept {
    if (sequence_.held() == 0) return 0;
    sequence_.reset();
    return encodeUtf16(replacement, out.data());
}

}  // namespace quenvale
