#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "quenvale/secret.h"

namespace quenvale {

inline constexpr std::size_t passwordLength = 16;

// Derives the 16-character password for a master password ("origin
// password"), a scene code and a choice of character classes: digits,
// lower-case letters, upper-case letters, punctuation "~!@#$%^&*():;,.?".
//
// Both strings are taken as raw bytes of any length. The result depends on
// nothing else and is the same on every run and every machine; it holds
// only characters of the chosen classes, and every chosen class that the
// draw missed is supplied by a fallback character at the front.
//
// Throws std::invalid_argument when no class is chosen.
Secret Password(std::span<const std::uint8_t> originPassword,
                std::span<const std::uint8_t> sceneCode, bool useDigit, bool useLower,
                bool useUpper, bool usePunct);

}  // namespace quenvale
