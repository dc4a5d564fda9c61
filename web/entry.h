#pragma once

// The WebAssembly module's exports: the page's only way into the core. Every
// buffer that crosses the boundary lives in the module's memory, is reserved
// and released here, and is wiped when released. Nothing is thrown across
// the boundary: every outcome is a return value.

#include <cstddef>
#include <cstdint>

extern "C" {

// Bit k of a class mask chooses class k, in the core's order.
inline constexpr std::uint32_t quenvaleDigits = 1u << 0;
inline constexpr std::uint32_t quenvaleLower = 1u << 1;
inline constexpr std::uint32_t quenvaleUpper = 1u << 2;
inline constexpr std::uint32_t quenvalePunctuation = 1u << 3;

// What QuenvaleDerive returns.
inline constexpr int quenvaleDerived = 0;
inline constexpr int quenvaleNoClass = 1;

// A buffer of `size` bytes (at least one, so that an empty string has an
// address too), or null when the memory is full.
std::uint8_t* QuenvaleReserve(std::size_t size) noexcept;

// Wipes the `size` bytes of a buffer from QuenvaleReserve and releases it.
// Null is ignored.
void QuenvaleRelease(std::uint8_t* buffer, std::size_t size) noexcept;

// The end of the memory that the module has used so far (the C library's
// break): every byte above it is still as it was when the module started,
// zero.
std::uintptr_t QuenvaleBreak() noexcept;

// Derives the password of a master password, a scene code (raw bytes, any
// length) and a class mask into the 16 bytes at `result`, and returns
// quenvaleDerived. A mask that chooses no class, or holds a bit that names
// none, is refused: quenvaleNoClass, and `result` is all zeros. The stack
// that the derivation used is wiped before it returns.
int QuenvaleDerive(const std::uint8_t* master, std::size_t masterSize,
                   const std::uint8_t* scene, std::size_t sceneSize, std::uint32_t classes,
                   std::uint8_t* result) noexcept;
}
