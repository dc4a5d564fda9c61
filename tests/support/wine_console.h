#pragma once

// Runs a Windows program under wine on a new pseudo-terminal, where wine
// gives it a real console, and keeps a model of what the terminal screen
// shows: wine's console re-renders everything it writes (cursor moves, line
// erases, CR CR LF), so tests compare the screen, not the bytes.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace quenvale::testing {

class WineConsole {
public:
    // Runs `program` (a Windows path or a Unix path of an .exe) with `args`
    // under the wine64 loader named by QUENVALE_WINE64.
    WineConsole(const std::string& program, const std::vector<std::string>& args = {});
    ~WineConsole();
    WineConsole(const WineConsole&) = delete;
    WineConsole& operator=(const WineConsole&) = delete;

    // The first console in a new wine prefix takes many seconds to come up:
    // the waits are long, and cost nothing when all goes well.

    // Sends bytes as if typed at the keyboard.
    void type(std::string_view keys);

    // Reads until the screen shows `text` somewhere after the start of the
    // line where the last successful wait found its text; false when it
    // has not appeared within the time.
    bool waitFor(std::string_view text, int timeoutMs = 60000);

    // Waits until the line that the cursor is on shows exactly `text`.
    bool waitForLine(std::string_view text, int timeoutMs = 60000);

    // Waits for the program to end; its exit status, or -1.
    int waitExit(int timeoutMs = 60000);

    // What the screen shows: its lines, trailing blanks removed, joined by
    // line feeds.
    std::string screen() const;

private:
    void pump(int timeoutMs);
    // Says on standard error what a wait gave up on, so that a stall (the
    // program still running) is told apart from a wrong screen; false.
    bool timedOut(std::string_view what, std::string_view text, int timeoutMs) const;
    void render(std::string_view bytes);

    int master_ = -1;
    pid_t child_ = -1;
    std::vector<std::u32string> lines_{U""};
    std::size_t row_ = 0, col_ = 0;
    std::size_t searchFrom_ = 0;  // the line where the next wait starts
    std::string pending_;         // an escape sequence or UTF-8 cut short
};

}  // namespace quenvale::testing
