#include "stand_in_shell.h"

#include "process.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quenvale::testing {
namespace {

// What is waiting to be read, as a line editor taking the terminal sees it:
// a line half typed in canonical mode included.
std::string readWaiting(int slave, const termios& editing) {
    termios peek = editing;
    peek.c_cc[VMIN] = 0;
    tcsetattr(slave, TCSANOW, &peek);
    std::string waiting;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(slave, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        waiting.append(buf, static_cast<std::size_t>(n));
    }
    tcsetattr(slave, TCSANOW, &editing);
    return waiting;
}

// Starts the job: its session and process group, what it inherits, then,
// once the shell says go, the program.
pid_t startJob(const ShellPlan& plan, const int go[2]) {
    return startChild(plan.words, {plan.slave, plan.slave, plan.slave}, [&plan, go] {
        ::close(go[1]);
        ::signal(SIGHUP, SIG_DFL);
        ::signal(SIGTTOU, SIG_DFL);
        switch (plan.job) {
            case Job::OfTheShell:
                setpgid(0, 0);
                break;
            case Job::OwnSession:
                setsid();
                break;
            case Job::Leader:
                setsid();
                ioctl(plan.slave, TIOCSCTTY, 0);
                break;
        }
        if (plan.sshTerminal) setenv("SSH_TTY", ttyname(plan.slave), 1);
        for (int sig : plan.ignored) ::signal(sig, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int sig : plan.blocked) sigaddset(&blocked, sig);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        char byte;
        if (!readExactly(go[0], &byte, 1)) _exit(121);
    });
}

}  // namespace

termios editingModeOf(const termios& cooked) {
    // What a shell's line editor sets while it reads a command.
    termios editing = cooked;
    editing.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    editing.c_iflag &= static_cast<tcflag_t>(~ICRNL);
    editing.c_cc[VMIN] = 1;
    editing.c_cc[VTIME] = 0;
    return editing;
}

void runShell(const ShellPlan& plan) {
    const int slave = plan.slave;
    setsid();
    // A leader of its own takes the terminal, which then no session holds.
    if (plan.job != Job::Leader) ioctl(slave, TIOCSCTTY, 0);
    // The shell outlives a hang-up so that it can report how the job ended,
    // and takes the terminal back from the background like any shell.
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGTTOU, SIG_IGN);

    int go[2];
    if (pipe(go) != 0) _exit(120);
    const pid_t job = startJob(plan, go);
    ::close(go[0]);
    const bool jobControl = plan.job == Job::OfTheShell;
    if (jobControl) setpgid(job, job);
    termios cooked{};
    tcgetattr(slave, &cooked);
    termios editing = editingModeOf(cooked);
    if (plan.background) {
        tcsetattr(slave, TCSANOW, &editing);
    } else if (jobControl) {
        tcsetpgrp(slave, job);
    }
    writeAll(plan.events, &job, sizeof job);
    if (plan.held) {
        char command = 0;
        if (!readExactly(plan.commands, &command, 1) || command != 'G') _exit(125);
    }
    writeAll(go[1], "g", 1);
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            _exit(122);
        }
        termios at{};
        tcgetattr(slave, &at);
        tcsetpgrp(slave, getpgrp());
        const std::string waiting = readWaiting(slave, editing);
        const bool stopped = WIFSTOPPED(status);
        const int code = stopped ? WSTOPSIG(status)
                                 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const std::size_t size = waiting.size();
        writeAll(plan.events, stopped ? "S" : "E", 1);
        writeAll(plan.events, &code, sizeof code);
        writeAll(plan.events, &at, sizeof at);
        writeAll(plan.events, &size, sizeof size);
        writeAll(plan.events, waiting.data(), size);
        if (!stopped) _exit(0);

        char command = 0;
        if (!readExactly(plan.commands, &command, 1)) _exit(123);
        while (command == 'T') {
            if (!readExactly(plan.commands, &cooked, sizeof cooked)) _exit(126);
            editing = editingModeOf(cooked);
            tcsetattr(slave, TCSANOW, &editing);
            if (!readExactly(plan.commands, &command, 1)) _exit(123);
        }
        if (command == 'F') {
            tcsetattr(slave, TCSANOW, &cooked);
            tcsetpgrp(slave, job);
        } else if (command == 'K') {
            int sig = 0;
            if (!readExactly(plan.commands, &sig, sizeof sig)) _exit(124);
            kill(-job, sig);
        }
        kill(-job, SIGCONT);
    }
}

}  // namespace quenvale::testing
