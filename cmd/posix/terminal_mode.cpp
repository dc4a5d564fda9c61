/*
 * Derives the termios a read needs from the terminal's own mode, without touching the terminal.
 * Line forces canonical editing where it is missing, NoEcho is Line made byte by byte with inert
 * signals' keys disabled, and Raw comes straight from the own mode. lineKeysOf reads the editing
 * keys off that same Line mode.
 */
#include "terminal_mode.h"

#include <unistd.h>

#include <cstring>

namespace quenvale {
namespace {

// All four conditions must hold. A mode that has ICANON but also IGNCR, for instance, would drop
// the CR of Enter, so it is rebuilt.
bool editsLines(const termios& t) noexcept {
    return (t.c_lflag & ICANON) != 0 && (t.c_iflag & ICRNL) != 0 && (t.c_iflag & IGNCR) == 0 &&
           (t.c_lflag & EXTPROC) == 0;
}

void clear(tcflag_t& flags, tcflag_t bits) noexcept { flags &= static_cast<tcflag_t>(~bits); }

void byteByByte(termios& t) noexcept {
    clear(t.c_lflag, ICANON | ECHO | ECHONL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

int keyOf(const termios& t, int index) noexcept {
    return t.c_cc[index] == _POSIX_VDISABLE ? -1 : t.c_cc[index];
}

}  // namespace

termios readMode(const termios& own, TerminalMode mode, const InertSignals& inert) noexcept {
    termios t = own;
    switch (mode) {
        case TerminalMode::Raw:
            byteByByte(t);
            clear(t.c_iflag, IGNCR);
            t.c_cc[VINTR] = _POSIX_VDISABLE;
            break;
        case TerminalMode::NoEcho:
            // Built from Line rather than from own, so the keys that lineKeysOf reports from the
            // Line mode match the mode actually set.
            t = readMode(own, TerminalMode::Line, inert);
            byteByByte(t);
            if (inert.interrupt) t.c_cc[VINTR] = _POSIX_VDISABLE;
            if (inert.quit) t.c_cc[VQUIT] = _POSIX_VDISABLE;
            if (inert.suspend) t.c_cc[VSUSP] = _POSIX_VDISABLE;
            break;
        case TerminalMode::Line:
            if (!editsLines(t)) {
                t.c_lflag |= ICANON | ECHO;
                t.c_iflag |= ICRNL;
                clear(t.c_iflag, IGNCR);
                clear(t.c_lflag, EXTPROC);
            }
            break;
    }
    return t;
}

LineKeys lineKeysOf(const termios& own, const InertSignals& inert) noexcept {
    const termios t = readMode(own, TerminalMode::Line, inert);
    const bool extended = (t.c_lflag & IEXTEN) != 0;
    const bool signals = (t.c_lflag & ISIG) != 0;
    LineKeys keys;
    keys.endOfInput = keyOf(t, VEOF);
    // A key that acts only under ISIG or IEXTEN is reported as -1 when that flag is off, since the
    // terminal would then pass it through as a plain byte.
    keys.interrupt = signals ? keyOf(t, VINTR) : -1;
    keys.erase = keyOf(t, VERASE);
    keys.kill = keyOf(t, VKILL);
    keys.wordErase = extended ? keyOf(t, VWERASE) : -1;
    keys.literalNext = extended ? keyOf(t, VLNEXT) : -1;
    keys.reprint = extended && (t.c_lflag & ECHO) != 0 ? keyOf(t, VREPRINT) : -1;
    keys.endOfLine = keyOf(t, VEOL);
    keys.endOfLine2 = extended ? keyOf(t, VEOL2) : -1;
    if (signals) {
        keys.inertSignalKeys = {inert.interrupt ? keyOf(t, VINTR) : -1, inert.quit ? keyOf(t, VQUIT) : -1,
                                inert.suspend ? keyOf(t, VSUSP) : -1};
    }
    keys.signalKeysFlush = (t.c_lflag & NOFLSH) == 0;
    keys.utf8 = (t.c_iflag & IUTF8) != 0;
    keys.newlineIsCr = (t.c_iflag & INLCR) != 0;
    return keys;
}

bool sameMode(const termios& a, const termios& b) noexcept {
    // Only these five fields are compared, so padding and any other termios members never make two
    // modes differ.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace quenvale
