#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "standard_input.h"
#include "terminal.h"
#include "terminal_handle.h"

namespace quenvale {

// Bytes from a file descriptor, one read(2) of one byte per call.
class FdByteSource final : public ByteSource {
public:
    explicit FdByteSource(int fd) noexcept;
    const TerminalHandle* terminal() const noexcept override { return terminal_ ? &handle_ : nullptr; }
    std::uint32_t discards() const noexcept override;

protected:
    bool readByte(std::uint8_t& byte) override;

private:
    int fd_;
    bool terminal_;
    TerminalHandle handle_;
};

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

FdByteSource::FdByteSource(int fd) noexcept : fd_(fd), terminal_(isatty(fd) == 1), handle_(fd) {}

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

std::unique_ptr<ByteSource> standardInput() { return std::make_unique<FdByteSource>(STDIN_FILENO); }

}  // namespace quenvale
