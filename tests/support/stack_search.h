#pragma once

// Searches this thread's stack as data, dead frames below the stack pointer
// included: what a function left there once it returned.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quenvale::testing {

// How often `pattern` is in the stack mapping, read through /proc/self/mem.
std::size_t countOnStack(std::span<const std::uint8_t> pattern);

}  // namespace quenvale::testing
