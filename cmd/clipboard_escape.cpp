/*
 * Builds the OSC 52 clipboard escape inside a Secret: the start sequence, the text in base64, then
 * BEL, all sent with one write.
 */
#include "clipboard_escape.h"

#include <algorithm>
#include <string_view>

namespace quenvale {

void sendClipboardEscape(const Secret& text, ByteSink& out) {
    constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr std::string_view start = "\x1b]52;c;";
    Secret escape;
    // Exact size: the start, 4 digits per started group of 3 bytes, and BEL. For example, 5 bytes
    // give (7 / 3) * 4 = 8 digits.
    escape.reserve(start.size() + (text.size() + 2) / 3 * 4 + 1);
    for (const char ch : start) escape.push_back(static_cast<std::uint8_t>(ch));
    const std::span<const std::uint8_t> bytes = text.bytes();
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        // Packs up to three bytes big-endian into 24 bits; bytes past the end stay zero.
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k) {
            const auto digit = static_cast<std::uint8_t>(digits[(group >> (18 - 6 * k)) & 63]);
            // A group of n bytes yields n + 1 digits, and the rest are '='. For example, n = 1
            // gives two digits and "==".
            escape.push_back(k <= n ? digit : static_cast<std::uint8_t>('='));
        }
    }
    // BEL ends it: understood by more terminals than ST.
    escape.push_back(0x07);
    out.write(escape.bytes());
}

}  // namespace quenvale
