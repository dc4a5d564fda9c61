#pragma once

#include <sys/types.h>

#include <cstdint>

namespace quenvale {

/*
 * Reads one byte from the terminal `fd`, for the byte source.
 *
 * Before each wait, a continue after a stop is seen to (resumeTerminal);
 * the look at that and the wait for input are one step, with the handled
 * signals blocked in between, so that no stop at any instant leaves the read
 * in a mode other than its guard's. A terminal left non-blocking is waited
 * for (poll), its flag left as found. Returns 1 with a byte, 0 at the end
 * of input (the end-of-input key in a line mode, a hang-up), -1 on an error
 * with errno set.
 */
ssize_t readTerminal(int fd, std::uint8_t& byte) noexcept;

}  // namespace quenvale
