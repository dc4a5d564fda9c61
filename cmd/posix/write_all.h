#pragma once

#include <cstddef>

namespace quenvale {

// Writes all of `data` to `fd`, retrying short writes and interruptions and
// waiting for room on a full non-blocking `fd`; a failed write is dropped.
// Only write(2) and poll(2): safe in a signal handler.
void writeAll(int fd, const void* data, std::size_t size) noexcept;

}  // namespace quenvale
