#include "terminal.h"

#include "code_pages.h"
#include "terminal_handle.h"
#include "windows_api.h"

namespace quenvale {
namespace {

// The console control handler runs on a thread of its own, so the state it
// shares with the reads is kept under a lock.
struct HeldConsole {
    SRWLOCK lock = SRWLOCK_INIT;
    bool taken = false;     // the session holds the console
    bool held = false;      // the read's mode is in force
    bool lineOpen = false;  // the prompt's line is open on the screen
    bool savedKnown = false;
    HANDLE console = nullptr;
    DWORD saved = 0;    // the console's own mode
    DWORD current = 0;  // the read's mode
    bool handlerInstalled = false;
};
HeldConsole console;

class Locked {
public:
    Locked() noexcept { AcquireSRWLockExclusive(&console.lock); }
    ~Locked() { ReleaseSRWLockExclusive(&console.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

constexpr DWORD rawCleared = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;

// Ctrl-Z: what a Windows console user types to end input. The console
// edits its own lines: the reader edits none.
LineKeys consoleKeys() noexcept {
    LineKeys keys;
    keys.endOfInput = 26;
    return keys;
}
const LineKeys keysOfConsole = consoleKeys();

DWORD withMode(DWORD m, TerminalMode mode) noexcept {
    switch (mode) {
        case TerminalMode::Raw:
            return m & ~rawCleared;
        case TerminalMode::NoEcho:
            return (m | ENABLE_LINE_INPUT) & ~DWORD{ENABLE_ECHO_INPUT};
        case TerminalMode::Line:
            // Echo needs line input; a console already editing lines stays
            // as the user set it.
            return (m & ENABLE_LINE_INPUT) != 0 ? m : m | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    }
    return m;
}

void writeLineFeed() noexcept {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    WriteFile(out, "\n", 1, &written, nullptr);
}

// The interrupt key as the byte 3 for the raw read that waits for it.
void injectInterrupt() noexcept {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = 'C';
    record.Event.KeyEvent.uChar.UnicodeChar = 3;
    record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    WriteConsoleInputW(console.console, &record, 1, &written);
}

// The console's own mode back, and the prompt's line ended. Under the lock.
void giveBack() noexcept {
    if (console.held && console.current != console.saved) {
        SetConsoleMode(console.console, console.saved);
    }
    console.held = false;
    if (console.lineOpen) {
        console.lineOpen = false;
        writeLineFeed();
    }
}

// Windows' own shape: the handler runs on its own thread while the reads
// wait in the console, so it gives the console back itself before the
// default handler ends the process.
BOOL WINAPI onControlEvent(DWORD event) {
    {
        Locked locked;
        // With processed input off a console gives Ctrl-C to the read as
        // the byte 3; some (wine's) raise the event all the same. Injected
        // only then: with processed input on, the byte would raise the
        // event again. Ctrl-Break is never a key of the read: it ends the
        // run, at the masked prompt too.
        if (event == CTRL_C_EVENT && console.taken && console.held &&
            (console.current & ENABLE_PROCESSED_INPUT) == 0) {
            injectInterrupt();
            return TRUE;
        }
        if (console.taken) giveBack();
    }
    restoreCodePages();
    // The default handler ends the process.
    return FALSE;
}

}  // namespace

TerminalSession::TerminalSession(const TerminalHandle& terminal) noexcept {
    Locked locked;
    console.console = static_cast<HANDLE>(terminal.console);
}

TerminalSession::~TerminalSession() { end(); }

Lending TerminalSession::take(ByteSink& out) noexcept {
    Locked locked;
    screen_.out = &out;
    if (!console.taken) {
        console.taken = true;
        console.savedKnown = false;
        console.held = false;
        console.lineOpen = false;
        if (!console.handlerInstalled) {
            console.handlerInstalled = SetConsoleCtrlHandler(onControlEvent, TRUE) != 0;
        }
    }
    return Lending::Lent;
}

Lending TerminalSession::beginRead(TerminalMode mode, std::string_view prompt) noexcept {
    {
        Locked locked;
        if (!console.taken) return Lending::Refused;
        if (!console.savedKnown) {
            if (!GetConsoleMode(console.console, &console.saved)) return Lending::Refused;
            console.savedKnown = true;
            console.current = console.saved;
        }
        const DWORD wanted = withMode(console.saved, mode);
        if (wanted != console.current && !SetConsoleMode(console.console, wanted)) {
            return Lending::Refused;
        }
        console.current = wanted;
        console.held = true;
        console.lineOpen = true;
    }
    screen_.write(prompt);
    return Lending::Lent;
}

void TerminalSession::endRead(bool lineFeed) noexcept {
    bool open = false;
    {
        Locked locked;
        open = console.lineOpen;
        console.lineOpen = false;
    }
    if (lineFeed && open) screen_.write("\n");
}

void TerminalSession::end() noexcept {
    Locked locked;
    if (!console.taken) return;
    console.lineOpen = false;
    giveBack();
    console.taken = false;
}

// A Windows console has no job control: nothing stops the process while it
// holds the console, and nothing is thrown away behind its back.
const LineKeys& TerminalSession::keys() const noexcept { return keysOfConsole; }

bool TerminalSession::readerEdits() const noexcept { return false; }

std::size_t TerminalSession::lineLimit() const noexcept { return 0; }

void TerminalSession::Screen::write(std::span<const std::uint8_t> bytes) {
    if (out != nullptr) out->write(bytes);
}

void TerminalSession::Screen::write(std::string_view text) {
    if (out != nullptr) out->write(text);
}

}  // namespace quenvale
