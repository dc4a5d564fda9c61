#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace quenvale::testing {
namespace {

void readAll(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        into.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

RunResult runQuenvale(const std::vector<std::string>& args, const std::string& input, Stdout stdoutMode) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
    if (stdoutMode == Stdout::BrokenPipe) {
        ::close(out[0]);
        out[0] = -1;
    }

    // QUENVALE_TEST_WRAPPER, e.g. "valgrind --error-exitcode=1 -q", runs the
    // program under another tool.
    std::vector<std::string> argvStrings;
    if (const char* wrapper = std::getenv("QUENVALE_TEST_WRAPPER")) {
        std::istringstream words(wrapper);
        for (std::string w; words >> w;) argvStrings.push_back(w);
    }
    argvStrings.push_back(QUENVALE_BINARY);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[1], err[0], err[1]}) ::close(fd);
        if (out[0] >= 0) ::close(out[0]);
        if (stdoutMode == Stdout::Closed) ::close(1);
        // The child starts with the default SIGPIPE, as from a shell.
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    // Test inputs are small enough for the pipe's buffer.
    signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (done < input.size()) {
        const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);

    RunResult result;
    if (out[0] >= 0) {
        readAll(out[0], result.out);
        ::close(out[0]);
    }
    readAll(err[0], result.err);
    ::close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace quenvale::testing
