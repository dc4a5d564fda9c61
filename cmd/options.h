#pragma once

#include <optional>
#include <string_view>

#include "output.h"
#include "quenvale/secret.h"

namespace quenvale {

// What a single argument asks for. Two arguments are always the master
// password and the scene code, whatever they look like, and any other word
// or count starts the dialogue: only these exact words are options.
enum class Option { None, Help, Version, Copy };

// The option named by the command line: exactly one argument that is
// "--help"/"-h"/"/?", "--version"/"-V" or "--copy"/"-c"; otherwise None. Only
// compares the words, keeps no copy, so it may be called before the
// arguments are overwritten and its answer used after.
Option readOption(int argc, const char* const* argv) noexcept;

// The answers to --help and --version, whole.
extern const std::string_view usageText;
extern const std::string_view versionText;

// How long the clipboard keeps the password, from QUENVALE_CLEAR_SECONDS:
// whole seconds, decimal digits only (no sign, space or suffix), at most a
// day; 0 never clears. Unset, empty or anything else gives the default.
inline constexpr unsigned defaultClearSeconds = 45;
inline constexpr unsigned maxClearSeconds = 86400;
unsigned clearSecondsFrom(const char* value) noexcept;

// Copy mode, in place of the password line: puts the password on the
// clipboard and writes one line that says so and when it will be cleared;
// where no clipboard takes it, a line that says why and then the password as
// usual. Nothing of the password reaches `out` but in that fallback (and in
// the terminal's own clipboard escape, which only the terminal reads).
void deliverByCopy(Secret& password, ByteSink& out);

}  // namespace quenvale
