#pragma once

// Checks shared by the fuzz targets; a broken invariant aborts, which
// libFuzzer reports with the input that caused it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace quenvale::fuzz {

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

inline bool contains(std::span<const std::uint8_t> bytes, std::string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= bytes.size(); ++i) {
        bool match = true;
        for (std::size_t j = 0; j < needle.size() && match; ++j) {
            match = bytes[i + j] == static_cast<std::uint8_t>(needle[j]);
        }
        if (match) return true;
    }
    return false;
}

// No ASCII white space, no line end and no encoded Unicode white space.
inline bool hasNoWhiteSpace(std::span<const std::uint8_t> word) {
    for (std::uint8_t b : word) {
        if ((b >= 0x09 && b <= 0x0d) || b == 0x20) return false;
    }
    for (std::string_view space :
         {"\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82",
          "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87",
          "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9",
          "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"}) {
        if (contains(word, space)) return false;
    }
    return true;
}

}  // namespace quenvale::fuzz
