#pragma once

#include "byte_source.h"
#include "quenvale/secret.h"

namespace quenvale {

/*
 * Reads the first word of the current line into `value`.
 *
 * Skips white space (every Unicode white-space character, the ideographic
 * space U+3000 among them), then takes the bytes up to the next white space,
 * line end or end of input. LF and CR LF end a line; a CR not followed by LF
 * is white space. The word is stored as UTF-8: valid sequences byte for
 * byte, every other byte as U+FFFD. The rest of the line is consumed through
 * its line feed, so further words never reach the next read.
 *
 * When the line holds no word, or the input ends first (or is lost), `value`
 * is left as it was. A line that the source throws away (Input::Discarded)
 * is read afresh from what follows. Reads nothing past the line feed that
 * ends the line.
 */
void readWord(ByteSource& in, Secret& value);

}  // namespace quenvale
