#include "utf8_sequence.h"

#include "quenvale/wipe.h"

namespace quenvale {

Utf8Sequence::~Utf8Sequence() { reset(); }

void Utf8Sequence::reset() noexcept {
    wipe(bytes_);
    wipe(std::as_writable_bytes(std::span(&codePoint_, 1)));
    size_ = 0;
    needed_ = 0;
    low_ = 0x80;
    high_ = 0xbf;
}

Utf8Sequence::Step Utf8Sequence::put(std::uint8_t byte) noexcept {
    if (needed_ > 0) {
        if (byte < low_ || byte > high_) {
            // The part held so far is one ill-formed part; the byte is not
            // its, and starts afresh when put again.
            needed_ = 0;
            low_ = 0x80;
            high_ = 0xbf;
            return Step::Broken;
        }
        bytes_[size_++] = byte;
        codePoint_ = codePoint_ << 6 | (byte & 0x3fu);
        low_ = 0x80;
        high_ = 0xbf;
        return --needed_ == 0 ? Step::Complete : Step::Partial;
    }
    bytes_[0] = byte;
    size_ = 1;
    if (byte < 0x80) {
        codePoint_ = byte;
        return Step::Complete;
    }
    if (byte >= 0xc2 && byte <= 0xdf) {
        needed_ = 1;
        codePoint_ = byte & 0x1fu;
    } else if (byte >= 0xe0 && byte <= 0xef) {
        needed_ = 2;
        codePoint_ = byte & 0x0fu;
        if (byte == 0xe0) low_ = 0xa0;   // no overlong forms
        if (byte == 0xed) high_ = 0x9f;  // no surrogates
    } else if (byte >= 0xf0 && byte <= 0xf4) {
        needed_ = 3;
        codePoint_ = byte & 0x07u;
        if (byte == 0xf0) low_ = 0x90;   // no overlong forms
        if (byte == 0xf4) high_ = 0x8f;  // nothing above U+10FFFF
    } else {
        codePoint_ = 0;
        return Step::Invalid;
    }
    return Step::Partial;
}

}  // namespace quenvale
