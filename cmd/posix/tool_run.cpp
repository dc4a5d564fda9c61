/*
 * Spawns a helper with posix_spawn and talks to it over close-on-exec pipes. The input is written
 * whole and its pipe closed, so the tool sees the end of it. One loop then reads output and polls
 * for the exit until both are done, or kills the tool's whole process group at the deadline. The
 * exit status is checked before the size limit.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

namespace quenvale {
namespace {

// A null-terminated vector of pointers into `words`, for posix_spawn.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return pointers;
}

void closeFd(int& fd) noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

pid_t spawn(std::vector<std::string> command, std::vector<std::string> environment, int in, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto 0 and 1 clears close-on-exec on the copies, so only the child's standard streams
    // survive the exec.
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    } else {
        // With no output pipe (out is -1), standard output goes to /dev/null, like standard error.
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
    // Group 0 means a new group led by the child, so kill(-pid) later reaches everything it
    // starts.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::vector<char*> argv = pointersTo(command);
    const std::vector<char*> envp = pointersTo(environment);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned == 0 ? pid : -1;
}

}  // namespace

ToolRun runTool(std::string_view name, const std::vector<std::string>& command,
                const std::vector<std::string>& environment, std::span<const std::uint8_t> input,
                Secret* output, std::size_t limit) {
    const std::string tool(name);
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0 || (output != nullptr && ::pipe2(out, O_CLOEXEC) != 0)) {
        closeFd(in[0]);
        closeFd(in[1]);
        return {false, "no pipe for " + tool};
    }
    const pid_t pid = spawn(command, environment, in[0], out[1]);
    // The parent closes its copies of the child's ends at once. Otherwise out[0] would never reach
    // end of file, and the tool would never see the end of its input.
    closeFd(in[0]);
    closeFd(out[1]);
    if (pid < 0) {
        closeFd(in[1]);
        closeFd(out[0]);
        return {false, tool + " could not be started"};
    }

    // The input is far smaller than a pipe's buffer: this write never waits.
    for (std::size_t done = 0; done < input.size();) {
        // EINTR retries; a failed or zero-length write stops, and the tool just gets less input.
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
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            if (!ended) {
                // Reaped so no zombie is left; only EINTR is retried.
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }
            closeFd(out[0]);
            return {false, tool + " did not finish within " + std::to_string(toolTimeLimitMs / 1000) + " seconds"};
        }
        // Its end is looked for every 20 ms: no signal handler to share.
        const int wait = static_cast<int>(std::min<long long>(left.count(), 20));
        if (out[0] >= 0) {
            pollfd p = {out[0], POLLIN, 0};
            if (::poll(&p, 1, wait) > 0) {
                const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
                if (n > 0) {
                    const auto got = static_cast<std::size_t>(n);
                    // Past the limit, output is still read but dropped, so the pipe keeps draining
                    // and the tool is not left blocked. With limit 300 and two reads of 256, the
                    // first is appended and the second sets tooLong.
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
            // A waitpid error other than EINTR also ends the wait.
            ended = done == pid || (done < 0 && errno != EINTR);
        }
    }
    if (WIFSIGNALED(status)) {
        return {false, tool + " was ended by signal " + std::to_string(WTERMSIG(status))};
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {false, tool + " ended with status " + std::to_string(WEXITSTATUS(status))};
    }
    if (tooLong) {
        return {false, tool + " gave more than was asked for"};
    }
    return {true, {}};
}

}  // namespace quenvale
