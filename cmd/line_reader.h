#pragma once

// One answer's line at a terminal, read whole before its first word is
// taken, so that a line that the terminal cut or threw away is seen as such.

#include <cstddef>

#include "byte_source.h"
#include "line_editor.h"
#include "quenvale/secret.h"

namespace quenvale {

enum class LineRead {
    Line,
    // Longer than the terminal's line holds: what was typed is not all there.
    TooLong,
    // The end of input before anything (the end-of-input key at its start).
    End,
    // The terminal hung up, or cannot be read.
    Lost,
};

/*
 * Reads one line that the terminal's own line editing hands over, through
 * its LF (not kept). A line that the end of input ends is taken as it is.
 * When the terminal throws its input away (a stop), the line read so far
 * goes with it. A line of `limit` bytes or more before its LF reached the
 * terminal's limit, which cuts what is typed beyond it: TooLong. A `limit`
 * of 0 sets none.
 */
LineRead readTerminalLine(ByteSource& in, std::size_t limit, Secret& line);

/*
 * Reads one line from a terminal that hands each byte over as it is typed,
 * editing it as the terminal's own line would (LineEditor, with `keys`). CR
 * or LF ends it (the LF of a CR LF too); so do the end-of-input key and the
 * end-of-line keys. When the terminal throws input away (a stop), the line
 * held so far goes too. A line that the end of input ends is taken as it is;
 * TooLong where bytes beyond the terminal's line limit were dropped.
 */
LineRead readEditedLine(ByteSource& in, const LineKeys& keys, Secret& line);

}  // namespace quenvale
