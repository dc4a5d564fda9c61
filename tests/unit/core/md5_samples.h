/*
 * Seeded inputs for the MD5 tests. patterned builds a message from its own seed, so an equal size
 * and seed give equal bytes; randomState and randomBlock draw from a generator the caller owns, so
 * each result depends on the draws made before it.
 */
#pragma once

// Pseudo-random messages, states and blocks for the MD5 tests, the same on
// every run.

#include <array>
#include <cstdint>
#include <random>

#include "md5.h"
#include "vectors.h"

namespace quenvale::testing {

using Block = std::array<std::uint8_t, md5BlockSize>;

inline Bytes patterned(std::size_t size, std::uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes bytes(size);
    for (auto& b : bytes) {
        // Each draw keeps only its low eight bits.
        b = static_cast<std::uint8_t>(gen());
    }
    return bytes;
}

inline Md5State randomState(std::mt19937& gen) {
    return {static_cast<std::uint32_t>(gen()), static_cast<std::uint32_t>(gen()),
            static_cast<std::uint32_t>(gen()), static_cast<std::uint32_t>(gen())};
}

inline Block randomBlock(std::mt19937& gen) {
    Block block;
    for (auto& b : block) {
        b = static_cast<std::uint8_t>(gen());
    }
    return block;
}

}  // namespace quenvale::testing
