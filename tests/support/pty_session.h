#pragma once

// Runs quenvale on a new pseudo-terminal, as the foreground job of a small
// stand-in shell in the same session, so that job-control stops behave as
// they do for a person at a terminal.

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>

namespace quenvale::testing {

class PtySession {
public:
    // In the background, the job starts while the shell holds the terminal
    // in a line editor's mode, as a shell does at its prompt; foreground()
    // then continues it in front, as `fg` does.
    enum class Start { Foreground, Background };
    explicit PtySession(Start start = Start::Foreground);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Sends bytes as if typed at the keyboard.
    void type(std::string_view keys);

    // Reads the screen until `text` appears after what earlier calls found;
    // false when it has not appeared within the time.
    bool waitFor(std::string_view text, int timeoutMs = 5000);

    // Everything the program has shown so far.
    const std::string& screen() const { return screen_; }

    // The terminal's mode now, and before the program started.
    termios mode() const;
    const termios& initialMode() const { return initial_; }

    // Waits until the terminal is (or is not) in non-canonical mode.
    bool waitForCanonical(bool canonical, int timeoutMs = 5000) const;

    void signal(int sig) const;

    enum class Event { None, Stopped, Ended };
    // The next thing the shell saw happen to the job. For Ended, `status`
    // is the exit status, or 128 plus the number of the ending signal.
    Event waitEvent(int& status, int timeoutMs = 5000);

    // Closes the terminal's master side, as when a terminal window closes.
    void hangUp();

    // For a job started in the background and stopped: gives it the
    // terminal, in the mode it had before the shell's, and continues it.
    void foreground();

private:
    void pump(int timeoutMs);

    int master_ = -1;
    int slave_ = -1;
    int events_ = -1;
    int commands_ = -1;
    pid_t shell_ = -1;
    pid_t job_ = -1;
    bool ended_ = false;
    termios initial_{};
    std::string screen_;
    std::size_t found_ = 0;
};

bool sameMode(const termios& a, const termios& b);

}  // namespace quenvale::testing
