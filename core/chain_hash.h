#pragma once

// The digest chain: the 64-character hexadecimal text that passwords are
// drawn from.

#include <array>
#include <cstdint>
#include <span>

namespace quenvale {

using ChainDigest = std::array<std::uint8_t, 64>;

// S = hmacMd5(originPassword, sceneCode); then two chains of two links each,
// every link keyed by a fixed key over the previous link's hexadecimal text:
// A = hmacMd5(hmacMd5(S, "xq"), "jol"), B = hmacMd5(hmacMd5(S, "brup"), "wub").
// The result is A followed by B.
void chainHash(std::span<const std::uint8_t> originPassword, std::span<const std::uint8_t> sceneCode,
               std::span<std::uint8_t, 64> out) noexcept;
ChainDigest chainHash(std::span<const std::uint8_t> originPassword,
                      std::span<const std::uint8_t> sceneCode) noexcept;

}  // namespace quenvale
