#pragma once

#include <cstddef>
#include <string_view>

#include "byte_source.h"
#include "output.h"
#include "quenvale/secret.h"
#include "terminal.h"

namespace quenvale {

// Bytes that may be handled on one masked line before its line end.
inline constexpr std::size_t maskedLineLimit = 512;

/*
 * Reads one line without showing it, for the master password.
 *
 * On a terminal, switches it to raw input first (failing at once, before the
 * prompt, if that is refused), and on every way out puts it back and prints
 * one line feed. Prints `prompt` unless empty, then one "*" per byte kept.
 * Bytes: 13 or 10 end the line; 8 and 127 erase the last byte kept
 * (printing backspace, space, backspace); 0 is ignored; 3 fails, and so
 * does the terminal's own interrupt key (when it is another), its
 * end-of-input key and the end of input.
 * Each byte is acted on and then counted: the 513th byte before the line end
 * (`maskedLineLimit` + 1) fails the read, and the rest of that line is then
 * consumed through its line end, the interrupt key or the end-of-input key,
 * so that none of it is taken as the next answer.
 *
 * Returns true with the line in `line`, or false with `line` wiped.
 */
bool readMasked(ByteSource& in, ByteSink& out, std::string_view prompt, Secret& line);

// The longest line readUnechoedLine keeps, as the terminal's own line.
inline constexpr std::size_t unechoedLineLimit = 4095;

/*
 * Reads one line that neither the terminal nor the program shows, from a
 * terminal that hands each byte over as it is typed (the fallback for the
 * master password), and edits it as the terminal's own line editing would,
 * with its keys: the erase key and Backspace (8) take back the last
 * character (its whole UTF-8 sequence when `keys.utf8`), the kill key the
 * whole line. CR or LF ends the line (the LF of a CR LF too), and so does
 * the end-of-input key; bytes beyond `unechoedLineLimit` are dropped. When
 * the terminal throws input away (a stop), the line held so far goes too.
 *
 * A line that the end of input ends is taken as it is. Returns false, with
 * `line` empty, when the input ends, or the end-of-input key comes, before
 * anything is held.
 */
bool readUnechoedLine(ByteSource& in, const LineKeys& keys, Secret& line);

}  // namespace quenvale
