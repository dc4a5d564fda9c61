#include "clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "memory_lock.h"

namespace quenvale {
namespace {

// A clipboard tool that takes longer than this is given up: xclip and
// wl-copy return as soon as they own the selection.
constexpr int toolTimeLimitMs = 5000;

// The absolute path of `name` in a folder of PATH. Relative entries (an
// empty one means the current folder) are skipped, so that the folder the
// program runs in cannot choose what it runs.
std::optional<std::string> findTool(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return std::nullopt;
    }
    for (std::string_view rest = path;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate(folder);
            candidate += '/';
            candidate += name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(colon + 1);
    }
}

// One way to the clipboard: the tools' command lines (the text always goes
// on standard input) and the only variables they are given. None of these
// tools can offer a second target beside the text, so the
// x-kde-passwordManagerHint mark for clipboard managers cannot be set
// through them.
struct Clipboard {
    std::string tool;  // named in a failure's reason
    std::string place;  // which clipboard: names its pending clear
    std::vector<std::string> copy;
    std::vector<std::string> paste;
    std::vector<std::string> clear;  // run with empty input
    std::vector<std::string> environment;
};

void keepVariable(std::vector<std::string>& environment, const char* name) {
    if (const char* value = std::getenv(name)) {
        environment.push_back(std::string(name) + '=' + value);
    }
}

std::optional<Clipboard> findClipboard() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0') {
        const auto copy = findTool("wl-copy");
        const auto paste = findTool("wl-paste");
        if (copy && paste) {
            const std::string type = "text/plain;charset=utf-8";
            Clipboard c{"wl-copy", std::string("wayland-") + wayland, {*copy, "--type", type},
                        {*paste, "--no-newline", "--type", type}, {}, {}};
            // An empty text: wl-copy --clear is not honoured by every
            // compositor (weston ignores it).
            c.clear = c.copy;
            keepVariable(c.environment, "WAYLAND_DISPLAY");
            keepVariable(c.environment, "XDG_RUNTIME_DIR");
            // wl-copy runs `cat` to take its input: the system's, not one
            // that the caller's PATH names.
            c.environment.push_back("PATH=/usr/bin:/bin");
            return c;
        }
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return std::nullopt;
    }
    Clipboard c;
    c.place = std::string("x11-") + display;
    if (const auto xclip = findTool("xclip")) {
        c.tool = "xclip";
        c.copy = {*xclip, "-selection", "clipboard", "-in"};
        c.paste = {*xclip, "-selection", "clipboard", "-out"};
        c.clear = c.copy;
    } else if (const auto xsel = findTool("xsel")) {
        c.tool = "xsel";
        c.copy = {*xsel, "--clipboard", "--input"};
        c.paste = {*xsel, "--clipboard", "--output"};
        c.clear = {*xsel, "--clipboard", "--clear"};
    } else {
        return std::nullopt;
    }
    keepVariable(c.environment, "DISPLAY");
    keepVariable(c.environment, "XAUTHORITY");
    keepVariable(c.environment, "HOME");  // for ~/.Xauthority
    return c;
}

// A null-terminated vector of pointers into `words`, for posix_spawn.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return pointers;
}

struct ToolRun {
    bool ok = false;
    std::string reason;
};

void closeFd(int& fd) noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Runs `command` with the clipboard's variables only and no shell, `input`
// on its standard input and its errors dropped; its output, when `output`
// is given, into `output` (at most `limit` bytes; more makes the run fail).
// Stopped, with whatever it started, after the time limit.
ToolRun runTool(const Clipboard& c, std::vector<std::string> command,
                std::span<const std::uint8_t> input, Secret* output, std::size_t limit) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0 || (output != nullptr && ::pipe2(out, O_CLOEXEC) != 0)) {
        closeFd(in[0]);
        closeFd(in[1]);
        return {false, "no pipe for " + c.tool};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (output != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, to stop all of it; default signals, none blocked.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> environment = c.environment;
    const std::vector<char*> argv = pointersTo(command);
    const std::vector<char*> envp = pointersTo(environment);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(in[0]);
    closeFd(out[1]);
    if (spawned != 0) {
        closeFd(in[1]);
        closeFd(out[0]);
        return {false, c.tool + " could not be started"};
    }

    // The input is far smaller than a pipe's buffer: this write never waits.
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    closeFd(in[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(toolTimeLimitMs);
    std::array<std::uint8_t, 256> buffer{};
    const WipeGuard wipeBuffer(buffer);
    bool tooLong = false;
    int status = 0;
    bool ended = false;
    while (!ended || out[0] >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            if (!ended) {
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }
            closeFd(out[0]);
            return {false, c.tool + " did not finish within " + std::to_string(toolTimeLimitMs / 1000) +
                               " seconds"};
        }
        const int wait = static_cast<int>(std::min<long long>(left.count(), 20));
        if (out[0] >= 0) {
            pollfd p = {out[0], POLLIN, 0};
            if (::poll(&p, 1, wait) > 0) {
                const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
                if (n > 0) {
                    const auto got = static_cast<std::size_t>(n);
                    if (output->size() + got > limit) {
                        tooLong = true;
                    } else {
                        output->append(std::span(buffer).first(got));
                    }
                } else if (n == 0 || errno != EINTR) {
                    closeFd(out[0]);
                }
            }
        } else {
            ::poll(nullptr, 0, wait);
        }
        if (!ended) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            ended = done == pid || (done < 0 && errno != EINTR);
        }
    }
    if (WIFSIGNALED(status)) {
        return {false, c.tool + " was ended by signal " + std::to_string(WTERMSIG(status))};
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {false, c.tool + " ended with status " + std::to_string(WEXITSTATUS(status))};
    }
    if (tooLong) {
        return {false, c.tool + " gave more than was asked for"};
    }
    return {true, {}};
}

// The name of the pending clear of this user on this clipboard, in the
// abstract socket namespace: no file is written, and it vanishes with the
// process that holds it.
union SocketAddress {
    sockaddr any;
    sockaddr_un local;
};

socklen_t pendingClearAddress(const Clipboard& c, SocketAddress& address) {
    std::string name = "quenvale-clear-" + std::to_string(::getuid()) + '-' + c.place;
    address = {};
    address.local.sun_family = AF_UNIX;
    name.resize(std::min(name.size(), sizeof address.local.sun_path - 1));
    std::memcpy(address.local.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

uid_t peerUser(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return static_cast<uid_t>(-1);
    }
    return credentials.uid;
}

// Takes the name of the pending clear, after asking the process that holds
// it, if it is this user's, to give up its own clear and waiting for it to
// end. The listening socket, or -1 when the name cannot be had.
int takeOverPendingClear(const Clipboard& c) {
    SocketAddress address;
    const socklen_t size = pendingClearAddress(c, address);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0) return -1;
        if (::bind(listener, &address.any, size) == 0 && ::listen(listener, 4) == 0) {
            return listener;
        }
        const int error = errno;
        ::close(listener);
        if (error != EADDRINUSE) return -1;
        const int earlier = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (earlier < 0) return -1;
        if (::connect(earlier, &address.any, size) == 0) {
            if (peerUser(earlier) != ::getuid()) {
                ::close(earlier);
                return -1;
            }
            // It closes the connection when it ends.
            pollfd p = {earlier, POLLIN, 0};
            ::poll(&p, 1, 2000);
        }
        ::close(earlier);
    }
    return -1;
}

// The detached process: waits, then clears the clipboard if it still holds
// `password`. Holds nothing but the password to compare with (and what it
// reads back to compare), and wipes both before it ends. A later copy to
// the same clipboard ends it early, without a clear.
[[noreturn]] void runPendingClear(const Clipboard& c, Secret& password, unsigned seconds, int listener) {
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
    }
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Memory locks are not inherited.
    lockSecretMemory();
    // Nothing of the run it came from stays open: no terminal, no pipe that
    // a caller waits to see closed.
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (listener >= 0) {
        // Not passed on to the tools: a clipboard owner they leave behind
        // would hold the name after this process has ended.
        if (listener == 3) {
            ::fcntl(3, F_SETFD, FD_CLOEXEC);
        } else {
            listener = ::dup3(listener, 3, O_CLOEXEC) == 3 ? 3 : -1;
        }
    }
    ::close_range(listener >= 0 ? 4 : 3, ~0U, 0);
    if (::chdir("/") != 0) {
        // Stays where it is; it opens no file.
    }

    const int timer = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC);
    // Time asleep counts: the clear is due 45 seconds after the copy,
    // however long the machine was suspended in between.
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(seconds);
    ::timerfd_settime(timer, 0, &due, nullptr);
    bool replaced = false;
    for (;;) {
        std::array<pollfd, 2> p = {{{timer, POLLIN, 0}, {listener, POLLIN, 0}}};
        if (::poll(p.data(), listener >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if ((p[0].revents & POLLIN) != 0) break;
        if ((p[1].revents & POLLIN) != 0) {
            const int later = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            const bool mine = later >= 0 && peerUser(later) == ::getuid();
            if (later >= 0) ::close(later);
            if (mine) {
                replaced = true;
                break;
            }
        }
    }
    if (!replaced) {
        Secret now;
        const ToolRun read = runTool(c, c.paste, {}, &now, password.size());
        const bool same = read.ok && now.size() == password.size() &&
                          std::memcmp(now.data(), password.data(), now.size()) == 0;
        now.clear();
        if (same) {
            runTool(c, c.clear, {}, nullptr, 0);
        }
    }
    password.clear();
    wipeStack();
    _exit(0);
}

// Leaves the pending clear to a process of its own that outlives this one:
// forked twice, in a session of its own, so that it belongs to no terminal
// and no caller waits for it.
// The name is taken here, before the run ends, so that copies made one
// after the other replace each other's clears in the order they were made.
void detachPendingClear(const Clipboard& c, Secret& password, unsigned seconds) {
    const int listener = takeOverPendingClear(c);
    const pid_t first = ::fork();
    if (first == 0) {
        ::setsid();
        const pid_t second = ::fork();
        if (second == 0) {
            runPendingClear(c, password, seconds, listener);
        }
        _exit(0);
    }
    if (listener >= 0) ::close(listener);
    if (first < 0) {
        return;
    }
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
}

// The terminal's clipboard escape: OSC 52 with the text in base64.
void sendTerminalEscape(const Secret& password, ByteSink& out) {
    constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Secret escape;
    escape.reserve(8 + (password.size() + 2) / 3 * 4);
    for (char ch : std::string_view("\x1b]52;c;")) escape.push_back(static_cast<std::uint8_t>(ch));
    const std::span<const std::uint8_t> bytes = password.bytes();
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k) {
            const auto digit = static_cast<std::uint8_t>(digits[(group >> (18 - 6 * k)) & 63]);
            escape.push_back(k <= n ? digit : static_cast<std::uint8_t>('='));
        }
    }
    escape.push_back(0x07);
    out.write(escape.bytes());
}

}  // namespace

CopyResult copyToClipboard(Secret& password, unsigned clearSeconds, ByteSink& out) {
    const std::optional<Clipboard> clipboard = findClipboard();
    if (!clipboard) {
        if (::isatty(STDOUT_FILENO) == 1) {
            sendTerminalEscape(password, out);
            return {CopyOutcome::ByTerminal, {}};
        }
        return {CopyOutcome::NoClipboard, {}};
    }
    const ToolRun copied = runTool(*clipboard, clipboard->copy, password.bytes(), nullptr, 0);
    if (!copied.ok) {
        return {CopyOutcome::Failed, copied.reason};
    }
    if (clearSeconds != 0) {
        detachPendingClear(*clipboard, password, clearSeconds);
    }
    return {CopyOutcome::Copied, {}};
}

bool servePendingClear() { return false; }

}  // namespace quenvale
