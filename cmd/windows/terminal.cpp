#include "terminal.h"

#include <array>
#include <cstddef>

#include "code_pages.h"
#include "terminal_handle.h"
#include "windows_api.h"

namespace quenvale {
namespace {

// The console control handler runs on a thread of its own, so the state it
// shares with the reads is kept under a lock.
struct HeldConsole {
    SRWLOCK lock = SRWLOCK_INIT;
    bool active = false;    // a guard is active: a read is in progress
    bool held = false;      // the guards' mode is in force
    bool lineOpen = false;  // the prompt's line is open on the screen
    HANDLE console = nullptr;
    DWORD saved = 0;    // the console's own mode, saved by the outermost guard
    DWORD changed = 0;  // the mode of the innermost guard
    // What each inner guard gives back, by nesting depth.
    std::array<DWORD, 8> givenBack{};
    int depth = 0;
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
// Ctrl-Z: what a Windows console user types to end input.
constexpr int endOfInputKey = 26;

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

// The read lets go of the console for good: the saved mode back and the
// prompt's line ended.
void letGo() noexcept {
    if (!console.active) {
        return;
    }
    if (console.held) {
        SetConsoleMode(console.console, console.saved);
        console.held = false;
    }
    if (console.lineOpen) {
        console.lineOpen = false;
        writeLineFeed();
    }
}

BOOL WINAPI onControlEvent(DWORD event) {
    {
        Locked locked;
        // With processed input off a console gives Ctrl-C to the read as
        // the byte 3; some (wine's) raise the event all the same. Injected
        // only then: with processed input on, the byte would raise the
        // event again. Ctrl-Break is never a key of the read: it ends the
        // run, at the masked prompt too.
        if (event == CTRL_C_EVENT && console.active && console.held &&
            (console.changed & ENABLE_PROCESSED_INPUT) == 0) {
            injectInterrupt();
            return TRUE;
        }
        letGo();
    }
    restoreCodePages();
    // The default handler ends the process.
    return FALSE;
}

bool setMode(DWORD mode) noexcept { return SetConsoleMode(console.console, mode) != 0; }

}  // namespace

TerminalGuard::TerminalGuard(const TerminalHandle& handle, TerminalMode mode) noexcept {
    const HANDLE input = static_cast<HANDLE>(handle.console);
    Locked locked;
    if (console.active) {
        // Nested: the handler is in place and the console is ours.
        if (input != console.console || console.depth == static_cast<int>(console.givenBack.size())) {
            return;
        }
        const DWORD changed = withMode(console.changed, mode);
        if (console.held && changed != console.changed && !setMode(changed)) {
            return;
        }
        level_ = console.depth++;
        console.givenBack[static_cast<std::size_t>(level_)] = console.changed;
        console.changed = changed;
        active_ = true;
        eofByte_ = endOfInputKey;
        return;
    }

    DWORD saved = 0;
    if (!GetConsoleMode(input, &saved)) {
        return;
    }
    console.console = input;
    console.saved = saved;
    console.changed = withMode(saved, mode);
    console.depth = 0;
    console.lineOpen = false;
    if (!console.handlerInstalled) {
        console.handlerInstalled = SetConsoleCtrlHandler(onControlEvent, TRUE) != 0;
    }
    if (console.changed != saved && !setMode(console.changed)) {
        return;
    }
    console.active = true;
    console.held = true;
    active_ = true;
    outermost_ = true;
    eofByte_ = endOfInputKey;
}

TerminalGuard::~TerminalGuard() {
    if (!active_) {
        return;
    }
    Locked locked;
    if (outermost_) {
        if (console.held && console.changed != console.saved) {
            setMode(console.saved);
        }
        console.held = false;
        console.active = false;
        console.lineOpen = false;
        return;
    }
    // Guards end in the reverse order of their start.
    const DWORD previous = console.givenBack[static_cast<std::size_t>(level_)];
    console.depth = level_;
    if (console.held && previous != console.changed) {
        setMode(previous);
    }
    console.changed = previous;
}

void terminalShows(std::string_view, const Secret*) noexcept {
    Locked locked;
    if (console.active) console.lineOpen = true;
}

void terminalLineClosed() noexcept {
    Locked locked;
    console.lineOpen = false;
}

// A Windows console has no job control: nothing stops the process while it
// holds the console, and nothing is thrown away behind its back.
void resumeTerminal() noexcept {}

std::uint32_t terminalDiscards() noexcept { return 0; }

void restoreTerminal() noexcept {
    Locked locked;
    if (console.active && console.held) {
        if (console.changed == console.saved || setMode(console.saved)) {
            console.held = false;
        }
    }
}

}  // namespace quenvale
