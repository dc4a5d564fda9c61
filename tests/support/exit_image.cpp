#include "exit_image.h"

#include "image_taking.h"

#include "process.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quenvale::testing {
namespace {

// The register sets the kernel saves for a process on this CPU: the general
// registers and every floating-point and vector set, where a wiped secret
// could still be. A set the CPU may lack (SVE, the s390 vector facility) is
// skipped where the kernel has none.
struct RegisterSet {
    unsigned int type;
    bool optional;
};
#if defined(__x86_64__) || defined(__i386__)
// x87, SSE, AVX and AVX-512 are all in the XSAVE area.
constexpr RegisterSet registerSets[] = {{NT_PRSTATUS, false}, {NT_X86_XSTATE, false}};
#elif defined(__aarch64__)
// v0-v31 with FPSR and FPCR; SVE's z, p and ffr registers overlay them.
constexpr RegisterSet registerSets[] = {
    {NT_PRSTATUS, false}, {NT_PRFPREG, false}, {NT_ARM_SVE, true}};
#elif defined(__arm__)
// d0-d31 (NEON's q0-q15) and FPSCR.
constexpr RegisterSet registerSets[] = {{NT_PRSTATUS, false}, {NT_ARM_VFP, false}};
#elif defined(__s390x__)
// f0-f15, which are the left halves of v0-v15, and the rest of v0-v31.
constexpr RegisterSet registerSets[] = {{NT_PRSTATUS, false},
                                        {NT_PRFPREG, false},
                                        {NT_S390_VXRS_LOW, true},
                                        {NT_S390_VXRS_HIGH, true}};
#else
constexpr RegisterSet registerSets[] = {{NT_PRSTATUS, false}, {NT_PRFPREG, false}};
#endif

// The start addresses of the mappings that are locked in memory, from the
// VmFlags of /proc/PID/smaps.
std::vector<unsigned long long> lockedMappings(const std::string& proc) {
    std::vector<unsigned long long> locked;
    std::ifstream smaps(proc + "/smaps");
    unsigned long long start = 0;
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind("VmFlags:", 0) == 0) {
            if ((line + " ").find(" lo ") != std::string::npos) locked.push_back(start);
        } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                   line.find('-') != std::string::npos && line.find(':') > line.find(' ')) {
            start = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
        }
    }
    return locked;
}

}  // namespace

void takeImage(pid_t pid, ExitImage& image, std::vector<ImageRegion>& regions) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::vector<unsigned long long> locked = lockedMappings(proc);
    const int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) {
        image.refused = "cannot open " + proc + "/mem: " + std::strerror(errno) + imageNeedsRoot;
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
        ImageRegion region{line, std::vector<std::uint8_t>(static_cast<std::size_t>(end - start)),
                           std::find(locked.begin(), locked.end(), start) != locked.end()};
        std::size_t done = 0;
        while (done < region.bytes.size()) {
            // Addresses from 2 GiB up do not fit a 32-bit off_t.
            const ssize_t n = ::pread64(mem, region.bytes.data() + done, region.bytes.size() - done,
                                        static_cast<off64_t>(start + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done != region.bytes.size()) {
            if (done == 0 && regions.empty() && (errno == EPERM || errno == EACCES)) {
                image.refused = "cannot read " + proc + "/mem: " + std::strerror(errno) + imageNeedsRoot;
                break;
            }
            image.unreadable.push_back(line);
            region.bytes.resize(done);
        }
        regions.push_back(std::move(region));
    }
    ::close(mem);

    // The registers as the kernel saved them.
    ImageRegion registers{"[registers]", {}};
    for (const RegisterSet set : registerSets) {
        std::vector<std::uint8_t> bytes(64 * 1024);
        iovec vec{bytes.data(), bytes.size()};
        if (ptrace(PTRACE_GETREGSET, pid, set.type, &vec) != 0) {
            if (!(set.optional && (errno == EINVAL || errno == ENODEV))) {
                image.unreadable.push_back("[registers " + std::to_string(set.type) + "]");
            }
            continue;
        }
        registers.bytes.insert(registers.bytes.end(), bytes.begin(),
                               bytes.begin() + static_cast<std::ptrdiff_t>(vec.iov_len));
    }
    regions.push_back(std::move(registers));
}

namespace {

[[maybe_unused]] std::string readTracee(pid_t pid, unsigned long long at, std::size_t size) {
    std::string bytes(size, '\0');
    const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = mem < 0 ? -1 : ::pread64(mem, bytes.data(), size, static_cast<off64_t>(at));
    if (mem >= 0) ::close(mem);
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return bytes;
}

// At a system call's entry stop: takes the image that it calls for, and
// gives the next part of the input when the program is about to wait for
// it. The call's entry is told from its exit by rax, which the kernel sets
// to -ENOSYS until the call has run.
void atSystemCall(pid_t pid, int in[2], std::vector<std::string>& parts, std::size_t& nextPart,
                  ExitImage& image) {
#if defined(__x86_64__)
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) return;
    if (regs.rax != static_cast<unsigned long long>(-ENOSYS)) return;
    if (regs.orig_rax == SYS_read && regs.rdi == 0) {
        int pending = 0;
        if (in[1] < 0 || ioctl(in[0], FIONREAD, &pending) != 0 || pending > 0) return;
        WaitImage wait{"read", {}};
        takeImage(pid, image, wait.regions);
        image.waits.push_back(std::move(wait));
        if (nextPart < parts.size()) {
            const std::string& part = parts[nextPart++];
            if (::write(in[1], part.data(), part.size()) != static_cast<ssize_t>(part.size())) std::abort();
        } else {
            ::close(in[1]);
            in[1] = -1;
        }
    } else if (regs.orig_rax == SYS_write && regs.rdi == 1) {
        WaitImage wait{"write: " + readTracee(pid, regs.rsi, regs.rdx), {}};
        takeImage(pid, image, wait.regions);
        image.waits.push_back(std::move(wait));
    }
#else
    // The calls are told apart by x86-64's registers; runTraced refuses
    // images at the waits elsewhere.
    (void)pid, (void)in, (void)parts, (void)nextPart, (void)image;
#endif
}

ExitImage runTraced(const std::vector<std::string>& args, std::vector<std::string> parts,
                    bool atWaits, bool following = false) {
    ExitImage image;
    if (runsEmulated()) {
        image.refused = "under qemu-user the process is the emulator: its memory and registers are "
                        "qemu's own, and the program's CPU state is not the kernel's to save";
        return image;
    }
#if !defined(__x86_64__)
    if (atWaits || following) {
        image.refused = "images at the program's waits are taken on x86-64 only";
        return image;
    }
#endif
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
    std::size_t nextPart = 0;
    if (!atWaits) {
        // Test inputs fit the pipe's buffer, so all of it is written up front.
        for (const std::string& part : parts) {
            if (::write(in[1], part.data(), part.size()) != static_cast<ssize_t>(part.size())) std::abort();
        }
        ::close(in[1]);
        in[1] = -1;
    }

    std::vector<std::string> argvStrings{QUENVALE_BINARY};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    const pid_t pid = startChild(std::move(argvStrings), {in[0], out[1], nullStream}, [] {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        raise(SIGSTOP);
    });
    // The read end stays open here too, to see whether the program has read
    // all that it was given.
    ::close(out[1]);

    int status = 0;
    bool traced = false;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSTOPPED(status)) {
        traced = ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                        PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD |
                            (following ? PTRACE_O_TRACEFORK : 0)) == 0;
        if (following) {
            status = followForks(pid, image);
        }
        int deliver = 0;
        bool execed = false;
        for (; !following;) {
            // The system calls are followed from the program's exec on, not
            // in the child before it.
            const auto resume = atWaits && execed ? PTRACE_SYSCALL : PTRACE_CONT;
            if (ptrace(resume, pid, nullptr, deliver) != 0) break;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (!WIFSTOPPED(status)) break;
            deliver = 0;
            const int event = status >> 16;
            if (event == PTRACE_EVENT_EXIT) {
                takeImage(pid, image, image.regions);
            } else if (event == PTRACE_EVENT_EXEC) {
                execed = true;
            } else if (event == 0 && WSTOPSIG(status) == (SIGTRAP | 0x80)) {
                atSystemCall(pid, in, parts, nextPart, image);
            } else if (event == 0 && WSTOPSIG(status) != SIGTRAP) {
                deliver = WSTOPSIG(status);
            }
        }
    }
    if (!traced && image.refused.empty()) image.refused = std::string("ptrace is not permitted here") + imageNeedsRoot;
    if (WIFSTOPPED(status)) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (in[1] >= 0) ::close(in[1]);
    ::close(in[0]);
    readAll(out[0], image.out);
    ::close(out[0]);
    image.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return image;
}

}  // namespace

ExitImage runToExitImage(const std::vector<std::string>& args, const std::string& input) {
    return runTraced(args, {input}, false);
}

ExitImage runToImages(const std::vector<std::string>& args, const std::vector<std::string>& inputParts) {
    return runTraced(args, inputParts, true);
}

ExitImage runFollowingForks(const std::vector<std::string>& args, const std::string& input) {
    return runTraced(args, {input}, false, true);
}

}  // namespace quenvale::testing
