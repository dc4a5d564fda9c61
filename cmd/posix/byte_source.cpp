#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "standard_input.h"
#include "terminal.h"
#include "terminal_handle.h"
#include "terminal_read.h"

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

// A pipe or file. One left non-blocking (O_NONBLOCK, shared with whoever
// else has it open, so not ours to clear) says "nothing yet" with EAGAIN:
// that means wait, not the end.
ssize_t readOther(int fd, std::uint8_t& byte) {
    for (;;) {
        const ssize_t n = ::read(fd, &byte, 1);
        if (n >= 0) {
            return n;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR) {
                return -1;
            }
            continue;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

}  // namespace

FdByteSource::FdByteSource(int fd) noexcept : fd_(fd), terminal_(isatty(fd) == 1), handle_(fd) {}

std::uint32_t FdByteSource::discards() const noexcept { return terminal_ ? terminalDiscards() : 0; }

// Any error (EIO once the terminal hung up) ends the input, so nothing
// spins on it.
bool FdByteSource::readByte(std::uint8_t& byte) {
    return (terminal_ ? readTerminal(fd_, byte) : readOther(fd_, byte)) == 1;
}

std::unique_ptr<ByteSource> standardInput() { return std::make_unique<FdByteSource>(STDIN_FILENO); }

}  // namespace quenvale
