#include "byte_source.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "terminal.h"

namespace quenvale {
namespace {

// A read of 0 bytes from a terminal is the end of input in canonical mode,
// but in non-canonical mode without a minimum it only says that nothing has
// been typed yet: then wait for a byte, or for the hang-up.
bool waitForInput(int fd) {
    termios mode;
    if (tcgetattr(fd, &mode) != 0 || (mode.c_lflag & ICANON) != 0 || mode.c_cc[VMIN] != 0) {
        return false;
    }
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) {
        return errno == EINTR;
    }
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

}  // namespace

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

std::uint32_t FdByteSource::discards() const noexcept { return terminal_ ? terminalDiscards() : 0; }

bool FdByteSource::readByte(std::uint8_t& byte) {
    for (;;) {
        if (terminal_) {
            resumeTerminal();
        }
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) {
            return true;
        }
        // A signal that was handled interrupts the read: go on reading.
        // Any other error (EIO once the terminal hung up) ends the input,
        // so nothing spins on it.
        if ((n < 0 && errno == EINTR) || (n == 0 && terminal_ && waitForInput(fd_))) {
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
