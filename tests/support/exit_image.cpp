#include "exit_image.h"

#include "process.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quenvale::testing {
namespace {

void takeImage(pid_t pid, ExitImage& image) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) {
        image.refused = "cannot open " + proc + "/mem: " + std::strerror(errno);
        return;
    }
    std::ifstream maps(proc + "/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        if (perms.size() < 2 || perms[1] != 'w') continue;
        const std::size_t dash = range.find('-');
        const auto start = std::stoull(range.substr(0, dash), nullptr, 16);
        const auto end = std::stoull(range.substr(dash + 1), nullptr, 16);
        // Far more than this program maps; a reservation that size is not read.
        if (end - start > (1ull << 30)) {
            image.unreadable.push_back(line);
            continue;
        }
        ImageRegion region{line, std::vector<std::uint8_t>(end - start)};
        std::size_t done = 0;
        while (done < region.bytes.size()) {
            const ssize_t n = ::pread(mem, region.bytes.data() + done, region.bytes.size() - done,
                                      static_cast<off_t>(start + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done != region.bytes.size()) {
            if (done == 0 && image.regions.empty() && (errno == EPERM || errno == EACCES)) {
                image.refused = "cannot read " + proc + "/mem: " + std::strerror(errno);
                break;
            }
            image.unreadable.push_back(line);
            region.bytes.resize(done);
        }
        image.regions.push_back(std::move(region));
    }
    ::close(mem);

    // The registers as the kernel saved them: the general ones, and x87,
    // SSE, AVX and AVX-512.
    ImageRegion registers{"[registers]", {}};
    for (const unsigned long set : {NT_PRSTATUS, NT_X86_XSTATE}) {
        std::vector<std::uint8_t> bytes(64 * 1024);
        iovec vec{bytes.data(), bytes.size()};
        if (ptrace(PTRACE_GETREGSET, pid, set, &vec) != 0) {
            image.unreadable.push_back("[registers]");
            continue;
        }
        registers.bytes.insert(registers.bytes.end(), bytes.begin(),
                               bytes.begin() + static_cast<std::ptrdiff_t>(vec.iov_len));
    }
    image.regions.push_back(std::move(registers));
}

}  // namespace

ExitImage runToExitImage(const std::vector<std::string>& args, const std::string& input) {
    ExitImage image;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
    // Test inputs fit the pipe's buffer, so all of it is written up front.
    if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
    ::close(in[1]);

    std::vector<std::string> argvStrings{QUENVALE_BINARY};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv = argvOf(argvStrings);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, 2);
        signal(SIGPIPE, SIG_DFL);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        raise(SIGSTOP);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);

    int status = 0;
    bool traced = false;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSTOPPED(status)) {
        traced = ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                        PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) == 0;
        int deliver = 0;
        for (;;) {
            if (ptrace(PTRACE_CONT, pid, nullptr, deliver) != 0) break;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (!WIFSTOPPED(status)) break;
            deliver = 0;
            const int event = status >> 16;
            if (event == PTRACE_EVENT_EXIT) {
                takeImage(pid, image);
            } else if (event == 0 && WSTOPSIG(status) != SIGTRAP) {
                deliver = WSTOPSIG(status);
            }
        }
    }
    if (!traced && image.refused.empty()) image.refused = "ptrace is not permitted here";
    if (WIFSTOPPED(status)) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    readAll(out[0], image.out);
    ::close(out[0]);
    image.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return image;
}

}  // namespace quenvale::testing
