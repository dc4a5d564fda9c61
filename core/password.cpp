#include "quenvale/password.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "chain_hash.h"

namespace quenvale {
namespace {

// The class sets in their fixed order; the order is part of the derivation.
constexpr std::string_view digitSet = "0123456789";
constexpr std::string_view lowerSet = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view upperSet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view punctSet = "~!@#$%^&*():;,.?";
constexpr std::array<std::string_view, 4> classSets = {digitSet, lowerSet, upperSet, punctSet};

// Where each class's fallback character is read from the digest: eight
// hexadecimal digits starting here, fixed per class.
constexpr std::array<std::size_t, 4> fallbackWindows = {56, 48, 40, 32};

constexpr std::size_t maxCharsetSize =
    digitSet.size() + lowerSet.size() + upperSet.size() + punctSet.size();

std::uint32_t hexDigitValue(std::uint8_t c) noexcept {
    return c <= '9' ? static_cast<std::uint32_t>(c - '0') : static_cast<std::uint32_t>(c - 'a' + 10);
}

// Reads `count` (at most 8) hexadecimal digits of the digest as one number.
std::uint32_t hexWindow(const ChainDigest& digest, std::size_t start, std::size_t count) noexcept {
    std::uint32_t value = 0;
    for (std::size_t i = start; i < start + count; ++i) {
        value = value << 4 | hexDigitValue(digest[i]);
    }
    return value;
}

// The sets are disjoint and a drawn character comes from one of them.
std::size_t classOf(std::uint8_t c) noexcept {
    if (c >= '0' && c <= '9') return 0;
    if (c >= 'a' && c <= 'z') return 1;
    if (c >= 'A' && c <= 'Z') return 2;
    return 3;
}

std::uint8_t byteAt(std::string_view set, std::size_t i) noexcept {
    return static_cast<std::uint8_t>(set[i]);
}

}  // namespace

Secret Password(std::span<const std::uint8_t> originPassword,
                std::span<const std::uint8_t> sceneCode, bool useDigit, bool useLower,
                bool useUpper, bool usePunct) {
    const std::array<bool, 4> chosen = {useDigit, useLower, useUpper, usePunct};
    if (std::none_of(chosen.begin(), chosen.end(), [](bool b) { return b; })) {
        throw std::invalid_argument("Password: no character class chosen");
    }

    std::array<std::uint8_t, maxCharsetSize> charset;
    std::size_t charsetSize = 0;
    for (std::size_t k = 0; k < classSets.size(); ++k) {
        if (chosen[k]) {
            for (std::size_t i = 0; i < classSets[k].size(); ++i) {
                charset[charsetSize++] = byteAt(classSets[k], i);
            }
        }
    }

    ChainDigest digest = chainHash(originPassword, sceneCode);
    WipeGuard wipeDigest(digest);

    // 32-bit remainders: the values fit, and a 64-bit division costs more.
    const auto charsetLength = static_cast<std::uint32_t>(charsetSize);
    std::array<std::uint8_t, passwordLength> drawn;
    WipeGuard wipeDrawn(drawn);
    std::array<bool, 4> seen = {};
    for (std::size_t i = 0; i < passwordLength; ++i) {
        const std::uint32_t v = hexWindow(digest, 4 * i, 4);
        drawn[i] = charset[v % charsetLength];
        seen[classOf(drawn[i])] = true;
    }

    std::array<std::uint8_t, 4> forced;
    WipeGuard wipeForced(forced);
    std::size_t forcedCount = 0;
    for (std::size_t k = 0; k < classSets.size(); ++k) {
        if (chosen[k] && !seen[k]) {
            const std::uint32_t v = hexWindow(digest, fallbackWindows[k], 8);
            forced[forcedCount++] = byteAt(classSets[k], v % static_cast<std::uint32_t>(classSets[k].size()));
        }
    }

    // The fallback characters open the result and push the tail of the
    // draw out; the result is not examined again.
    Secret result;
    result.reserve(passwordLength);
    result.append(std::span(forced).first(forcedCount));
    result.append(std::span(drawn).first(passwordLength - forcedCount));
    return result;
}

}  // namespace quenvale
