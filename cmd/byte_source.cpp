/*
 * Makes ByteSource::next drop one LF after a CR, and gives a memory source that reports End once
 * its span is used up.
 */
#include "byte_source.h"

namespace quenvale {

Input ByteSource::next(std::uint8_t& byte) {
    const bool skip = skipLineFeed_;
    // The flag is cleared before the read, so it covers exactly one read, even one that yields no
    // byte.
    skipLineFeed_ = false;
    const Input got = readByte(byte);
    if (got == Input::Byte && skip && byte == '\n') {
        return readByte(byte);
    }
    return got;
}

Input MemoryByteSource::readByte(std::uint8_t& byte) {
    if (pos_ == bytes_.size()) {
        return Input::End;
    }
    byte = bytes_[pos_++];
    return Input::Byte;
}

}  // namespace quenvale
