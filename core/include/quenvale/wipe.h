#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quenvale {

// Overwrites the bytes with zeros in a way the compiler may not drop, even
// when the memory is never read again: each system's own call for it. The
// one way this program wipes.
void wipe(std::span<std::uint8_t> bytes) noexcept;

// The same for the bytes of other plain values (UTF-16 text, words):
// wipe(std::as_writable_bytes(std::span(units))).
inline void wipe(std::span<std::byte> bytes) noexcept {
    wipe({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
}

// How deep below its caller wipeStack() clears by default.
inline constexpr std::size_t stackWipeSize = 16 * 1024;

// Clears `depth` bytes of the stack below the caller's frame. The frames of
// functions that have returned (and what the compiler spilled into them or
// below the stack pointer) keep copies of secrets that no wipe of a named
// buffer reaches; call this once such calls are done.
void wipeStack(std::size_t depth = stackWipeSize) noexcept;

// Wipes a fixed buffer (a digest, a key block) when the scope ends, on every
// way out of it.
class WipeGuard {
public:
    explicit WipeGuard(std::span<std::uint8_t> bytes) noexcept : bytes_(bytes) {}
    ~WipeGuard() { wipe(bytes_); }
    WipeGuard(const WipeGuard&) = delete;
    WipeGuard& operator=(const WipeGuard&) = delete;

private:
    std::span<std::uint8_t> bytes_;
};

}  // namespace quenvale
