#pragma once

// A line edited as a terminal's own line editing edits it, for a read that
// takes each byte as it is typed (the fallback for the master password).

#include <array>
#include <cstddef>
#include <cstdint>

#include "quenvale/secret.h"

namespace quenvale {

// The longest line a terminal's line editing holds (Linux's canonical line,
// its end aside).
inline constexpr std::size_t terminalLineLimit = 4095;

// The editing keys of a terminal's mode, as bytes; -1 where disabled.
struct LineKeys {
    int endOfInput = -1;  // VEOF
    int interrupt = -1;   // VINTR, where it sends a signal
    int erase = -1;       // VERASE
    int kill = -1;        // VKILL
    int wordErase = -1;   // VWERASE
    int literalNext = -1; // VLNEXT
    int reprint = -1;     // VREPRINT, where the terminal takes it (echo on)
    int endOfLine = -1;   // VEOL
    int endOfLine2 = -1;  // VEOL2
    // The keys of signals that would do nothing (ignored or blocked), which
    // the terminal hands over as bytes: the terminal's own line would still
    // be thrown away by them, unless `signalKeysFlush` is false (NOFLSH).
    std::array<int, 3> inertSignalKeys = {-1, -1, -1};
    bool signalKeysFlush = true;
    bool utf8 = false;         // IUTF8: an erase takes a whole UTF-8 character
    bool newlineIsCr = false;  // INLCR: Ctrl-J arrives as CR, an ordinary byte
};

/*
 * Edits one line with `keys`, byte by byte, as the terminal's canonical line
 * would: the erase key and Backspace (8) take back one character, the word
 * erase key one word (with the characters that are not letters, digits or
 * '_' before it), the kill key the whole line, the literal-next key makes
 * the next byte an ordinary one, the reprint key and the keys in
 * `inertSignalKeys` are taken (the latter throwing the line away). LF, and
 * CR where it is not Ctrl-J (`newlineIsCr`), end the line; so do the
 * end-of-input key and the end-of-line keys, which the line then holds as
 * the terminal's would. Bytes beyond `terminalLineLimit` are dropped, and
 * the line is then too long.
 */
class LineEditor {
public:
    enum class Step {
        More,        // the line goes on
        LineEnd,     // ended by a line end (not held)
        Delimited,   // ended by the end-of-input key (not held) or an end-of-line key (held)
        EndOfInput,  // the end-of-input key before anything was held
    };

    explicit LineEditor(const LineKeys& keys) noexcept : keys_(keys) {}

    // Takes one byte typed.
    Step take(std::uint8_t byte);

    // The terminal threw away what was typed (a stop): so goes the line.
    void discard() noexcept;

    const Secret& line() const noexcept { return line_; }
    Secret& line() noexcept { return line_; }

    // Whether bytes were dropped because the line was full.
    bool tooLong() const noexcept { return tooLong_; }

private:
    void append(std::uint8_t byte);
    std::size_t lastCharacter() const noexcept;
    void eraseCharacter() noexcept;
    void eraseWord() noexcept;

    const LineKeys keys_;
    Secret line_;
    bool literal_ = false;
    bool tooLong_ = false;
};

}  // namespace quenvale
