#pragma once

#include <span>

namespace quenvale {

// Keeps the process's memory out of core dumps and away from other
// processes of the same user (ptrace, /proc/PID/mem). Called before any
// secret is read; a refusal is ignored, the program works all the same.
void forbidMemoryDumps() noexcept;

// Overwrites the bytes of each argument in place, so that the process list
// and /proc/PID/cmdline no longer show them; the pointers stay valid and
// point at empty strings.
void scrubArguments(std::span<char*> arguments) noexcept;

}  // namespace quenvale
