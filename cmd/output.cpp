/*
 * StringSink appends each written byte, as a char, to its kept string.
 */
#include "output.h"

namespace quenvale {

void StringSink::write(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        text_.push_back(static_cast<char>(b));
    }
}

void StringSink::write(std::string_view text) { text_.append(text); }

}  // namespace quenvale
