#pragma once

// Runs quenvale on a new pseudo-terminal, as a job of a small stand-in shell
// with job control in the same session, so that stops behave as they do for
// a person at a terminal, and what the shell would read afterwards can be
// seen.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "stand_in_shell.h"

namespace quenvale::testing {

class PtySession {
public:
    // In the background, the job starts while the shell holds the terminal
    // in a line editor's mode, as a shell does at its prompt; foreground()
    // then continues it in front, as `fg` does. Held: in front, but the
    // program is started only by start(), as after a `sleep 1;` before it,
    // so that keys can be typed before it runs.
    enum class Start { Foreground, Background, Held };

    struct Options {
        Start start = Start::Foreground;
        // With Background: started only by start(), as Held.
        bool held = false;
        // Changes the terminal's mode before the job starts, as a `stty`
        // before the command would; that mode is initialMode().
        std::function<void(termios&)> setup;
        std::vector<std::string> args;  // after the program's name
        Job job = Job::OfTheShell;
        // What the job inherits, as from `env --ignore-signal=...` and
        // `env --block-signal=...`.
        std::vector<int> ignored;
        std::vector<int> blocked;
        // SSH_TTY names the terminal, as sshd sets it for `ssh -t`.
        bool sshTerminal = false;
    };

    explicit PtySession(Start start = Start::Foreground,
                        const std::function<void(termios&)>& setup = nullptr,
                        const std::vector<std::string>& args = {});
    explicit PtySession(const Options& options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Starts the program of a held session.
    void start();

    // Sends bytes as if typed at the keyboard.
    void type(std::string_view keys);

    // Stops and restarts the terminal's output (tcflow), as a terminal
    // does on flow control: the program's writes wait meanwhile.
    void holdOutput(bool hold) const;

    // The terminal's slave side, one open file with the job's standard
    // input and output: its file status flags (O_NONBLOCK) are the job's.
    int terminal() const { return slave_; }

    // Reads the screen until `text` appears after what earlier calls found;
    // false when it has not appeared within the time.
    bool waitFor(std::string_view text, int timeoutMs = 5000);

    // Everything the program has shown so far.
    const std::string& screen() const { return screen_; }

    // The terminal's mode now, and before the program started.
    termios mode() const;
    const termios& initialMode() const { return initial_; }

    // The mode of the shell's line editor, which it sets whenever it takes
    // the terminal back.
    const termios& editingMode() const { return editing_; }

    // Waits until the terminal is (or is not) in non-canonical mode.
    bool waitForCanonical(bool canonical, int timeoutMs = 5000) const;

    // Waits until the program has read all that the terminal lets it read
    // of what was typed (a line not yet ended stays the terminal's).
    bool waitForAllRead(int timeoutMs = 5000) const;

    // Waits until at least `count` typed bytes wait in the terminal to be
    // read: typed keys reach it a moment after type() returns.
    bool waitForWaiting(int count, int timeoutMs = 5000) const;

    // Sends a signal to the job, from outside, as `kill` from another
    // terminal does.
    void signal(int sig) const;
    pid_t job() const { return job_; }

    enum class Event { None, Stopped, Ended };
    // The next thing the shell saw happen to the job. For Ended, `status`
    // is the exit status, or 128 plus the number of the ending signal; for
    // Stopped, the stopping signal. After each, the shell takes the
    // terminal back into its line editor's mode and reads what is waiting.
    Event waitEvent(int& status, int timeoutMs = 5000);
    // The terminal's mode when the job stopped or ended, before the shell
    // changed it.
    const termios& eventMode() const { return eventMode_; }
    // What the shell read then: input that the job left behind, which a
    // real shell would take as its next command line.
    const std::string& shellRead() const { return shellRead_; }

    // For a stopped job: `fg`, which gives it the terminal in the mode of
    // before the shell's line editor and continues it; `bg`, which
    // continues it behind while the shell keeps the terminal; and `kill`,
    // which sends `sig` and then continues it so that it sees it.
    void foreground();
    void background();
    void kill(int sig);
    // A `stty` at the shell's prompt while the job is stopped: `mode` is
    // the one that the next `fg` gives the job.
    void stty(const termios& mode);

    // Closes the terminal's master side, as when a terminal window closes.
    void hangUp();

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
    termios editing_{};
    termios eventMode_{};
    std::string shellRead_;
    std::string screen_;
    std::size_t found_ = 0;
};

bool sameMode(const termios& a, const termios& b);

// The mode a new pseudo-terminal has.
termios newTerminalMode();

}  // namespace quenvale::testing
