#pragma once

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

}  // namespace quenvale
