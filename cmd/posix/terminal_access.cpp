/*
 * Reopens the terminal and standard output through /proc/self/fd as non-blocking descriptions of
 * this process's own, falling back to the shared terminal descriptor. It also tells, by trying
 * TIOCSCTTY, whether another session holds the terminal. closeAccess closes only what openAccess
 * opened.
 */
#include "terminal_access.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace quenvale {
namespace {

int reopen(int fd, int access) noexcept {
    char path[32];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // The /proc link yields a new open file description, so the O_NONBLOCK set here leaves the
    // shared one's flags as they are.
    return open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

TerminalAccess openAccess(int terminal) noexcept {
    TerminalAccess access;
    access.input = reopen(terminal, O_RDONLY);
    access.ownInput = access.input >= 0;
    if (!access.ownInput) access.input = terminal;
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        access.screen = reopen(STDOUT_FILENO, O_WRONLY);
    }
    return access;
}

void closeAccess(TerminalAccess& access) noexcept {
    if (access.ownInput) close(access.input);
    if (access.screen >= 0) close(access.screen);
    access = TerminalAccess{};
}

bool isControllingTerminal(int fd) noexcept { return tcgetpgrp(fd) >= 0; }

bool heldByAnotherSession(int fd) noexcept {
    if (isControllingTerminal(fd) || errno != ENOTTY) return false;
    if (getsid(0) != getpid()) return false;
    // Success, or any error but EPERM, answers no. With EPERM, a /dev/tty that still opens means
    // some controlling terminal exists, so the refusal proves nothing.
    if (ioctl(fd, TIOCSCTTY, 0) == 0 || errno != EPERM) return false;
    const int controlling = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (controlling >= 0) {
        close(controlling);  // another controlling terminal: no telling
        return false;
    }
    return true;
}

}  // namespace quenvale
