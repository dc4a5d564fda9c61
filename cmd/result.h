#pragma once

// The run's last words: the password under its heading, or with --copy on
// the clipboard and a line that says so.

#include "output.h"
#include "quenvale/secret.h"

namespace quenvale {

// Writes the heading and the password on two lines; with `copy`, puts the
// password on the clipboard instead and writes the heading and one line
// that says so and when it will be cleared (QUENVALE_CLEAR_SECONDS). Where
// nothing takes it, a line that says why, then the heading and the
// password as without `copy`. Nothing of the password reaches `out` but
// there (and in the terminal's own clipboard escape, which only the
// terminal reads).
void deliverResult(Secret& password, bool copy, ByteSink& out);

// How long the clipboard keeps the password, from QUENVALE_CLEAR_SECONDS:
// whole seconds, decimal digits only (no sign, space or suffix), at most a
// day; 0 never clears. Unset, empty or anything else gives the default.
inline constexpr unsigned defaultClearSeconds = 45;
inline constexpr unsigned maxClearSeconds = 86400;
unsigned clearSecondsFrom(const char* value) noexcept;

}  // namespace quenvale
