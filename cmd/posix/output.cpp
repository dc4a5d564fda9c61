#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "standard_output.h"

namespace quenvale {
namespace {

// Writes all of `data` to `fd`, retrying short writes and interruptions and
// waiting for room on a full non-blocking `fd`; a failed write is dropped.
void writeAll(int fd, const void* data, std::size_t size) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Left non-blocking by another program: wait for room rather
            // than lose the output.
            pollfd room = {fd, POLLOUT, 0};
            if (poll(&room, 1, -1) < 0 && errno != EINTR) {
                return;
            }
            continue;
        }
        if (n <= 0) {
            return;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Writes each call through at once with write(2), retrying short writes and
// interruptions. A failed write is dropped: the run goes on.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) noexcept : fd_(fd) {}
    void write(std::span<const std::uint8_t> bytes) override { writeAll(fd_, bytes.data(), bytes.size()); }
    void write(std::string_view text) override { writeAll(fd_, text.data(), text.size()); }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<ByteSink> standardOutput() {
    // A closed standard output must not end the run: failed writes are dropped.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    return std::make_unique<FdSink>(STDOUT_FILENO);
}

bool standardOutputIsTerminal() noexcept { return isatty(STDOUT_FILENO) == 1; }

}  // namespace quenvale
