#pragma once

#include <cstdint>

#include "byte_source.h"

namespace quenvale {

/*
 * Reads one byte from the terminal `fd`, for its byte source.
 *
 * While the terminal's session is taken, the read goes through it: it waits
 * in the foreground, in the read's mode, with the caught signals let in only
 * while it waits, and acts on them (see TerminalSession). Otherwise a plain
 * read. Byte, End at the end-of-input key of a line mode, Discarded after a
 * stop, Lost once the terminal hung up or cannot be read.
 */
Input readTerminal(int fd, std::uint8_t& byte) noexcept;

}  // namespace quenvale
