#pragma once

// MD5 (RFC 1321) over bytes, streaming and one-shot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quenvale {

inline constexpr std::size_t md5BlockSize = 64;
inline constexpr std::size_t md5DigestSize = 16;

using Md5Digest = std::array<std::uint8_t, md5DigestSize>;

struct Md5Context {
    std::array<std::uint32_t, 4> state;
    std::array<std::uint8_t, md5BlockSize> buffer;
    std::uint64_t length;  // bytes absorbed so far
};

// Starts a digest.
void md5Init(Md5Context& ctx) noexcept;

// Absorbs more bytes; a message may be fed in pieces of any size.
void md5Update(Md5Context& ctx, std::span<const std::uint8_t> bytes) noexcept;

// Pads, returns the digest and wipes the context.
Md5Digest md5Final(Md5Context& ctx) noexcept;

// The digest of one whole message.
Md5Digest md5(std::span<const std::uint8_t> bytes) noexcept;

// Wipes a context that is dropped without md5Final.
void md5Wipe(Md5Context& ctx) noexcept;

}  // namespace quenvale
