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

// The four chaining words A, B, C, D.
using Md5State = std::array<std::uint32_t, 4>;

inline constexpr Md5State md5InitialState = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

struct Md5Context {
    Md5State state;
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

// One compression: absorbs a block into a state.
void md5Compress(Md5State& state, std::span<const std::uint8_t, md5BlockSize> block) noexcept;

// Two independent compressions at once, with the result of md5Compress(state0,
// block0) and md5Compress(state1, block1). One compression is a chain of
// dependent steps that leaves most of the core idle; the other lane's steps
// fill it. The states must be different objects; the blocks may be one.
void md5Compress2(Md5State& state0, std::span<const std::uint8_t, md5BlockSize> block0,
                  Md5State& state1, std::span<const std::uint8_t, md5BlockSize> block1) noexcept;

// Completes in place the last block of a message of `length` bytes whose
// final `used` bytes, at most md5LastBlockRoom, already open the block: the
// 0x80 marker, zeros and the length in bits follow them.
inline constexpr std::size_t md5LastBlockRoom = md5BlockSize - 9;
void md5PadLastBlock(std::size_t used, std::uint64_t length,
                     std::span<std::uint8_t, md5BlockSize> block) noexcept;

// The digest that a state stands for: its words, little-endian.
void md5StoreDigest(const Md5State& state, std::span<std::uint8_t, md5DigestSize> out) noexcept;

// Wipes a state that may hold secret-derived words.
void md5WipeState(Md5State& state) noexcept;

}  // namespace quenvale
