#pragma once

#include <cstddef>
#include <string_view>

#include "byte_source.h"
#include "output.h"
#include "quenvale/secret.h"

namespace quenvale {

// Bytes that may be handled on one masked line before its line end.
inline constexpr std::size_t maskedLineLimit = 512;

enum class MaskedRead {
    Line,
    Failed,  // the interrupt or end-of-input key, the end of input, the limit, or no raw mode
    Lost,    // the terminal hung up or cannot be read: no answer will come
};

/*
 * Reads one line without showing it, for the master password.
 *
 * At a terminal (whose session the caller has taken), switches it to raw
 * input first (failing at once, before the prompt, if that is refused), and
 * on every way out ends the line with one line feed. Prints `prompt` unless
 * empty, then one "*" per byte kept; after a stop, the session shows the
 * prompt again and the stars follow. Bytes: 13 or 10 end the line; 8 and
 * 127 erase the last byte kept (printing backspace, space, backspace); 0 is
 * ignored; 3 fails, and so does the terminal's own interrupt key (when it is
 * another), its end-of-input key and the end of input.
 * Each byte is acted on and then counted: the 513th byte before the line end
 * (`maskedLineLimit` + 1) fails the read, and the rest of that line is then
 * consumed through its line end, the interrupt key or the end-of-input key,
 * so that none of it is taken as the next answer.
 *
 * Gives Line with the line in `line`; otherwise `line` is wiped.
 */
MaskedRead readMasked(ByteSource& in, ByteSink& out, std::string_view prompt, Secret& line);

}  // namespace quenvale
