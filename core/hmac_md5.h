#pragma once

// HMAC (RFC 2104) over MD5, and the lower-case hexadecimal text of a digest.

#include <array>
#include <cstdint>
#include <span>

#include "md5.h"

namespace quenvale {

// Lower-case hexadecimal text of an MD5 digest, high nibble first, as bytes.
using HexDigest = std::array<std::uint8_t, 2 * md5DigestSize>;

// A key made ready: the MD5 states after the inner and the outer padded key
// block. Preparing a key once lets several messages share that work.
struct HmacMd5Key {
    Md5State inner;
    Md5State outer;
};

// Prepares `key` into `out`; its two padded blocks are compressed side by side.
void hmacMd5Key(std::span<const std::uint8_t> key, HmacMd5Key& out) noexcept;
void hmacMd5KeyWipe(HmacMd5Key& key) noexcept;

// The raw HMAC-MD5 of a message under a prepared key.
void hmacMd5Digest(const HmacMd5Key& key, std::span<const std::uint8_t> message,
                   std::span<std::uint8_t, md5DigestSize> out) noexcept;

void toHex(std::span<const std::uint8_t, md5DigestSize> digest,
           std::span<std::uint8_t, 2 * md5DigestSize> out) noexcept;
HexDigest toHex(const Md5Digest& digest) noexcept;

// HMAC-MD5 of `message` under `key`, as hexadecimal text. The message comes
// first and the key second.
void hmacMd5(std::span<const std::uint8_t> message, std::span<const std::uint8_t> key,
             std::span<std::uint8_t, 2 * md5DigestSize> out) noexcept;
HexDigest hmacMd5(std::span<const std::uint8_t> message, std::span<const std::uint8_t> key) noexcept;

}  // namespace quenvale
