#pragma once

// The stand-in shell of PtySession: a process that runs quenvale as a job on
// a pseudo-terminal and does what an interactive shell with job control does
// around it.

#include <termios.h>

#include <string>
#include <vector>

namespace quenvale::testing {

// How the job is started, as a person would start it.
enum class Job {
    // A job of the shell, in a process group of its own in the shell's
    // session: `quenvale`.
    OfTheShell,
    // In a session of its own while the shell keeps the terminal: `setsid
    // quenvale`.
    OwnSession,
    // The leader of the terminal's session, its window's only program:
    // `xterm -e quenvale`, `exec quenvale`. The shell then only watches.
    Leader,
};

struct ShellPlan {
    int slave = -1;
    int events = -1;    // the shell reports here
    int commands = -1;  // and takes its commands from here
    bool background = false;
    bool held = false;
    Job job = Job::OfTheShell;
    std::vector<int> ignored;  // signals the job inherits as ignored
    std::vector<int> blocked;  // and as blocked
    bool sshTerminal = false;  // SSH_TTY names the terminal, as sshd sets it
    std::vector<std::string> words;  // the job: a program and its arguments
};

// The editing mode of a shell's line editor, made from a line mode.
termios editingModeOf(const termios& cooked);

// Runs the job (`plan.words`) in front (or behind, while it keeps the
// terminal itself), and after each stop and at the end takes the terminal
// back, reports on `plan.events`: what happened, the exit status or the
// signal, the mode the job left, and what was waiting to be read; for a stop
// it then waits for a command on `plan.commands`: F (fg), B (bg) or K and a
// signal (kill), after any number of T and a mode (stty). A held job is
// started on the command G.
[[noreturn]] void runShell(const ShellPlan& plan);

}  // namespace quenvale::testing
