#include "output.h"

#include <errno.h>
#include <unistd.h>

namespace quenvale {
namespace {

void writeAll(int fd, const void* data, std::size_t size) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void FdSink::write(std::span<const std::uint8_t> bytes) { writeAll(fd_, bytes.data(), bytes.size()); }

void FdSink::write(std::string_view text) { writeAll(fd_, text.data(), text.size()); }

void StringSink::write(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        text_.push_back(static_cast<char>(b));
    }
}

void StringSink::write(std::string_view text) { text_.append(text); }

}  // namespace quenvale
