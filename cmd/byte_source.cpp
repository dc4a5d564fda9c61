#include "byte_source.h"

namespace quenvale {

bool ByteSource::next(std::uint8_t& byte) {
    const bool skip = skipLineFeed_;
    skipLineFeed_ = false;
    if (!readByte(byte)) {
        return false;
    }
    if (skip && byte == '\n') {
        return readByte(byte);
    }
    return true;
}

bool MemoryByteSource::readByte(std::uint8_t& byte) {
    if (pos_ == bytes_.size()) {
        return false;
    }
    byte = bytes_[pos_++];
    return true;
}

}  // namespace quenvale
