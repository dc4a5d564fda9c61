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

// The character set of one choice of classes, with each character's class
// beside it so that the draw notes the classes it hit by lookup (a branch on
// random characters mispredicts).
struct Charset {
    std::array<std::uint8_t, maxCharsetSize> chars;
    std::array<std::uint8_t, maxCharsetSize> classes;
    std::uint32_t size;
};

constexpr Charset makeCharset(unsigned choice) {
    Charset set{};
    for (std::size_t k = 0; k < classSets.size(); ++k) {
        if ((choice >> k & 1u) != 0) {
            for (char c : classSets[k]) {
                set.chars[set.size] = static_cast<std::uint8_t>(c);
                set.classes[set.size++] = static_cast<std::uint8_t>(k);
            }
        }
    }
    return set;
}

// Every choice's set, built at compile time; bit k of the index is class k.
constexpr std::array<Charset, 16> charsets = [] {
    std::array<Charset, 16> all{};
    for (unsigned choice = 0; choice < all.size(); ++choice) {
        all[choice] = makeCharset(choice);
    }
    return all;
}();

// The value of four hexadecimal digits of the digest, the first one the
// most significant, all four at once: '0'-'9' are 0x30-0x39 and 'a'-'f'
// 0x61-0x66, so a digit's value is its low nibble plus 9 when bit 6 is set.
// Arithmetic on the whole word is fewer steps than four digits one by one.
std::uint32_t hexQuad(std::span<const std::uint8_t, 64> digest, std::size_t start) noexcept {
    const std::span<const std::uint8_t, 4> p = digest.subspan(start).first<4>();
    const std::uint32_t w = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                            static_cast<std::uint32_t>(p[2]) << 16 |
                            static_cast<std::uint32_t>(p[3]) << 24;
    const std::uint32_t n = (w & 0x0f0f0f0fu) + 9 * (w >> 6 & 0x01010101u);
    return (n & 0xffu) << 12 | (n >> 8 & 0xffu) << 8 | (n >> 16 & 0xffu) << 4 | n >> 24;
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

    unsigned choice = 0;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        choice |= static_cast<unsigned>(chosen[k]) << k;
    }
    const Charset& charset = charsets[choice];

    // The digest, the draw and the fallback characters: one area, wiped once.
    std::array<std::uint8_t, 64 + passwordLength + 4> work;
    WipeGuard wipeWork(work);
    const auto digest = std::span(work).first<64>();
    const auto drawn = std::span(work).subspan<64, passwordLength>();
    const auto forced = std::span(work).last<4>();
    chainHash(originPassword, sceneCode, digest);

    // 32-bit remainders: the values fit, and a 64-bit division costs more.
    std::array<bool, 4> seen = {};
    for (std::size_t i = 0; i < passwordLength; ++i) {
        const std::uint32_t at = hexQuad(digest, 4 * i) % charset.size;
        drawn[i] = charset.chars[at];
        seen[charset.classes[at]] = true;
    }

    std::size_t forcedCount = 0;
    for (std::size_t k = 0; k < classSets.size(); ++k) {
        if (chosen[k] && !seen[k]) {
            const std::uint32_t v =
                hexQuad(digest, fallbackWindows[k]) << 16 | hexQuad(digest, fallbackWindows[k] + 4);
            forced[forcedCount++] = byteAt(classSets[k], v % static_cast<std::uint32_t>(classSets[k].size()));
        }
    }

    // The fallback characters open the result and push the tail of the
    // draw out; the result is not examined again.
    Secret result;
    result.reserve(passwordLength);
    result.append(forced.first(forcedCount));
    result.append(drawn.first(passwordLength - forcedCount));
    return result;
}

}  // namespace quenvale
