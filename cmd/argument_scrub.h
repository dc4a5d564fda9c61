#pragma once

#include <span>

namespace quenvale {

// Overwrites the bytes of each argument in place, so that the process list
// and /proc/PID/cmdline no longer show them; the pointers stay valid and
// point at empty strings.
void scrubArguments(std::span<char*> arguments) noexcept;

}  // namespace quenvale
