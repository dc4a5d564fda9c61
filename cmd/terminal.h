#pragma once

// The terminal, lent to the program for the dialogue: its mode saved once,
// switched for each read and given back on every way out, the signals that
// could leave it changed, and what the screen shows of the read in progress.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "line_editor.h"
#include "output.h"

namespace quenvale {

// Names a terminal (a console on Windows); each platform defines it in its
// own terminal_handle.h.
struct TerminalHandle;

enum class TerminalMode {
    // Bytes arrive one at a time, without line editing and without echo.
    // Signals stay on, but the interrupt key arrives as the byte 3.
    Raw,
    // Nothing shown of what is typed. Where the platform can (POSIX), the
    // typed bytes also leave the terminal as they are typed, without its line
    // editing, so that none wait in the terminal's line for whoever reads it
    // next; the reader then edits the line itself (readerEdits()).
    NoEcho,
    // Line editing as the user set it; only a terminal that does not edit
    // lines ending at Enter gets canonical input, CR read as NL and echo.
    Line,
};

// How the terminal could be had.
enum class Lending {
    Lent,
    // The mode could not be set; nothing was changed or shown.
    Refused,
    // Another session holds the terminal (POSIX): its shell reads it too, so
    // nothing may be read from it. Nothing was read or changed.
    Foreign,
    // The terminal hung up, or is held behind for good (a process group
    // that no shell can bring to the front): nothing more can be read.
    Lost,
};

/*
 * One per run and terminal (the platform's byte source holds it).
 *
 * take() lends the terminal for the dialogue, end() gives it back; between
 * them each read asks for its mode with beginRead() and ends with
 * endRead(). The mode is saved once, when it is first needed, from the
 * foreground (waiting there, stopped, for as long as it takes); every read's
 * mode is made from it, and no mode is changed while the process is behind.
 * Raw and NoEcho reads throw away what was typed before their prompt (shown
 * in clear, or meant for someone else); Line keeps it (a paste).
 *
 * end() puts the saved mode back and throws away input typed but not read,
 * so that what is left of a paste does not run in the shell, and ends the
 * open prompt's line; so does every signal that ends the process, and every
 * stop, which then stops it. After a stop and the continue in the
 * foreground, the next read takes its mode again, throws away what was typed
 * meanwhile, shows its prompt anew and gives Input::Discarded; a continue
 * that followed no stop changes nothing. A mode set while the process was
 * stopped is the one given back at the end. Signals inherited as ignored stay
 * ignored (but SIGCONT, which the session needs); a hang-up ends the reads
 * with Input::Lost.
 */
class TerminalSession {
public:
    explicit TerminalSession(const TerminalHandle& terminal) noexcept;
    ~TerminalSession();  // end()
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Takes the terminal, its output going to `out` (standard output) until
    // end(). Lent, or Foreign with nothing done. Taking it again after end()
    // lends it anew.
    Lending take(ByteSink& out) noexcept;

    // Puts the terminal in `mode` for the read that follows and shows
    // `prompt`, which is shown again after a stop. Refused (nothing shown)
    // when the mode cannot be set, Lost as for reads.
    Lending beginRead(TerminalMode mode, std::string_view prompt) noexcept;

    // The read is over; with `lineFeed`, its line is ended on the screen.
    void endRead(bool lineFeed) noexcept;

    void end() noexcept;

    // The output, while taken: what is written there waits for the terminal
    // as reads do, so that no signal waits behind it (Ctrl-S).
    ByteSink& screen() noexcept { return screen_; }

    // The keys of the terminal's own line editing.
    const LineKeys& keys() const noexcept;

    // Whether a NoEcho read hands each byte over for the reader to edit.
    bool readerEdits() const noexcept;

    // The longest line that a Line read can give whole; 0 for no limit.
    std::size_t lineLimit() const noexcept;

private:
    class Screen final : public ByteSink {
    public:
        void write(std::span<const std::uint8_t> bytes) override;
        void write(std::string_view text) override;
        ByteSink* out = nullptr;
    };

    Screen screen_;
};

}  // namespace quenvale
