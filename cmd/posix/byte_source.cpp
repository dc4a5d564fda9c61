#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "standard_input.h"
#include "terminal.h"
#include "terminal_handle.h"
#include "terminal_read.h"

namespace quenvale {
namespace {

// A pipe or file, one read(2) of one byte per call. One left non-blocking
// (O_NONBLOCK, shared with whoever else has it open, so not ours to clear)
// says "nothing yet" with EAGAIN: that means wait, not the end. Any error
// ends the input, so that nothing spins on it.
class FdByteSource final : public ByteSource {
public:
    explicit FdByteSource(int fd) noexcept : fd_(fd) {}

protected:
    Input readByte(std::uint8_t& byte) override {
        for (;;) {
            const ssize_t n = ::read(fd_, &byte, 1);
            if (n == 1) return Input::Byte;
            if (n == 0) return Input::End;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd p = {fd_, POLLIN, 0};
                if (poll(&p, 1, -1) < 0 && errno != EINTR) return Input::End;
                continue;
            }
            if (errno != EINTR) return Input::End;
        }
    }

private:
    int fd_;
};

// A terminal, read through its session.
class TerminalSource final : public ByteSource {
public:
    explicit TerminalSource(int fd) noexcept : fd_(fd), session_(TerminalHandle(fd)) {}
    TerminalSession* terminal() noexcept override { return &session_; }

protected:
    Input readByte(std::uint8_t& byte) override { return readTerminal(fd_, byte); }

private:
    int fd_;
    TerminalSession session_;
};

}  // namespace

std::unique_ptr<ByteSource> standardInput() {
    if (isatty(STDIN_FILENO) == 1) return std::make_unique<TerminalSource>(STDIN_FILENO);
    return std::make_unique<FdByteSource>(STDIN_FILENO);
}

}  // namespace quenvale
