#include "byte_source.h"

#include <errno.h>
#include <unistd.h>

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

FdByteSource::FdByteSource(int fd) noexcept : fd_(fd), terminal_(isatty(fd) == 1) {}

bool FdByteSource::readByte(std::uint8_t& byte) {
    for (;;) {
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) {
            return true;
        }
        // A signal that was handled interrupts the read: go on reading.
        // Any other error (EIO once the terminal hung up) ends the input,
        // so nothing spins on it.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

bool MemoryByteSource::readByte(std::uint8_t& byte) {
    if (pos_ == bytes_.size()) {
        return false;
    }
    byte = bytes_[pos_++];
    return true;
}

}  // namespace quenvale
