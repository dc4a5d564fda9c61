#pragma once

namespace quenvale {

// Keeps the process's memory out of core dumps and crash reports, and on
// Linux away from other processes of the same user (ptrace,
// /proc/PID/mem). Called before any secret is read; a refusal is ignored,
// the program works all the same.
void forbidMemoryDumps() noexcept;

}  // namespace quenvale
