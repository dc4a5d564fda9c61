#pragma once

namespace quenvale {

// A terminal is a file descriptor. Converts from one, so that a guard can be
// given the descriptor itself.
struct TerminalHandle {
    constexpr TerminalHandle(int descriptor) noexcept : fd(descriptor) {}
    int fd;
};

}  // namespace quenvale
